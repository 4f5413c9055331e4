/*
 * Turns an item into a weapon type and a weapon type into an animator pose. Texts are looked up in
 * one shared table, and a miss gives None instead of an error, so a misspelt property yields an
 * item that is no weapon.
 */
#include "combat/Weapon.h"

#include "platform/voxel/ItemDef.h"

namespace gh {

const std::map<std::string, WeaponType, std::less<>>& Weapon::weaponNames() {
    // Built once, on the first call. The transparent std::less<> lets find take a string_view
    // without making a std::string.
    static const std::map<std::string, WeaponType, std::less<>> names = {
        {"None", WeaponType::None},
        {"Arrow", WeaponType::Bow},
        {"Bow", WeaponType::Bow},
        {"Pistol", WeaponType::Pistol},
        {"Musket", WeaponType::Musket},
        {"Musket_Blade", WeaponType::MusketBlade},
        {"Bone", WeaponType::Bone},
        {"Fork", WeaponType::Fork},
        {"Sword_Curved", WeaponType::SwordCurved},
        {"Sword_Straight", WeaponType::SwordStraight},
        {"Voxel", WeaponType::Voxel},
        {"Bomb", WeaponType::Bomb},
    };
    return names;
}

WeaponType Weapon::GetWeaponType(std::string_view weaponTypeName) {
    if (weaponTypeName.empty()) return WeaponType::None;
    const auto& names = weaponNames();
    auto it = names.find(weaponTypeName);
    return it == names.end() ? WeaponType::None : it->second;
}

WeaponType Weapon::GetWeaponType(const ItemDef* item) {
    if (!item) return WeaponType::None;
    // The kind is tested before the property, so a voxel item that also names "Bow" still gives
    // Voxel.
    if (item->kind == ItemKind::Voxel) return WeaponType::Voxel;
    return GetWeaponType(item->GetPropertyText("weaponType"));
}

WeaponAnimationId Weapon::GetWeaponAnimationId(WeaponType weapontype) {
    switch (weapontype) {
        case WeaponType::Bow:
            return WeaponAnimationId::Bow;
        case WeaponType::Pistol:
            return WeaponAnimationId::Pistol;
        case WeaponType::Musket:
        case WeaponType::MusketBlade:
            return WeaponAnimationId::Musket;
        case WeaponType::Bone:
        case WeaponType::Fork:
        case WeaponType::SwordCurved:
        case WeaponType::SwordStraight:
            return WeaponAnimationId::OneHand;
        // Bomb and Voxel end up here and share the pose of empty hands.
        default:
            return WeaponAnimationId::None;
    }
}

}  // namespace gh
