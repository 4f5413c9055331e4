// Skeletons and cannibals from their content templates, in a server with one client whose
// player is held around them: noticing and hearing, the bow's first arrow, melee and bow switching
// on every copy, and a swimming creature that never shoots.
#include <gtest/gtest.h>

#include "combat/NetworkArrow.h"
#include "creatures/NetworkCannibal.h"
#include "creatures/NetworkSkeleton.h"
#include "platform/engine/CharacterController.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/FirstPersonController.h"
#include "survival/healthSystem.h"
#include "tests/creatures/CreatureSpawn.h"

namespace gh::test {
namespace {

// Drives a server's armed creatures by moving one client's player around them and stepping the
// game until the expected state appears. A test usually spawns a creature, waits until it is
// ready, places the player at an offset from it, then reads the server's creature for decisions
// and the client's copy for what is shown. The order matters: offsets are taken from where the
// creature stands at that moment, and the player must have reached the server before a reaction
// can be expected. The last test needs two players, so it builds its own cluster instead of using
// the fixture.
class ArmedHumanoidTest : public CreatureTest {
protected:
    template <class T = NetworkSkeleton>
    T* SpawnReady(const std::string& name = "Skeleton") {
        return CreatureTest::SpawnReady<T>(name);
    }
    size_t Arrows() {
        RuntimeScope scope(game.server());
        return game.server().scene().FindComponents<NetworkArrow>(true).size();
    }
    template <class T>
    T* OnClient() {
        return GameCluster::Find<T>(game.client(0));
    }
};

TEST_F(ArmedHumanoidTest, NoticesAPlayerInItsFieldOfViewOrCloseByOnly) {
    struct Case {
        const char* name;
        Vec3 offset;  // of the player from the creature, which faces +z
        MobState expect;
    };
    // The offsets lie on both sides of each limit. {15, 0, 4} is about 75 degrees off the facing
    // direction and is seen, {20, 0, -1} is about 93 and is not. {0, 0, -4} is behind but within
    // 5, so the angle no longer counts. {3, 0, 7} is about 7.6 away and already calls for melee,
    // while 20 in front calls for the bow.
    const Case cases[] = {
        {"in front, far", {0, 0, 20}, MobState::EngagingPlayerRange},
        {"in front, near", {3, 0, 7}, MobState::EngagingPlayerMelee},
        {"to the side within 80 degrees", {15, 0, 4}, MobState::EngagingPlayerRange},
        {"behind", {0, 0, -20}, MobState::Idle},
        {"beside, past 80 degrees", {20, 0, -1}, MobState::Idle},
        {"behind within 5", {0, 0, -4}, MobState::EngagingPlayerMelee},
        {"in front beyond maxEngageDistance", {0, 0, 55}, MobState::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkSkeleton* skeleton = SpawnReady();
        PlacePlayer(skeleton->transform().position() + c.offset);
        game.StepSeconds(1.2f);
        EXPECT_EQ(skeleton->mobState, c.expect);
        PlacePlayer(skeleton->transform().position() + Vec3(0, 0, -200));  // out of the next one's sight
        // Each case spawns on the same ground, so the old creature has to go before the next one
        // appears there.
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&skeleton->object());
    }
}

TEST_F(ArmedHumanoidTest, AGunshotWithinFiftyUnitsMakesItEngageTheShooter) {
    for (auto [distance, engages] : {std::pair{45.0f, true}, std::pair{55.0f, false}}) {
        SCOPED_TRACE(distance);
        NetworkSkeleton* skeleton = SpawnReady();
        // Straight behind and far beyond 5 units the creature can't notice the player by sight or
        // closeness, so only the shot can make it engage. The two distances, 45 and 55, lie on
        // either side of the hearing limit of 50.
        const Vec3 behind = skeleton->transform().position() + Vec3(0, 0, -distance);
        PlacePlayer(behind);
        {
            RuntimeScope scope(game.server());
            GameCluster::World(game.server())->NotifyShoot(behind, Player());
        }
        game.Step(2);
        // Comparing with the flag checks both directions: at 45 the state must be melee, although
        // the shooter is far off, and at 55 it must not be.
        EXPECT_EQ(skeleton->mobState == MobState::EngagingPlayerMelee, engages);
        EXPECT_EQ(skeleton->target == Player(), engages);
        PlacePlayer(skeleton->transform().position() + Vec3(0, 0, -200));
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&skeleton->object());
    }
}

TEST_F(ArmedHumanoidTest, TakesTheBowWalksCloserAndShootsOnTheFirstTickAHitDelayLater) {
    NetworkSkeleton* skeleton = SpawnReady();
    const Vec3 home = skeleton->transform().position();
    PlacePlayer(home + Vec3(0, 0, 20));
    ASSERT_TRUE(game.StepUntil([&] { return skeleton->currentItemName.get() == "Bow"; }, 120));
    EXPECT_EQ(skeleton->mobState, MobState::EngagingPlayerRange);
    // Taking the bow also sets the attack time, so the first arrow has to wait a full hit delay
    // from here.
    const float tookBow = skeleton->lastAttackTime;
    const float hitDelay = skeleton->currentWeaponHitDelay;
    EXPECT_FLOAT_EQ(hitDelay, 1);  // the bow's own
    EXPECT_EQ(Arrows(), 0u);
    ASSERT_TRUE(game.StepUntil([&] { return Arrows() > 0; }, 240));
    const float shot = float(game.server().clock().time());
    // The delay must be strictly exceeded, and that is only tested on the creature's ticks. With a
    // delay of 1 the shot falls after 1 and no later than 1 plus one update interval; the 0.02 is
    // slack for the length of a step.
    EXPECT_GT(shot - tookBow, hitDelay);
    EXPECT_LE(shot - tookBow, hitDelay + skeleton->updateInterval + 0.02f);
    // Exact equality holds because the wait ends on the very step of the shot, before the server's
    // clock moves on.
    EXPECT_EQ(skeleton->lastAttackTime, shot);
    // The path may first lead round a hill: it only has to bring the creature closer.
    EXPECT_TRUE(game.StepUntil(
        [&] {
            return glm::distance(skeleton->transform().position(), Player()->transform().position()) < 19.5f;
        },
        5 * 60));
}

TEST_F(ArmedHumanoidTest, ItsArrowsWoundThePlayerAndPayNobody) {
    NetworkSkeleton* skeleton = SpawnReady();
    PlacePlayer(skeleton->transform().position() + Vec3(0, 0, 14));
    healthSystem* bar = Player()->object().GetComponent<healthSystem>();
    const float before = bar->_can;
    const int score = Player()->score.get();
    // The wait ends as soon as health drops, so the state and hand item read below are those at
    // the moment of the wound.
    ASSERT_TRUE(game.StepUntil([&] { return bar->_can < before; }, 360));
    EXPECT_EQ(skeleton->mobState, MobState::EngagingPlayerRange);  // an arrow, not a blow
    EXPECT_EQ(skeleton->currentItemName.get(), "Bow");
    EXPECT_EQ(Player()->score.get(), score);
}

TEST_F(ArmedHumanoidTest, SwitchesBetweenBowAndMeleeWeaponAndEveryClientSeesTheHandItem) {
    NetworkCannibal* cannibal = SpawnReady<NetworkCannibal>("Cannibal");
    EXPECT_EQ(cannibal->GetScreenName(), "Cannibal");
    ASSERT_TRUE(cannibal->meleeWeaponItem);
    const std::string melee = cannibal->meleeWeaponItem->name;
    NetworkCannibal* copy = OnClient<NetworkCannibal>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->currentItem, nullptr);
    const Vec3 home = cannibal->transform().position();

