// The crab and the pig from their content templates, in a server with one client whose player
// is placed around them.
#include <gtest/gtest.h>

#include <cmath>

#include "creatures/NetworkCrab.h"
#include "creatures/NetworkPig.h"
#include "platform/voxel/NavAgent.h"
#include "platform/voxel/VoxelWorld.h"
#include "tests/creatures/CreatureSpawn.h"

namespace gh::test {
namespace {

using SmallCreaturesTest = CreatureTest;

TEST_F(SmallCreaturesTest, ACrabNoticesAPlayerWithinFourUnitsOnly) {
    for (auto [distance, notices] : {std::pair{4.5f, false}, std::pair{3.9f, true}}) {
        SCOPED_TRACE(distance);
        NetworkCrab* crab = SpawnReady<NetworkCrab>("Crab");
        PlacePlayer(crab->transform().position() + Vec3(distance, 0, 0));
        game.StepSeconds(1.5f);
        EXPECT_EQ(crab->mobState == MobState::EngagingPlayerMelee, notices);
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&crab->object());
    }
}

TEST_F(SmallCreaturesTest, ACrabPinchesOnceEveryAttackDelayAndWalksHomeWhenThePlayerIsFar) {
    NetworkCrab* crab = SpawnReady<NetworkCrab>("Crab");
    EXPECT_EQ(crab->GetScreenName(), "Crab");
    Vec3 home = crab->initialPosition;
    PlacePlayer(home + Vec3(1.5f, 0, 0));
    float before = PlayerHealth();
    ASSERT_TRUE(game.StepUntil([&] { return PlayerHealth() < before; }, 240));
    float first = crab->lastAttackTime;
    game.StepSeconds(2.4f);  // within attackDelay of the first pinch (the bar regenerates meanwhile)
    EXPECT_EQ(crab->lastAttackTime, first);
    game.StepSeconds(1.6f);
    EXPECT_GE(crab->lastAttackTime, first + 2.99f);  // the next one, once the delay is over

    PlacePlayer(home + Vec3(25, 0, 0));  // beyond maxEngageDistance of 20
    ASSERT_TRUE(game.StepUntil([&] { return crab->mobState == MobState::ReturnToStartPosition; }, 180));
    ASSERT_TRUE(game.StepUntil([&] { return crab->mobState == MobState::Idle; }, 600));
    EXPECT_LT(glm::distance(crab->transform().position(), home), 1.01f);
}

class PigTest : public SmallCreaturesTest {
protected:
    NetworkPig* pig = nullptr;
    void SetUp() override {
        SmallCreaturesTest::SetUp();
        pig = SpawnReady<NetworkPig>("Pig");
        ASSERT_TRUE(pig->huntBiome);  // the template names its biome
        // Flee points of the ground it stands on, so that every draw can land.
        RuntimeScope scope(game.server());
        pig->huntBiome = pig->env->GetBiome(pig->env->ToVoxel(pig->transform().position()));
    }
};

TEST_F(PigTest, APlayerWithinFourUnitsSendsThePigRunningToAPointOfItsBiome) {
    PlacePlayer(pig->transform().position() + Vec3(3, 0, 0));
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState == MobState::Fleeing; }, 120));
    EXPECT_TRUE(pig->target == Player());
    RuntimeScope scope(game.server());
    EXPECT_EQ(pig->env->GetBiome(pig->env->ToVoxel(pig->destination)), pig->huntBiome);
    EXPECT_TRUE(pig->agent->moving() || glm::distance(pig->transform().position(), pig->destination) < 3);
}

