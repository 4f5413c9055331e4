#pragma once
// Questions the attacks ask of a weapon type.
#include "combat/WeaponType.h"

namespace gh {

class WeaponTypeExtensions {
public:
    static bool IsBow(WeaponType t) { return t == WeaponType::Bow; }
    static bool IsPistol(WeaponType t) { return t == WeaponType::Pistol; }
    static bool IsMusket(WeaponType t) { return t == WeaponType::Musket || t == WeaponType::MusketBlade; }
    static bool IsVoxel(WeaponType t) { return t == WeaponType::Voxel; }
};

}  // namespace gh
