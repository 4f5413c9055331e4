// Weapon types by name and by item, their poses and the predicates the attacks ask.
#include <gtest/gtest.h>

#include "combat/AnimationKeyword.h"
#include "combat/Weapon.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/voxel/ItemDef.h"

namespace gh {
namespace {

// Feeds plain values to static lookups and compares the answers with tables of expected results.
// There is no fixture, server or scene, so the tests share no state and can run in any order. The
// table rows use EXPECT and print their input, so one wrong row is reported by itself and the
// others still run.
TEST(WeaponTest, NamesMatchExactlyAndAnythingElseIsNone) {
    struct Case {
        const char* text;
        WeaponType type;
    };
    // "Arrow" and "Bow" lead to the same type. The underscore is part of a name, so "Sword Curved"
    // with a space gives None, just as a lower-case "bow", a leading space or an empty text does.
    for (Case c :
         {Case{"Arrow", WeaponType::Bow}, Case{"Bow", WeaponType::Bow},
          Case{"Musket_Blade", WeaponType::MusketBlade}, Case{"Sword_Curved", WeaponType::SwordCurved},
          Case{"Sword_Straight", WeaponType::SwordStraight}, Case{"Bomb", WeaponType::Bomb},
          Case{"Voxel", WeaponType::Voxel}, Case{"None", WeaponType::None}, Case{"", WeaponType::None},
          Case{"bow", WeaponType::None}, Case{" Bow", WeaponType::None},
          Case{"Sword Curved", WeaponType::None}})
        EXPECT_EQ(Weapon::GetWeaponType(c.text), c.type) << "'" << c.text << "'";
}

TEST(WeaponTest, AVoxelItemIsAVoxelWhateverItsPropertySays) {
    ItemDef voxel;
    voxel.kind = ItemKind::Voxel;
    // The kind outranks the property: "Bomb" here still gives Voxel, while the model item below is
    // typed by its text.
    voxel.textProperties["weaponType"] = "Bomb";
    EXPECT_EQ(Weapon::GetWeaponType(&voxel), WeaponType::Voxel);
    ItemDef sword;
    sword.kind = ItemKind::Model;
    sword.textProperties["weaponType"] = "Sword_Curved";
    EXPECT_EQ(Weapon::GetWeaponType(&sword), WeaponType::SwordCurved);
    ItemDef plain;
    EXPECT_EQ(Weapon::GetWeaponType(&plain), WeaponType::None);
    EXPECT_EQ(Weapon::GetWeaponType(static_cast<const ItemDef*>(nullptr)), WeaponType::None);
}

TEST(WeaponTest, PosesAndPredicates) {
    using W = WeaponType;
    using A = WeaponAnimationId;
    // Both muskets share one pose and the hand weapons another; bombs and voxels have none. A bare
    // number cast to the type, 77, must fall back to None too.
    for (auto [type, pose] :
         {std::pair{W::Bow, A::Bow}, std::pair{W::Pistol, A::Pistol}, std::pair{W::Musket, A::Musket},
          std::pair{W::MusketBlade, A::Musket}, std::pair{W::Bone, A::OneHand},
          std::pair{W::Fork, A::OneHand}, std::pair{W::SwordCurved, A::OneHand},
          std::pair{W::SwordStraight, A::OneHand}, std::pair{W::None, A::None}, std::pair{W::Bomb, A::None},
          std::pair{W::Voxel, A::None}, std::pair{W(77), A::None}})
        EXPECT_EQ(Weapon::GetWeaponAnimationId(type), pose) << int(type);
    EXPECT_TRUE(WeaponTypeExtensions::IsMusket(W::MusketBlade));
    EXPECT_TRUE(WeaponTypeExtensions::IsMusket(W::Musket));
    EXPECT_FALSE(WeaponTypeExtensions::IsMusket(W::Pistol));
    EXPECT_TRUE(WeaponTypeExtensions::IsBow(W::Bow));
    EXPECT_TRUE(WeaponTypeExtensions::IsPistol(W::Pistol));
    EXPECT_TRUE(WeaponTypeExtensions::IsVoxel(W::Voxel));
    EXPECT_FALSE(WeaponTypeExtensions::IsVoxel(W::Bomb));
    EXPECT_EQ(AnimationKeyword::JumpInPlace, Animator::ParamId("Jump_InPlace"));
}

}  // namespace
}  // namespace gh
