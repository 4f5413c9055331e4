// The repeating spawner on a server with one registered player standing where the test puts it:
// its schedule, the distance rule, bursts on sacred voxels, spawning on the ground, and a spawner
// without templates that never reads its list.
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "tests/world/GameCluster.h"
#include "world/ServerRepeatingSpawner.h"

namespace gh::test {
namespace {

class RepeatingSpawnerTest : public ::testing::Test {
protected:
    GameCluster game{0};
    VoxelWorld* voxels = nullptr;
    WorldState* world = nullptr;
    Vec3 player{0, 0, 0};

    void SetUp() override {
        game.server().settings().SetFloat("Gullhaven_IslandSize", 2);  // land far around the middle
        ASSERT_TRUE(game.Launch());
        RuntimeScope scope(game.server());
        game.server().templates().Register("Marker", [](SceneObject& o) {
            o.SetName("Marker");
            o.AddComponent<NetObject>();
        });
        voxels = GameCluster::Voxels(game.server());
        world = GameCluster::World(game.server());
        // Exact binary coordinates, so the distances of the table are exact too.
        player = voxels->ToScene(Vec3(0.5f, 60, 0.5f));
        SceneObject& p = game.server().scene().CreateObject("Standing player");
        p.transform().SetPosition(player);
        world->networkPlayers.push_back(&p.AddComponent<NetworkPlayer>());
    }

