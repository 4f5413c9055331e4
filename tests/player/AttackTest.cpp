// Attacks from the owner's input to the server's resolution: the hit delay, reach by hand item,
// rays through leaves, the attacker's own hit zones, muzzle flashes, the bow's rules, the
// target's life bar, and the server's judgement of every claimed ray. The peers share a pivot
// that is not zero. Players hover high above the island, where nothing else stands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combat/EffectLifetime.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Text.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "player/CharacterContent.h"
#include "player/PlayerTemplate.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

const IVec3 kFeet{3, 100, 5};  // server voxel coordinates

class AttackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll(3000));
        game.StepSeconds(1);
    }

    Vec3 Cell(IVec3 offset) {
        RuntimeScope scope(game.server());
        return GameCluster::Voxels(game.server())->ToScene(Vec3(kFeet + offset) + Vec3(0.5f));
    }
    void Put(IVec3 offset, const char* type) {
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        w->PlaceVoxel(w->ToVoxel(Cell(offset)), w->FindVoxelType(type));
    }
    // Client i's player hovers with its feet in the cell offset from kFeet, facing the yaw.
    void Hover(int i, IVec3 offset, float yaw) {
        RuntimeScope scope(game.client(i));
        NetworkPlayer* p = game.Own(i);
        p->fpController->flying = true;
        p->fpController->MoveTo(Cell(offset) - Vec3(0, 0.5f, 0));
        p->transform().SetRotation(math::Euler(0, yaw, 0));
    }
    // The attacker at kFeet looking along +z; the victim `distance` ahead, facing it.
    void FaceOff(int distance) {
        Hover(0, {0, 0, 0}, 0);
        Hover(1, {0, 0, distance}, 180);
        game.Step(30);  // the server hears where both are
    }
    void Tap(const char* key = "Button1", int client = 0) {
        game.client(client).input().Press(key);
        game.Step(1);
        game.client(client).input().Release(key);
    }
    void Select(int i, const std::string& name) {
        RuntimeScope scope(game.client(i));
        LocalInventory* inventory = game.Own(i)->localInventory;
        const auto& items = inventory->GetPlayerItems();
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k].item->name == name) inventory->SetSelectedItemIndex(int(k));
        game.Step(10);
    }
    float Bar(int i) { return PlayerCluster::Health(game.OnServer(i))->_can; }
    // The survival bar takes half of a hit's damage and regains a point a second: within a
    // second of a hit, the damage it took shows to within one point.
    void ExpectDamage(int i, float damage, const char* what = "") {
        EXPECT_NEAR(100 - Bar(i), 0.5f * damage, 1.0f) << what;
    }
    void Heal(int i) { PlayerCluster::Health(game.OnServer(i))->_can = 100; }
    int Effects(Runtime& rt, const std::string& name) {
        RuntimeScope scope(rt);
        int n = 0;
        for (EffectLifetime* e : rt.scene().FindComponents<EffectLifetime>(true))
            n += e->object().name() == name;
        return n;
    }
    Vec3 Eye() {
        RuntimeScope scope(game.client(0));
        return game.Own(0)->cam->transform().position();
    }

    PlayerCluster game{GameClusterOptions{2, false, ClusterTransport::Memory, false, {}, false}};
};

TEST_F(AttackTest, OneAttackPerHitDelayAndNoneOverTheScreen) {
    FaceOff(3);
    Tap();
    game.Step(11);  // 0.2 s later: inside the empty hand's 0.5 s
    Tap();
    game.StepSeconds(0.5f);
    ExpectDamage(1, 30);  // the blunt 20 on the head, times 1.5
    EXPECT_EQ(game.OnServer(0)->score.get(), game.OnServer(1)->GetScoreByHit());
    Tap();
    game.StepSeconds(0.2f);
    ExpectDamage(1, 60);

    game.StepSeconds(1);
    Heal(1);
    game.client(0).input().SetPointerOverScreenElement(true);
    Tap();
    Tap("Button2");
    game.StepSeconds(0.3f);
    game.client(0).input().SetPointerOverScreenElement(false);
    EXPECT_EQ(Bar(1), 100);
}

