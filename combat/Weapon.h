#pragma once
// Weapon types by the text an item names in its "weaponType" property, and their poses.
#include <map>
#include <string>
#include <string_view>

#include "combat/WeaponAnimationId.h"
#include "combat/WeaponType.h"

namespace gh {

struct ItemDef;

class Weapon {
public:
    // Exact, case-sensitive keys: "Arrow" and "Bow" both give Bow (an arrow in the hand is the bow).
    static const std::map<std::string, WeaponType, std::less<>>& weaponNames();

    // An empty or unknown text gives None.
    static WeaponType GetWeaponType(std::string_view weaponTypeName);
    // A voxel item is always Voxel; any other item its "weaponType" property; no item None.
    static WeaponType GetWeaponType(const ItemDef* item);
    static WeaponAnimationId GetWeaponAnimationId(WeaponType weapontype);
};

}  // namespace gh