    // A spawner whose every draw lands at `offset` from the player.
    ServerRepeatingSpawner& MakeSpawner(const Vec3& offset, float interval, float probability,
                                        bool withTemplate = true) {
        RuntimeScope scope(game.server());
        SceneObject& o = game.server().scene().CreateObject("Spawner");
        auto& s = o.AddComponent<ServerRepeatingSpawner>();
        s.interval = interval;
        s.probability = probability;
        s.spawnAreaCenter = player + offset;
        s.spawnAreaSize = Vec3(0, 0, 0);
        s.maxAlive = 100;
        if (withTemplate) s.spawnTemplates = {game.server().templates().Find("Marker")};
        game.Step();  // its start
        return s;
    }
    std::vector<SceneObject*> Markers() {
        RuntimeScope scope(game.server());
        std::vector<SceneObject*> out;
        for (NetObject* n : game.server().scene().FindComponents<NetObject>(true))
            if (n->object().name() == "Marker") out.push_back(&n->object());
        return out;
    }
    const VoxelType* Type(const char* name) { return voxels->content().GetVoxelType(name); }
    // A hit on a voxel of the type placed on the ground 20 units from the player.
    void HitPlaced(const VoxelType* type, int times = 1) {
        RuntimeScope scope(game.server());
        Vec3 at(20.5f, 0, 0.5f);
        at.y = voxels->GetTerrainHeight(at) + 0.5f;
        voxels->PlaceVoxel(at, type);
        VoxelHit hit;
        ASSERT_TRUE(voxels->CastRay(at + Vec3(0, 2, 0), Vec3(0, -1, 0), hit, 5));
        ASSERT_EQ(hit.type, type);
        for (int i = 0; i < times; ++i) voxels->DamageVoxel(hit, 1, false, false);
    }
};

TEST_F(RepeatingSpawnerTest, ChecksEveryIntervalWithItsProbabilityAndSpawnsOnTheGround) {
    ServerRepeatingSpawner& sure = MakeSpawner(Vec3(20, 0, 0), 2, 1);
    MakeSpawner(Vec3(0, 0, 20), 2, 0);
    game.StepSeconds(1.9f);
    EXPECT_EQ(sure.aliveCount(), 0);
    game.StepSeconds(0.2f);
    EXPECT_EQ(sure.aliveCount(), 1);
    game.StepSeconds(4);
    EXPECT_EQ(sure.aliveCount(), 3);
    ASSERT_EQ(Markers().size(), 3u);  // none from the spawner that never draws below 0
    for (SceneObject* m : Markers()) {
        Vec3 at = m->transform().position();
        EXPECT_FLOAT_EQ(at.x, player.x + 20);
        // The player stands high above; the creature comes on the terrain at the point.
        RuntimeScope scope(game.server());
        EXPECT_FLOAT_EQ(at.y, voxels->GetTerrainHeight(voxels->ToVoxel(at), false));
        EXPECT_LT(at.y, player.y - 10);
    }
}

TEST_F(RepeatingSpawnerTest, SpawnsOnlyBetweenTenAndFiftyUnitsFromTheNearestPlayer) {
    struct Case {
        float distance;
        bool spawns;
    } cases[] = {{5, false}, {10, false}, {10.5f, true}, {49.5f, true}, {50, false}, {80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ServerRepeatingSpawner& s = MakeSpawner(Vec3(c.distance, 0, 0), 1, 1);
        game.StepSeconds(1.1f);
        EXPECT_EQ(s.aliveCount(), c.spawns ? 1 : 0);
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&s.object());
    }
}

TEST_F(RepeatingSpawnerTest, ANewRateRestartsTheSchedule) {
    ServerRepeatingSpawner& s = MakeSpawner(Vec3(20, 0, 0), 10, 1);
    game.StepSeconds(8);
    {
        RuntimeScope scope(game.server());
        s.SetSpawnRate(3, 1);
    }
    game.StepSeconds(2.5f);  // past the old schedule's first check
    EXPECT_EQ(s.aliveCount(), 0);
    game.StepSeconds(0.7f);
    EXPECT_EQ(s.aliveCount(), 1);
    game.StepSeconds(3);
    EXPECT_EQ(s.aliveCount(), 2);
}

TEST_F(RepeatingSpawnerTest, EveryHitOnASacredVoxelBringsABurstOfOneToFour) {
    ServerRepeatingSpawner& s = MakeSpawner(Vec3(20, 0, 0), 1000, 0);
    s.sacredVoxels = {Type("SacredStone")};
    HitPlaced(Type("Stone"), 3);
    EXPECT_EQ(s.aliveCount(), 0);
    std::set<int> sizes;
    for (int hit = 0; hit < 30; ++hit) {
        int before = s.aliveCount();
        HitPlaced(Type("SacredStone"));
        int burst = s.aliveCount() - before;
        EXPECT_GE(burst, 1);
        EXPECT_LE(burst, 4);
        sizes.insert(burst);
    }
    EXPECT_EQ(sizes, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(RepeatingSpawnerTest, WithoutTemplatesItSwitchesOffAndNeverReadsItsList) {
    ServerRepeatingSpawner& s = MakeSpawner(Vec3(20, 0, 0), 1, 1, false);
    s.sacredVoxels = {Type("SacredStone")};
    EXPECT_FALSE(s.enabled());
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Info, "has no templates set"));
    HitPlaced(Type("SacredStone"), 3);
    {
        RuntimeScope scope(game.server());
        s.SetSpawnRate(1, 1);
    }
    game.StepSeconds(3);
    EXPECT_TRUE(Markers().empty());
}

TEST_F(RepeatingSpawnerTest, KeepsAtMostMaxAliveAndNothingComesUnderTheSea) {
    ServerRepeatingSpawner& s = MakeSpawner(Vec3(20, 0, 0), 0.5f, 1);
    s.maxAlive = 2;
    game.StepSeconds(3);
    EXPECT_EQ(s.aliveCount(), 2);
    {
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(Markers().front());
    }
    game.StepSeconds(0.6f);
    EXPECT_EQ(s.aliveCount(), 2);
    EXPECT_EQ(Markers().size(), 2u);

    // A player out on the sea: the point beside it has its ground under the water.
    {
        RuntimeScope scope(game.server());
        world->networkPlayers.front()->transform().SetPosition(voxels->ToScene(Vec3(300.5f, 21, 0.5f)));
        ASSERT_LT(voxels->GetTerrainHeight(Vec3(320.5f, 0, 0.5f)), float(voxels->waterLevel()));
    }
    ServerRepeatingSpawner& sea = MakeSpawner(voxels->ToScene(Vec3(320.5f, 0, 0.5f)) - player, 0.5f, 1);
    game.StepSeconds(3);
    EXPECT_EQ(sea.aliveCount(), 0);
}

}  // namespace
}  // namespace gh::test