struct ReachCase {
    const char* item;  // empty: an empty hand
    int distance;      // of the victim
    bool leaves;       // a leaf voxel at eye height in between
    bool hits;
};

class AttackReachTest : public AttackTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(AttackReachTest, ReachAndWhatStopsTheRayDependOnTheHandItem) {
    const ReachCase& c = GetParam();
    if (c.leaves) Put({0, 1, 2}, "Leaves");
    FaceOff(c.distance);
    if (*c.item) Select(0, c.item);
    Tap();
    game.StepSeconds(0.3f);
    if (!c.hits) {
        EXPECT_EQ(Bar(1), 100);
        return;
    }
    EXPECT_LT(Bar(1), 100);
    if (std::string(c.item) == "Stone") ExpectDamage(1, 30);  // a voxel strikes with the blunt damage
}

INSTANTIATE_TEST_SUITE_P(Cases, AttackReachTest,
                         ::testing::Values(ReachCase{"", 3, false, true}, ReachCase{"", 6, false, false},
                                           ReachCase{"Stone", 7, false, true},
                                           ReachCase{"Stone", 10, false, false},
                                           // Bullets pass leaves; blows stop at them.
                                           ReachCase{"Pistol", 6, true, true},
                                           ReachCase{"Sword_Straight", 4, true, false},
                                           ReachCase{"Sword_Straight", 4, false, true}));

TEST_F(AttackTest, TheAttackersOwnHitZonesStopItsRay) {
    FaceOff(3);
    {
        // A zone of the attacker's own, on the server copy, between it and the victim.
        RuntimeScope scope(game.server());
        HitZoneSettings shield;
        shield.name = "Shield";
        shield.shape = HitZoneSettings::Shape::Sphere;
        shield.center = Vec3(0, 1.6f, 1.5f);
        shield.radius = 0.4f;
        SceneObject& model = *game.OnServer(0)->object().Find("Model");
        PlayerTemplate::AddHitZone(model, shield, PlayerTemplate::kPlayersLayer);
    }
    game.Step(2);
    Tap();
    game.StepSeconds(0.3f);
    EXPECT_EQ(Bar(0), 100);
    EXPECT_EQ(Bar(1), 100);
    EXPECT_EQ(game.OnServer(0)->score.get(), 0);
    EXPECT_EQ(Effects(game.server(), EffectLifetime::kBloodParticles), 0);
}

TEST_F(AttackTest, MuzzleFlashComesFromTheServerCopysWeaponAndLastsFourSeconds) {
    FaceOff(3);
    Select(0, "Sword_Straight");
    {
        // A claim of a pistol shot with a sword in hand.
        RuntimeScope scope(game.client(0));
        game.Own(0)->CmdRaycastWeapon(Eye(), Vec3(0, 0, 1), 60, 35, "Pistol", true, Eye(), math::Identity());
    }
    game.StepSeconds(0.3f);
    EXPECT_EQ(Effects(game.server(), EffectLifetime::kMuzzleFlash), 0);
    ExpectDamage(1, 52);  // the claimed 35 (below the sword's 45) on the head
    EXPECT_EQ(Effects(game.client(1), EffectLifetime::kBloodParticles), 1);

    Select(0, "Pistol");
    game.StepSeconds(1);
    Tap();
    game.StepSeconds(0.5f);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)})
        EXPECT_EQ(Effects(*rt, EffectLifetime::kMuzzleFlash), 1);
    game.StepSeconds(4);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)}) {
        EXPECT_EQ(Effects(*rt, EffectLifetime::kMuzzleFlash), 0);
        EXPECT_EQ(Effects(*rt, EffectLifetime::kBloodParticles), 0);
    }
}