    PlacePlayer(home + Vec3(0, 0, 20));
    // The wait watches the client's copy, which follows the server, so the server's state can be
    // checked right after it.
    ASSERT_TRUE(game.StepUntil([&] { return copy->currentItem && copy->currentItem->name == "Bow"; }, 180));
    EXPECT_EQ(cannibal->mobState, MobState::EngagingPlayerRange);
    EXPECT_TRUE(copy->bowObject->activeFlag());
    EXPECT_EQ(copy->currentItemName.get(), "Bow");

    healthSystem* bar = Player()->object().GetComponent<healthSystem>();
    const float before = bar->_can;
    // Measured from where the cannibal is now, not from its home, because it walks towards the
    // player while it holds the bow.
    PlacePlayer(cannibal->transform().position() + Vec3(0, 0, 2));
    ASSERT_TRUE(game.StepUntil([&] { return copy->currentItem && copy->currentItem->name == melee; }, 180));
    EXPECT_EQ(cannibal->mobState, MobState::EngagingPlayerMelee);
    EXPECT_FALSE(copy->bowObject->activeFlag());
    ASSERT_TRUE(copy->currentItemObject);
    EXPECT_TRUE(copy->currentItemObject->activeFlag());
    // The damage follows the item in hand: its "hitDamage" property, or 1 if the item has none.
    EXPECT_EQ(cannibal->currentWeaponDamage, cannibal->meleeWeaponItem->GetPropertyInt("hitDamage", 1));
    ASSERT_TRUE(game.StepUntil([&] { return bar->_can < before; }, 240));  // hit hand to hand

    PlacePlayer(cannibal->transform().position() + Vec3(0, 0, 20));
    ASSERT_TRUE(game.StepUntil([&] { return copy->currentItem && copy->currentItem->name == "Bow"; }, 240));
    // The melee object is kept under its item's name and switched off, not removed, when the bow
    // comes back.
    EXPECT_FALSE(copy->weaponsObjects[melee]->activeFlag());
}

