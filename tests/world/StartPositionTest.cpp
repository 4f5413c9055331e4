// Starting positions on the beach and the piranha watch over deep-water swimmers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// A server without clients, on which the tests place their players by hand and call the world's
// methods directly.
struct ServerWorld : ::testing::Test {
    static constexpr const char* kStill = "StillPiranha";
    GameCluster game{0};
    // The scope lasts for the whole test, so the tests need none of their own. It is declared
    // after game because it refers to that server and must be destroyed before it.
    RuntimeScope scope{game.server()};
    WorldState* world = nullptr;
    VoxelWorld* voxels = nullptr;

    void SetUp() override {
        game.server().settings().SetFloat("Gullhaven_IslandSize", 1);
        ASSERT_TRUE(game.Launch());
        world = GameCluster::World(game.server());
        voxels = GameCluster::Voxels(game.server());
        // A piranha that stays where it came up, so that every one the watch sends is counted.
        world->piranhaTemplate = &game.server().templates().Register(kStill, [](SceneObject& o) {
            o.AddComponent<NetObject>();
            o.AddComponent<TransformSync>();
        });
    }
    // Takes a scene point and converts it first, as the terrain is asked in voxel coordinates.
    // PointWhere uses the result as a scene height without converting it back.
    float Height(const Vec3& scene) { return voxels->GetTerrainHeight(voxels->ToVoxel(scene), false); }
    float Depth(const Vec3& scene) { return voxels->GetWaterDepth(voxels->ToVoxel(scene)); }
    // The first scene point along +x from the origin whose water depth satisfies `pred`.
    Vec3 PointWhere(const std::function<bool(float)>& pred) {
        // The search goes outwards in half-unit steps and ends at 399.5. The point returned lies
        // on the ground, so a swimmer placed there is at the bottom of the water.
        for (float x = 0; x < 400; x += 0.5f) {
            Vec3 p(x, 0, 0.5f);
            if (pred(Depth(p))) return Vec3(p.x, Height(p), p.z);
        }
        // ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // the caller goes on with the origin.
        ADD_FAILURE() << "no such point";
        return Vec3(0);
    }
    // The player has to be registered by hand, since no client joins to do it.
    NetworkPlayer& Swimmer(const Vec3& at) {
        SceneObject& o = game.server().scene().CreateObject("swimmer");
        o.transform().SetPosition(at);
        auto& p = o.AddComponent<NetworkPlayer>();
        world->RegisterPlayer(&p);
        return p;
    }
    size_t Piranhas() {
        size_t n = 0;
        // Objects made by hand have no source template, so the pointer is tested before its name
        // is read. Each match adds 1 to the count.
        for (SceneObject* o : game.server().scene().Roots())
            n += o->sourceTemplate() && o->sourceTemplate()->name == kStill;
        return n;
    }
};

TEST_F(ServerWorld, StartPositionsLieOnTheWaterlineFacingTheAxis) {
    const float water = float(voxels->waterLevel());
    // Many placements are tried, so that the rules are tested at more than one spot on the shore.
    for (int i = 0; i < 25; ++i) {
        SceneObject& o = game.server().scene().CreateObject("p");
        world->PlacePlayerOnStartPosition(o.transform());
        Vec3 p = o.transform().position();
        float h = Height(p);
        EXPECT_GE(h, water) << i;
        EXPECT_LE(h, water + 1) << i;
        // The player is put half a unit above the ground: with ground at water + 0.4 it stands at
        // water + 0.9.
        EXPECT_FLOAT_EQ(p.y, h + 0.5f) << i;
        Vec3 f = o.transform().forward();
        EXPECT_NEAR(f.y, 0, 1e-4f);
        // The height is left out, so this points level at the vertical axis through the origin.
        // From x 30, z 40 it is (-0.6, 0, -0.8).
        Vec3 towardsAxis = glm::normalize(Vec3(-p.x, 0, -p.z));
        // A dot product of 0.9999 allows an error of about 0.8 degrees.
        EXPECT_GT(glm::dot(f, towardsAxis), 0.9999f) << i;
    }
}

TEST_F(ServerWorld, PiranhasComeOnlyToDeepWaterSwimmersAsOftenAsTheProbabilitySays) {
    // Water deeper than 3 stays well clear of the limit of 2, while the shallow point may lie
    // exactly on it.
    Vec3 deep = PointWhere([](float d) { return d > 3; });
    Vec3 shallow = PointWhere([](float d) { return d > 0 && d <= 2; });
    Vec3 dry(0, Height(Vec3(0)), 0);
    ASSERT_GT(Depth(deep), 2);
    ASSERT_LE(Depth(shallow), 2);
    Swimmer(deep);
    Swimmer(shallow);
    Swimmer(dry);

    // Probabilities of 0 and 1 take chance out of the test, so exact counts can be expected.
    world->piranhaSpawnProbability = 0;
    for (int i = 0; i < 20; ++i) world->CheckPlayersLocations();
    EXPECT_EQ(Piranhas(), 0u);

    world->piranhaSpawnProbability = 1;
    for (int i = 0; i < 20; ++i) world->CheckPlayersLocations();
    game.Step();
    // Twenty checks with one deep swimmer give 20. If the shallow swimmer drew piranhas as well,
    // there would be 40.
    EXPECT_EQ(Piranhas(), 20u);  // one per check, all for the deep swimmer
    for (SceneObject* o : game.server().scene().Roots()) {
        if (!o->sourceTemplate() || o->sourceTemplate()->name != kStill) continue;
        // The swimmer stands on the sea floor, so this shows that the height comes from the water
        // level and not from the swimmer.
        EXPECT_FLOAT_EQ(o->transform().position().y, float(voxels->waterLevel()));
    }
}

TEST_F(ServerWorld, TheServerLogicChecksEveryFiveSecondsFromTen) {
    Swimmer(PointWhere([](float d) { return d > 3; }));
    world->piranhaSpawnProbability = 1;
    // The checks fall at 10, 15 and 20 seconds. The counts are taken at 9.9, 10.1 and 20.1
    // seconds, which gives 0, 1 and 3.
    game.StepSeconds(9.9f);
    EXPECT_EQ(Piranhas(), 0u);
    game.StepSeconds(0.2f);
    EXPECT_EQ(Piranhas(), 1u);
    game.StepSeconds(10);
    EXPECT_EQ(Piranhas(), 3u);
}

TEST(StartPositionTest, WatchIsServerOnly) {
    GameCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    RuntimeScope scope(game.client(0));
    WorldState* world = GameCluster::World(game.client(0));
    world->CheckPlayersLocations();
    // On a client the call gives the zero vector whatever point is asked for, and it leaves a
    // warning with the method's name in the log.
    EXPECT_EQ(world->GetWaterPositionNearPlayer(Vec3(5, 5, 5)), Vec3(0));
    EXPECT_TRUE(game.client(0).log().Contains(LogLevel::Warning, "CheckPlayersLocations"));
    EXPECT_TRUE(game.client(0).log().Contains(LogLevel::Warning, "GetWaterPositionNearPlayer"));
}

}  // namespace
}  // namespace gh::test
