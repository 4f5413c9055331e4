// Area spawners run on the server only; chunk anchors keep chunks around them loaded.
#include <gtest/gtest.h>

#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/AreaSpawner.h"
#include "platform/voxel/ChunkAnchor.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// Drives creature spawners and chunk anchors by stepping a runtime, then inspects the scene and
// the loaded chunks. Spawners get player positions and a spawn function as callbacks and act only
// once marked active on the server. Anchors work through their position, reach and drawing flag,
// which the world picks up on later frames, so every change here is followed by a step. Positions
// are chosen in voxel space and converted to the scene, because the pivot is not zero.
TEST(AreaSpawner, SpawnsNearPlayersOnlyOnTheServerUpToItsMaximum) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    h.rt.templates().Register("Crab", [](SceneObject& o) { o.SetName("Crab"); });
    SceneObject& host = h.rt.scene().CreateObject("Spawners");
    auto& spawner = host.AddComponent<AreaSpawner>();
    spawner.templates = {{"Crab", {}}};
    // Certain success at every check removes chance from the number of creatures, though not from
    // where they appear.
    spawner.spawnProbability = 1;
    spawner.checkInterval = 1;
    spawner.maxCount = 3;
    spawner.minDistance = 10;
    spawner.areaRadius = 30;
    const Vec3 player = w.ToScene(Vec3(0, 40, 0));
    spawner.playerPositions = [&] { return std::vector<Vec3>{player}; };
    std::vector<Vec3> spawnedAt;
    spawner.spawn = [&](const Template& t, const Vec3& at, const Quat& q) {
        spawnedAt.push_back(at);
        return h.rt.templates().Spawn(t, at, q);
    };
    h.rt.StepFor(5);
    EXPECT_TRUE(spawnedAt.empty());  // a client's spawner does nothing
    spawner.serverActive = true;
    // Ten seconds hold far more checks than the three places need, so it is the maximum that stops
    // the spawner.
    h.rt.StepFor(10);
    EXPECT_EQ(spawner.aliveCount(), 3);
    ASSERT_EQ(spawnedAt.size(), 3u);
    for (const Vec3& at : spawnedAt) {
        // Distance is measured on the ground plane only: the player is at height 40 while
        // creatures stand at terrain height.
        float d = glm::length(Vec2(at.x - player.x, at.z - player.z));
        EXPECT_GE(d, 10 - 1e-3f);
        EXPECT_LE(d, 30 + 1e-3f);
        Vec3 v = w.ToVoxel(at);
        EXPECT_FLOAT_EQ(v.y, w.GetTerrainHeight(v));
        EXPECT_GE(v.y, float(w.waterLevel()));
    }
    // One dies: room for one more.
    h.rt.scene().Destroy(h.rt.scene().Find("Crab"));
    // Slightly longer than one check interval, so a check falls within it and can fill the free
    // place.
    h.rt.StepFor(1.1f);
    EXPECT_EQ(spawnedAt.size(), 4u);
}

TEST(AreaSpawner, SharesItsRoomEvenlySoNoKindCrowdsOutTheRest) {
    test::WorldHolder h;
    // The name is captured by value because the registered function runs after this loop has
    // ended.
    for (const char* name : {"Crab", "Pig"})
        h.rt.templates().Register(name, [name](SceneObject& o) { o.SetName(name); });
    auto& spawner = h.rt.scene().CreateObject("Spawners").AddComponent<AreaSpawner>();
    spawner.templates = {{"Crab", {}}, {"Pig", {}}};
    spawner.spawnProbability = 1;
    spawner.checkInterval = 0.25f;
    spawner.maxCount = 4;
    spawner.serverActive = true;
    const Vec3 player = h.world->ToScene(Vec3(0, 40, 0));
    spawner.playerPositions = [&] { return std::vector<Vec3>{player}; };
    h.rt.StepFor(20);
    // Four places shared by two kinds give two each; the index follows the order of the templates
    // list.
    EXPECT_EQ(spawner.aliveCount(0), 2);
    EXPECT_EQ(spawner.aliveCount(1), 2);
}