TEST_F(ArmedHumanoidTest, AClientThatJoinsLaterShowsTheHandItemAtOnce) {
    NetworkSkeleton* skeleton = SpawnReady();
    // The bow is in hand before the second client exists, so that client's copy must show it from
    // the state it receives on joining, not from a switch it witnessed.
    PlacePlayer(skeleton->transform().position() + Vec3(0, 0, 20));
    ASSERT_TRUE(game.StepUntil([&] { return skeleton->currentItemName.get() == "Bow"; }, 120));
    int late = game.net().AddClient();
    ASSERT_TRUE(game.net().StartClient(late));
    ASSERT_TRUE(
        game.StepUntil([&] { return GameCluster::Find<NetworkSkeleton>(game.client(late)) != nullptr; }));
    game.Step(2);
    NetworkSkeleton* copy = GameCluster::Find<NetworkSkeleton>(game.client(late));
    ASSERT_TRUE(copy->currentItem);
    EXPECT_EQ(copy->currentItem->name, "Bow");
    EXPECT_TRUE(copy->bowObject->activeFlag());
}

TEST_F(ArmedHumanoidTest, ASwimmingCreatureNeverShootsButClosesInHandToHand) {
    NetworkSkeleton* skeleton = SpawnReady();
    const Vec3 home = skeleton->transform().position();
    // Out of sight, so that the creature stays unengaged while the pool is made and it begins to
    // swim.
    PlacePlayer(home + Vec3(0, 0, -200));
    {
        // A pool around the creature.
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        const Vec3 feet = voxels->ToVoxel(home);
        // The pool is 13 by 13 columns, and each gets its water at its own terrain height, so
        // uneven ground is covered as well.
        for (int x = -6; x <= 6; ++x)
            for (int z = -6; z <= 6; ++z) {
                Vec3 cell = feet + Vec3(x, 0, z);
                cell.y = voxels->GetTerrainHeight(cell);
                voxels->PlaceVoxel(cell, voxels->FindVoxelType("Water"));
            }
        skeleton->lastSwimPosition = Vec3(1e4f);  // as if it had just walked in
    }
    ASSERT_TRUE(game.StepUntil([&] { return skeleton->isSwimming; }, 90));
    // The same offset makes a creature on land take its bow, so the water alone accounts for the
    // different choice.
    PlacePlayer(home + Vec3(0, 0, 20));
    bool engaged = false;
    // Up to 16 looks a quarter of a second apart, four seconds in all, check for a bow or an arrow
    // along the way and not only at the end. It must still be swimming at each look, or the
    // absence of arrows would prove nothing.
    for (int i = 0; i < 16 && !engaged; ++i) {
        game.StepSeconds(0.25f);
        ASSERT_TRUE(skeleton->isSwimming);
        EXPECT_EQ(Arrows(), 0u);
        EXPECT_NE(skeleton->currentItemName.get(), "Bow");
        engaged = skeleton->mobState == MobState::EngagingPlayerMelee;
    }
    ASSERT_TRUE(engaged);
    EXPECT_EQ(skeleton->currentItem, skeleton->meleeWeaponItem);
    game.StepSeconds(0.5f);
    // The state alone could change without movement; the distance from home shows that it really
    // swims off.
    EXPECT_GT(glm::distance(skeleton->transform().position(), home), 0.5f);
}

TEST(ArmedHumanoidTwoPlayersTest, TheFirstPlayerInTheListThatItSeesIsTheTargetWhicheverIsNearer) {
    GameCluster game{2};
    ASSERT_TRUE(game.JoinAll());
    NetworkSkeleton* skeleton = SpawnOnGround<NetworkSkeleton>(game, "Skeleton");
    ASSERT_TRUE(game.StepUntil([&] { return skeleton->isReady; }, 600));
    WorldState* world = GameCluster::World(game.server());
    ASSERT_EQ(world->networkPlayers.size(), 2u);
    NetworkPlayer* first = world->networkPlayers[0].get();
    NetworkPlayer* second = world->networkPlayers[1].get();
    const Vec3 home = skeleton->transform().position();
    // The first in the list far in front, the second nearer and also in view.
    for (int i = 0; i < 2; ++i) {
        RuntimeScope scope(game.client(i));
        NetObject* own = game.net().clientManager(i).client().ownPlayer();
        // Both controllers are switched off so that they can't move the player away from the
        // position set below.
        if (auto* c = own->object().FindInChildren<CharacterController>(true)) c->SetEnabled(false);
        if (auto* f = own->object().FindInChildren<FirstPersonController>(true)) f->SetEnabled(false);
        // The server's list need not follow the order of the clients, so the player's name tells
        // which client owns the first entry.
        const bool isFirst =
            own->object().GetComponent<NetworkPlayer>()->playerName.get() == first->playerName.get();
        // The first stands 30 away straight ahead, the second about 13.4 away and 27 degrees to
        // the side. Both are within range and view, so only the order in the list can decide.
        own->object().transform().SetPosition(home + (isFirst ? Vec3(0, 0, 30) : Vec3(6, 0, 12)));
    }
    ASSERT_TRUE(game.StepUntil([&] { return skeleton->targetIsValid(); }, 240));
    EXPECT_TRUE(skeleton->target == first);
    EXPECT_GT(glm::distance(first->transform().position(), home),
              glm::distance(second->transform().position(), home));
    EXPECT_EQ(skeleton->mobState, MobState::EngagingPlayerRange);
}

}  // namespace
}  // namespace gh::test
