#pragma once
// The weapon pose a character's animator shows: the value of its "Weapon" parameter.
#include <cstdint>

namespace gh {

enum class WeaponAnimationId : int32_t {
    None = 0,
    OneHand = 1,
    Pistol = 2,
    Musket = 3,
    Bow = 4,
};

}  // namespace gh