TEST_F(AttackTest, BowRefusesWhileRunningOrShootingAndItsLastShotUnselectsIt) {
    Hover(0, {0, 0, 0}, 0);
    game.Step(5);
    const ItemDef* bow = nullptr;
    {
        RuntimeScope scope(game.client(0));
        LocalInventory* inventory = game.Own(0)->localInventory;
        bow = GameCluster::Voxels(game.client(0))->FindItem("Bow");
        inventory->RemoveAllItems();
        inventory->AddItem(bow, 2);
        inventory->SetSelectedItemIndex(0);
    }
    auto shots = [&] {
        RuntimeScope scope(game.client(0));
        return game.Own(0)->localInventory->GetItemQuantity(bow);
    };
    // Running: forward with Shift held, on the ground.
    {
        RuntimeScope scope(game.client(0));
        game.Own(0)->fpController->flying = false;
    }
    Input& in = game.client(0).input();
    in.Press("LeftShift");
    in.Press("W");
    game.Step(5);
    ASSERT_TRUE(game.Own(0)->fpController->isRunning());
    Tap();
    in.Release("LeftShift");
    in.Release("W");
    game.StepSeconds(1.1f);
    EXPECT_EQ(shots(), 2);

    // A shot still playing on the bow's layer.
    {
        RuntimeScope scope(game.client(0));
        game.Own(0)->thisAnimator->Play("Bow_Attack_Shoot", 4, 0);
    }
    Tap();
    game.StepSeconds(1.1f);
    EXPECT_EQ(shots(), 2);

    Tap();
    game.StepSeconds(1.1f);
    EXPECT_EQ(shots(), 1);
    Tap();
    game.Step(2);
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(game.Own(0)->localInventory->selectedItemIndex(), -1);
    EXPECT_EQ(game.Own(0)->currentItem, nullptr);
}

TEST_F(AttackTest, AHeadshotIsLabelledUntilTheTargetsNextHealthChange) {
    FaceOff(3);
    Tap();
    game.StepSeconds(0.3f);
    NetworkPlayer* own = game.Own(0);
    ASSERT_TRUE(own->headshotText && own->targetNameText && own->targetLifebarIndicatorPanel);
    EXPECT_EQ(own->headshotText->text, "HEADSHOT!");
    EXPECT_EQ(own->targetNameText->text, game.Own(1)->playerName.get());
    EXPECT_TRUE(own->targetLifebarIndicatorPanel->activeFlag());

    game.OnServer(1)->health = 80;  // the target's next health change
    game.Step(10);
    EXPECT_EQ(own->headshotText->text, "");
    EXPECT_TRUE(own->targetLifebarIndicatorPanel->activeFlag());
    game.StepSeconds(3.1f);
    EXPECT_FALSE(own->targetLifebarIndicatorPanel->activeFlag());
}

struct ClaimCase {
    const char* name;
    Vec3 originOffset;  // from the attacker's eye
    Vec3 direction;
    float length;
    int damage;
    int distance;  // of the victim
    float expectedDamage;
    bool refused;
};

TEST_F(AttackTest, TheServerJudgesEveryClaimedRayByWhatItKnows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ClaimCase cases[] = {
        {"honest", {0, 0, 0}, {0, 0, 1}, 4, 20, 3, 30, false},
        {"damage cut to the hand's", {0, 0, 0}, {0, 0, 1}, 4, 500, 3, 30, false},
        {"range cut to the hand's", {0, 0, 0}, {0, 0, 1}, 100, 20, 6, 0, false},
        {"direction made unit", {0, 0, 0}, {0, 0, 7}, 4, 20, 3, 30, false},
        {"start away from the head", {3, 0, 0}, {0, 0, 1}, 4, 20, 3, 0, true},
        {"no number", {nan, 0, 0}, {0, 0, 1}, 4, 20, 3, 0, true},
        {"no direction", {0, 0, 0}, {0, 0, 0}, 4, 20, 3, 0, true},
    };
    for (const ClaimCase& c : cases) {
        FaceOff(c.distance);
        Heal(1);
        game.server().log().ClearRecent();
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->CmdRaycastWeapon(Eye() + c.originOffset, c.direction, c.length, c.damage, "", false,
                                          Vec3(0), math::Identity());
        }
        game.StepSeconds(0.6f);  // with the face-off, more than the hit delay and the warning's second
        ExpectDamage(1, c.expectedDamage, c.name);
        EXPECT_EQ(game.server().log().Contains(LogLevel::Warning, "refused"), c.refused) << c.name;
    }

    // Faster than the hit delay: the second of two in a frame is dropped; a burst warns once.
    FaceOff(3);
    Heal(1);
    game.server().log().ClearRecent();
    {
        RuntimeScope scope(game.client(0));
        for (int i = 0; i < 5; ++i)
            game.Own(0)->CmdRaycastWeapon(Eye(), Vec3(0, 0, 1), 4, 20, "", false, Vec3(0), math::Identity());
    }
    game.StepSeconds(0.3f);
    ExpectDamage(1, 30);
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "faster than"));
    EXPECT_EQ(game.server().log().Count(LogLevel::Warning), 1);
}

