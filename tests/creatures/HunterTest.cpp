// The panther and the gator from their content templates: hunger and hunts in their biome, the
// chase and the bite, and what a gunshot does to each, in a server with one client.
#include <gtest/gtest.h>

#include "creatures/NetworkGator.h"
#include "creatures/NetworkPanther.h"
#include "platform/engine/Animator.h"
#include "platform/voxel/Biome.h"
#include "platform/voxel/NavAgent.h"
#include "tests/creatures/CreatureSpawn.h"

namespace gh::test {
namespace {

class HunterTest : public CreatureTest {
protected:
    // A hunter of the template whose start-up has run but whose ticks have not begun, hunting in
    // the biome it stands on.
    template <class T>
    T* SpawnStarting(const std::string& name) {
        T* hunter = SpawnOnGround<T>(game, name);
        game.Step();
        EXPECT_FALSE(hunter->isReady);
        EXPECT_TRUE(hunter->huntBiome);  // the template names its biome
        RuntimeScope scope(game.server());
        hunter->huntBiome = hunter->env->GetBiome(hunter->env->ToVoxel(hunter->transform().position()));
        return hunter;
    }
    const Biome* BiomeAt(const Vec3& scene) {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        return voxels->GetBiome(voxels->ToVoxel(scene));
    }
    // Far out at sea, where no hunter notices the player.
    void SendPlayerAway() { PlacePlayer(StartingGround(game) + Vec3(0, 0, 150)); }
};

TEST_F(HunterTest, AHunterRestsOneTickPastItsHungerThenHuntsOnlyInItsBiome) {
    SendPlayerAway();
    NetworkPanther* panther = SpawnStarting<NetworkPanther>("Panther");
    panther->nextHunger = 10;
    ASSERT_TRUE(game.StepUntil([&] { return panther->mobState != MobState::Idle; }, 30 * 60));
    EXPECT_EQ(panther->mobState, MobState::Hunting);
    EXPECT_EQ(panther->hunger, 11);  // the first hunt comes on the eleventh idle tick
    EXPECT_TRUE(panther->agent->moving());

    // Past 50 every idle tick starts a hunt: a few hunts, each arrival put in place at once.
    panther->hunger = 50;
    for (int hunt = 0; hunt < 4; ++hunt) {
        SCOPED_TRACE(hunt);
        Vec3 destination = panther->destination;
        EXPECT_EQ(BiomeAt(destination), panther->huntBiome);
        {
            RuntimeScope scope(game.server());
            panther->agent->ClearPath();
            panther->transform().SetPosition(destination);
        }
        ASSERT_TRUE(game.StepUntil([&] { return panther->mobState == MobState::Idle; }, 3 * 60));
        EXPECT_GE(panther->nextHunger, 5);  // drawn again on arrival
        EXPECT_LE(panther->nextHunger, 49);
        ASSERT_TRUE(game.StepUntil([&] { return panther->mobState == MobState::Hunting; }, 3 * 60));
        EXPECT_NE(panther->destination, destination);
    }
}

TEST_F(HunterTest, WithNoPointOfItsBiomeInReachAHunterStillHuntsButGoesNowhere) {
    SendPlayerAway();
    NetworkGator* gator = SpawnStarting<NetworkGator>("Gator");
    Biome elsewhere;  // a biome the island does not have
    gator->huntBiome = &elsewhere;
    gator->nextHunger = 5;
    Vec3 start = gator->transform().position();
    Vec3 destination = gator->destination;
    ASSERT_TRUE(game.StepUntil([&] { return gator->mobState == MobState::Hunting; }, 20 * 60));
    game.StepSeconds(3);
    EXPECT_EQ(gator->mobState, MobState::Hunting);
    EXPECT_EQ(gator->destination, destination);
    EXPECT_FALSE(gator->agent->moving());
    EXPECT_LT(glm::distance(gator->transform().position(), start), 0.01f);
}

TEST_F(HunterTest, AGunshotFortyUnitsAwayMakesThePantherChargeAndLeavesTheGatorResting) {
    NetworkPanther* panther = SpawnReady<NetworkPanther>("Panther");
    NetworkGator* gator = SpawnReady<NetworkGator>("Gator");
    panther->nextHunger = gator->nextHunger = 1000;
    Vec3 shot = panther->transform().position() + Vec3(40, 0, 0);
    PlacePlayer(shot);
    WorldState* world = GameCluster::World(game.server());
    {
        RuntimeScope scope(game.server());
        world->NotifyShoot(panther->transform().position() + Vec3(0, 0, 55), Player());  // out of hearing
        world->NotifyShoot(shot, nullptr);                                               // nobody fired it
        EXPECT_EQ(panther->mobState, MobState::Idle);
        world->NotifyShoot(shot, Player());
    }
    EXPECT_EQ(panther->mobState, MobState::EngagingPlayerMelee);
    EXPECT_TRUE(panther->target == Player());
    EXPECT_EQ(gator->mobState, MobState::Idle);
    EXPECT_FALSE(gator->targetIsValid());

    game.StepSeconds(1.1f);  // the chase runs at a sprint
    EXPECT_EQ(panther->agent->speed, 20);
    EXPECT_EQ(panther->agent->turnSpeed, 200);
    EXPECT_FLOAT_EQ(panther->thisAnimator->GetFloat("Speed"), 1);
    EXPECT_EQ(gator->agent->speed, 3.5f);

    // Given up beyond maxEngageDistance: the walk home is at the walking pace again.
    PlacePlayer(panther->initialPosition + Vec3(0, 0, 150));
    ASSERT_TRUE(game.StepUntil([&] { return panther->mobState == MobState::ReturnToStartPosition; }, 3 * 60));
    EXPECT_EQ(panther->agent->speed, 3.5f);
}

TEST_F(HunterTest, AHunterWhoseTargetLeftStaysOnTheChaseUntilItIsHurtAgain) {
    NetworkPanther* panther = SpawnReady<NetworkPanther>("Panther");
    panther->nextHunger = 1000;
    PlacePlayer(panther->transform().position() + Vec3(3.5f, 0, 0));
    ASSERT_TRUE(game.StepUntil([&] { return panther->mobState == MobState::EngagingPlayerMelee; }, 2 * 60));
    game.net().clientManager(0).StopClient();
    ASSERT_TRUE(game.StepUntil([&] { return GameCluster::Players(game.server()).empty(); }, 120));
    game.StepSeconds(5);
    EXPECT_EQ(panther->mobState, MobState::EngagingPlayerMelee);
    EXPECT_FALSE(panther->targetIsValid());
    NetworkPanther* other = SpawnReady<NetworkPanther>("Panther");
    RuntimeScope scope(game.server());
    panther->ReceiveDamage(1, other);  // whoever hurts it next becomes its target
    EXPECT_TRUE(panther->target == other);
}

TEST_F(HunterTest, AHunterBitesAtMostOnceEveryAttackDelayAndWalksHomeAfterTheKill) {
    for (const char* name : {"Panther", "Gator"}) {
        SCOPED_TRACE(name);
        Hunter* hunter = SpawnReady<Hunter>(name);
        hunter->nextHunger = 1000;
        PlacePlayer(hunter->transform().position() + Vec3(1.2f, 0, 0));
        std::vector<float> bites;
        ASSERT_TRUE(game.StepUntil(
            [&] {
                if (bites.empty() || bites.back() != hunter->lastAttackTime)
                    bites.push_back(hunter->lastAttackTime);
                return !Player()->isAlive();
            },
            30 * 60));
        ASSERT_GE(bites.size(), 3u);  // the first entry is the 0 of creation
        for (size_t i = 2; i < bites.size(); ++i) EXPECT_GT(bites[i] - bites[i - 1], hunter->attackDelay);
        EXPECT_EQ(hunter->mobState, MobState::ReturnToStartPosition);
        EXPECT_FALSE(hunter->targetIsValid());
        EXPECT_GE(hunter->nextHunger, 5);
        EXPECT_LE(hunter->nextHunger, 49);
        ASSERT_TRUE(game.StepUntil([&] { return Player()->isAlive(); }, 10 * 60));  // the respawn
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&hunter->object());
    }
}

}  // namespace
}  // namespace gh::test