TEST(ChunkAnchor, KeepsChunksAroundItAndFarUntouchedChunksGo) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    // The fixture switches unloading off, so this test has to switch it on again.
    w.unloadDistantChunks = true;
    w.unloadChunks = 3;
    h.rt.Step(1.0f / 60);
    SceneObject& a = h.rt.scene().CreateObject("Anchor");
    auto& anchor = a.AddComponent<ChunkAnchor>();
    anchor.chunkReach = IVec3(2, 1, 2);
    // Chunks are 16 voxels wide: 200 / 16 is 12.5 and 30 / 16 is 1.9, which rounds down to chunk
    // (12, 1, 0). Likewise -300 / 16 is -18.75, giving -19 below.
    a.transform().SetPosition(w.ToScene(Vec3(200, 30, 0)));
    h.rt.StepFor(1);
    for (int dz = -2; dz <= 2; ++dz)
        for (int dx = -2; dx <= 2; ++dx) {
            Chunk* c = w.GetChunkAt(IVec3(12 + dx, 1, dz));
            ASSERT_TRUE(c) << dx << "," << dz;
            EXPECT_TRUE(c->rendered);
            EXPECT_TRUE(c->navReady);
        }
    // Moving on leaves the old place: its untouched chunks go, a modified one stays.
    w.PlaceVoxel(Vec3(200, 30, 0), w.FindVoxelType("Brick"));
    a.transform().SetPosition(w.ToScene(Vec3(-300, 30, 0)));
    h.rt.StepFor(3);
    EXPECT_TRUE(w.GetChunkAt(IVec3(12, 1, 0)));
    EXPECT_FALSE(w.GetChunkAt(IVec3(13, 1, 1)));
    EXPECT_TRUE(w.GetChunkAt(IVec3(-19, 1, 0)));
}

TEST(ChunkAnchor, OnAServerOnlyRenderingAnchorsMakeChunksWalkable) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    w.serverMode = true;
    h.rt.Step(1.0f / 60);
    auto& quiet = h.rt.scene().CreateObject("Quiet").AddComponent<ChunkAnchor>();
    quiet.drawChunks = false;
    // A reach of zero covers just the chunk the anchor stands in.
    quiet.chunkReach = IVec3(0, 0, 0);
    quiet.transform().SetPosition(w.ToScene(Vec3(100, 20, 100)));
    h.rt.StepFor(0.5f);
    Chunk* c = w.GetChunkAt(IVec3(6, 1, 6));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->rendered);
    EXPECT_FALSE(c->navReady);
    // The chunk pointer stays usable across these steps because the fixture keeps distant chunks
    // loaded.
    quiet.drawChunks = true;
    h.rt.StepFor(0.5f);
    EXPECT_TRUE(c->rendered);
    EXPECT_TRUE(c->navReady);
}

// Players standing together: each frame every anchor asks again for the chunks that are not
// walkable yet.
TEST(ChunkAnchor, ManyAnchorsQueueEachChunkOnceAndTheNearestGoFirst) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    w.serverMode = true;
    w.workMillisecondsPerFrame = 0;
    h.rt.Step(1.0f / 60);
    const Vec3 spots[] = {Vec3(200, 20, 0), Vec3(-180, 20, 90), Vec3(40, 20, 260)};
    std::vector<ChunkAnchor*> anchors;
    // Eight anchors share each of three spots. A reach of (2, 1, 2) is 5 x 3 x 5 = 75 chunks, so
    // the areas hold 225 different chunks, while one entry per anchor and chunk would make 1800.
    for (int i = 0; i < 24; ++i) {
        auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
        anchor.chunkReach = IVec3(2, 1, 2);
        anchor.drawChunks = false;
        anchor.transform().SetPosition(w.ToScene(spots[i % 3]));
        anchors.push_back(&anchor);
    }
    h.rt.StepFor(2);  // loaded, not yet walkable
    for (ChunkAnchor* a : anchors) a->drawChunks = true;
    w.chunksPerFrame = 2;
    size_t most = 0;
    for (int f = 0; f < 3; ++f) {
        h.rt.Step(1.0f / 60);
        most = std::max(most, w.queuedWork());
        ASSERT_LE(w.queuedWork(), w.chunkCount()) << "frame " << f;
    }
    // Without this the limit above would also hold for a queue that never received work.
    EXPECT_GT(most, 0u);
    // The chunk each group stands in was made walkable before the corners of its area.
    Chunk* centre = w.GetChunk(spots[0]);
    // Two chunks along x and z and one up, the outermost chunk within the anchors' reach.
    Chunk* corner = w.GetChunk(spots[0] + Vec3(32, 16, 32));
    ASSERT_TRUE(centre && corner);
    EXPECT_TRUE(centre->navReady);
    EXPECT_FALSE(corner->navReady);
    h.rt.StepFor(4);
    EXPECT_TRUE(corner->navReady);
    EXPECT_EQ(w.queuedWork(), 0u);
}

}  // namespace
}  // namespace gh