TEST_F(AttackTest, AHeadReplacedOnTheServerIsTheOneRaysMustStartNear) {
    FaceOff(3);
    const Vec3 aside(3, 0, 0);
    {
        RuntimeScope scope(game.server());
        NetworkPlayer* p = game.OnServer(0);
        ASSERT_TRUE(p->cameraAnchor);
        SceneObject& head = game.server().scene().CreateObject("Other head", &p->object());
        head.transform().SetPosition(p->cameraAnchor->transform().position() + aside);
        p->cameraAnchor = &head;
    }
    auto refused = [&](const Vec3& origin) {
        game.server().log().ClearRecent();
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->CmdRaycastWeapon(origin, Vec3(0, 0, 1), 4, 20, "", false, Vec3(0), math::Identity());
        }
        game.StepSeconds(1.1f);  // past the hit delay and the warning's second
        return game.server().log().Contains(LogLevel::Warning, "away from the player's head");
    };
    EXPECT_TRUE(refused(Eye()));
    EXPECT_FALSE(refused(Eye() + aside));
}

TEST(AttackLagTest, TwoHonestPlayersFightAMinuteOverASlowLinkWithoutARefusal) {
    PlayerCluster game{GameClusterOptions{2, false, ClusterTransport::Memory, false, {}, false}};
    game.net().network().link = MemoryLinkSettings{0.12f, 0.06f, 0};  // 150 ms, give or take 30
    ASSERT_TRUE(game.JoinAll(3000));
    game.StepSeconds(2);
    auto place = [&](int i, float z, float yaw) {
        RuntimeScope scope(game.client(i));
        VoxelWorld* w = GameCluster::Voxels(game.client(i));
        NetworkPlayer* p = game.Own(i);
        p->fpController->flying = true;
        p->fpController->MoveTo(w->ToScene(Vec3(kFeet) + Vec3(0.5f, 0, z)));
        p->transform().SetRotation(math::Euler(0, yaw, 0));
    };
    place(0, 0.5f, 0);
    place(1, 3.5f, 180);
    game.StepSeconds(1);
    game.server().log().ClearRecent();
    const char* weapons[] = {"Sword_Curved", "Pistol", "Stone"};
    for (int second = 0; second < 60; ++second) {
        if (second % 20 == 0)
            for (int i = 0; i < 2; ++i) {
                RuntimeScope scope(game.client(i));
                LocalInventory* inventory = game.Own(i)->localInventory;
                const auto& items = inventory->GetPlayerItems();
                for (size_t k = 0; k < items.size(); ++k)
                    if (items[k].item->name == weapons[second / 20]) inventory->SetSelectedItemIndex(int(k));
            }
        // The second player strafes to and fro at flying speed while both press attack.
        game.client(1).input().SetAxis("Horizontal", second % 4 < 2 ? 1.0f : -1.0f);
        for (int frame = 0; frame < 60; frame += 2) {
            for (int i = 0; i < 2; ++i) game.client(i).input().Press("Button1");
            game.Step(1);
            for (int i = 0; i < 2; ++i) game.client(i).input().Release("Button1");
            game.Step(1);
        }
    }
    game.client(1).input().SetAxis("Horizontal", 0);
    game.StepSeconds(1);
    EXPECT_FALSE(game.server().log().Contains(LogLevel::Warning, "refused"));
    EXPECT_GT(game.OnServer(0)->score.get() + game.OnServer(1)->score.get(), 0);
}

}  // namespace
}  // namespace gh::test