TEST_F(PigTest, AHitPigRunsToANewPointUnlessItIsRunningWhileAShotNearbyGivesItANewOne) {
    PlacePlayer(pig->transform().position() + Vec3(30, 0, 0));
    const Vec3 start = pig->transform().position();
    const Vec3 unset = pig->destination;  // the template's: it never fled
    {
        RuntimeScope scope(game.server());
        pig->ReceiveDamage(5, Player());
    }
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState == MobState::Fleeing; }, 180));
    EXPECT_NE(pig->destination, unset);
    ASSERT_TRUE(pig->agent->moving());
    // Hit again while it runs: it keeps its point.
    const Vec3 old = pig->destination;
    {
        RuntimeScope scope(game.server());
        pig->ReceiveDamage(5, Player());
    }
    game.StepSeconds(1.5f);
    EXPECT_EQ(pig->mobState, MobState::Fleeing);
    EXPECT_EQ(pig->destination, old);
    EXPECT_GT(glm::distance(pig->transform().position(), start), 2.0f);

    RuntimeScope scope(game.server());
    WorldState* world = GameCluster::World(game.server());
    world->NotifyShoot(pig->transform().position() + Vec3(60, 0, 0), Player());  // too far to hear
    EXPECT_EQ(pig->destination, old);
    world->NotifyShoot(pig->transform().position() + Vec3(40, 0, 0), Player());
    EXPECT_NE(pig->destination, old);
    Vec3 second = pig->destination;
    pig->NotifyLoudSound(pig->transform().position(), nullptr);  // no shooter: ignored
    EXPECT_EQ(pig->destination, second);
}

TEST_F(PigTest, AFleeingPigWalksHomeOnceTheThreatIsFartherThanFiftyUnitsAndAHitThereSendsItOff) {
    PlacePlayer(pig->transform().position() + Vec3(3, 0, 0));
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState == MobState::Fleeing; }, 120));
    PlacePlayer(pig->initialPosition + Vec3(80, 0, 0));
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState != MobState::Fleeing; }, 180));
    EXPECT_TRUE(pig->mobState == MobState::ReturnToStartPosition || pig->mobState == MobState::Idle);
    // Hit at home, its last flee point left behind (and the second between state changes over):
    // it runs again, to a new point.
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState == MobState::Idle; }, 1800));
    game.StepSeconds(1.5f);
    const Vec3 old = pig->destination;
    {
        RuntimeScope scope(game.server());
        pig->ReceiveDamage(5, Player());
    }
    ASSERT_TRUE(game.StepUntil([&] { return pig->mobState == MobState::Fleeing; }, 180));
    EXPECT_NE(pig->destination, old);
}

TEST_F(PigTest, FleePointsLieOnGroundThePigCanStandOnNeverInDeepWater) {
    PlacePlayer(pig->transform().position() + Vec3(30, 0, 0));
    RuntimeScope scope(game.server());
    VoxelWorld* voxels = pig->env;
    // Stripes of water two voxels deep over the ground all round, but for the patch the pig
    // stands on.
    const VoxelType* water = voxels->FindVoxelType("Water");
    const Vec3 at = voxels->ToVoxel(pig->transform().position());
    for (int dz = -50; dz <= 50; ++dz)
        for (int dx = -50; dx <= 50; ++dx) {
            if ((std::abs(dx) <= 3 && std::abs(dz) <= 3) || (dx + 52) / 4 % 2 == 0) continue;
            const Vec3 column(std::floor(at.x) + float(dx) + 0.5f, 0, std::floor(at.z) + float(dz) + 0.5f);
            const float top = voxels->GetTerrainHeight(column);
            for (int y = 0; y < 2; ++y)
                voxels->PlaceVoxel(Vec3(column.x, top + float(y) + 0.5f, column.z), water);
        }
    for (int draw = 0; draw < 40; ++draw) {
        const Vec3 old = pig->destination;
        pig->NotifyLoudSound(pig->transform().position(), Player());
        ASSERT_NE(pig->destination, old);
        const Vec3 point = voxels->ToVoxel(pig->destination);
        IVec3 cell;
        EXPECT_TRUE(voxels->FindStandingCell(point, cell)) << point.x << "," << point.y << "," << point.z;
        EXPECT_FALSE(voxels->IsWater(point + Vec3(0, 0.5f, 0)));
    }
}

TEST_F(PigTest, APigWithoutAHuntBiomeNeverMoves) {
    pig->huntBiome = nullptr;
    Vec3 start = pig->transform().position();
    PlacePlayer(start + Vec3(3, 0, 0));
    game.StepSeconds(3);
    EXPECT_EQ(pig->mobState, MobState::Idle);
    EXPECT_LT(glm::distance(pig->transform().position(), start), 0.01f);
}

}  // namespace
}  // namespace gh::test
