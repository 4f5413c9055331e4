// The piranha from its content template, in the sea off the starting area: whom it chases, where
// it aims, and when it removes itself, in a server with one client.
#include <gtest/gtest.h>

#include "creatures/NetworkPiranha.h"
#include "tests/creatures/CreatureSpawn.h"

namespace gh::test {
namespace {

class NetworkPiranhaTest : public CreatureTest {
protected:
    float water = 0;
    Vec3 coast{0};  // the first point of deep water south of the starting area, at the surface

    void SetUp() override {
        CreatureTest::SetUp();
        game.StepSeconds(1);  // past the game clock's first second, in which no creature changes state
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        water = float(voxels->waterLevel());
        for (Vec3 p = StartingGround(game); p.z > StartingGround(game).z - 200; p.z -= 0.5f) {
            if (voxels->GetWaterDepth(voxels->ToVoxel(p)) <= 3) continue;
            coast = Vec3(p.x, water, p.z);
            break;
        }
        ASSERT_NE(coast, Vec3(0));
    }
    // Scene points along the line from the land out to sea, `out` units seaward of the coast.
    Vec3 Seaward(float out) const { return coast + Vec3(0, 0, -out); }
    float DepthAt(const Vec3& p) {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        return voxels->GetWaterDepth(voxels->ToVoxel(p));
    }
    NetworkPiranha* Piranha(const Vec3& at) {
        NetworkPiranha* piranha = SpawnAt<NetworkPiranha>(game, "Piranha", at);
        game.Step();
        return piranha;
    }
};

TEST_F(NetworkPiranhaTest, ChasesASwimmerWithoutEverAimingAboveTheWater) {
    PlacePlayer(Seaward(10) + Vec3(0, 3, 0));  // above the surface: the aim must stay in the water
    NetworkPiranha* piranha = Piranha(Seaward(25));
    float start = glm::distance(piranha->transform().position(), Player()->transform().position());
    ASSERT_TRUE(game.StepUntil([&] { return piranha->mobState == MobState::EngagingPlayerMelee; }, 2 * 60));
    EXPECT_TRUE(piranha->target == Player());
    for (int frame = 0; frame < 6 * 60; ++frame) {
        game.Step();
        ASSERT_LE(piranha->destination.y, water) << frame;
        ASSERT_EQ(piranha->mobState, MobState::EngagingPlayerMelee) << frame;
    }
    EXPECT_GT(DepthAt(piranha->destination), 2);
    EXPECT_LT(glm::distance(piranha->transform().position(), Player()->transform().position()), start - 10);
}

TEST_F(NetworkPiranhaTest, WhileTheChasePointIsInShallowWaterItStopsEveryOtherTick) {
    // On the shore, where even the point two units out to sea is shallow: the piranha aims there.
    float shore = 0;
    while (DepthAt(Seaward(shore + 2)) > 2 && shore > -30) shore -= 0.5f;
    PlacePlayer(Seaward(shore));
    NetworkPiranha* piranha = Piranha(Seaward(12));
    ASSERT_GT(DepthAt(piranha->transform().position()), 2);
    int idleFrames = 0, chasingFrames = 0;
    for (int frame = 0; frame < 10 * 60; ++frame) {
        Vec3 before = piranha->transform().position();
        bool wasIdle = piranha->mobState == MobState::Idle;
        game.Step();
        ASSERT_LE(piranha->destination.y, water);
        if (piranha->mobState == MobState::Idle) {
            ++idleFrames;
            if (wasIdle) {
                ASSERT_EQ(piranha->transform().position(), before) << frame;  // an idle one stays put
            }
        } else {
            ++chasingFrames;
        }
    }
    EXPECT_GT(idleFrames, 60);
    EXPECT_GT(chasingFrames, 60);
    EXPECT_LE(DepthAt(piranha->destination), 2);
}

TEST_F(NetworkPiranhaTest, ItRemovesItselfWithNobodyToChaseOrATargetTooFarAway) {
    // The nearest player is beyond maxEngageDistance: gone on the first tick.
    PlacePlayer(Seaward(5));
    NetworkPiranha* far = Piranha(Seaward(5 + 70));
    ObjectHandle farBody(&far->object());
    NetworkId farId = far->netObject()->networkId();
    game.StepSeconds(1.1f);
    EXPECT_FALSE(farBody.get());
    game.Step(3);
    EXPECT_FALSE(CopyOf<NetworkPiranha>(farId));  // gone from the client too

    // Every player has left.
    game.net().clientManager(0).StopClient();
    ASSERT_TRUE(game.StepUntil([&] { return GameCluster::Players(game.server()).empty(); }, 120));
    ObjectHandle alone(&Piranha(Seaward(10))->object());
    game.StepSeconds(1.1f);
    EXPECT_FALSE(alone.get());
    EXPECT_TRUE(GameCluster::World(game.server())->networkMobs.empty());
}

TEST_F(NetworkPiranhaTest, ItSwimsHomeAndRemovesItselfOnceItsTargetIsDeadOrGone) {
    for (bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the player leaves" : "the player dies");
        PlacePlayer(Seaward(10) + Vec3(0, 1, 0));
        NetworkPiranha* piranha = Piranha(Seaward(20));
        Vec3 home = piranha->initialPosition;
        ASSERT_TRUE(
            game.StepUntil([&] { return glm::distance(piranha->transform().position(), home) > 5; }, 3 * 60));
        {
            RuntimeScope scope(game.server());
            if (leaves)
                game.net().clientManager(0).StopClient();
            else
                Player()->ReceiveDamage(1000, nullptr);
        }
        ASSERT_TRUE(
            game.StepUntil([&] { return piranha->mobState == MobState::ReturnToStartPosition; }, 3 * 60));
        ObjectHandle body(&piranha->object());
        Vec3 last = piranha->transform().position();
        ASSERT_TRUE(game.StepUntil(
            [&] {
                if (body.get()) last = piranha->transform().position();
                return !body.get();
            },
            20 * 60));
        EXPECT_LT(glm::distance(last, home), 1.8f);
        if (!leaves) {
            ASSERT_TRUE(game.StepUntil([&] { return Player()->isAlive(); }, 10 * 60));  // the respawn
            game.StepSeconds(0.5f);  // the client takes its respawn point before it is placed again
        }
    }
}

}  // namespace
}  // namespace gh::test
