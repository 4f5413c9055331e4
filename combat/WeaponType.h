#pragma once
// What an item in the hand is as a weapon: it picks the attack, the hand pose and the
// animator's weapon pose. Stored as a 32-bit int.
#include <cstdint>

namespace gh {

enum class WeaponType : int32_t {
    None = 0,
    Bow = 10,
    Pistol = 20,
    Musket = 30,
    MusketBlade = 31,
    Bone = 40,
    Fork = 41,
    SwordCurved = 50,
    SwordStraight = 51,
    Bomb = 60,
    Voxel = 100,
};

}  // namespace gh
