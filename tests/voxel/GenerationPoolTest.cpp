// Chunks generated and made walkable on worker threads are the same chunks with the same walkable
// cells, whatever the number of workers; a worker's result for voxels that changed since is not
// used.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/voxel/ChunkAnchor.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// Every loaded chunk's coordinate, raw contents and walkable cells, in the world's stable order.
std::vector<uint8_t> IslandBytes(VoxelWorld& w) {
    std::vector<Chunk*> chunks;
    w.GetChunks(chunks);
    std::vector<uint8_t> all;
    for (Chunk* c : chunks) {
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 4; ++k) all.push_back(uint8_t(uint32_t(c->coord[a]) >> (8 * k)));
        auto raw = w.EncodedChunk(c);
        all.insert(all.end(), raw->begin(), raw->end());
        all.push_back(c->navReady);
        for (int i = 0; i < Chunk::kVolume; ++i) all.push_back(c->IsWalkableCell(i));
    }
    return all;
}

// Steps until `done`, letting workers run between frames; bounded in frames and in wall time.
template <class Done>
bool StepUntil(test::WorldHolder& h, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int f = 0; f < 100000 && !done() && std::chrono::steady_clock::now() < deadline; ++f) {
        h.rt.Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

std::vector<uint8_t> Generated(int workers) {
    test::WorldHolder h(test::kTestPivot, 3, "workers" + std::to_string(workers));
    VoxelWorld& w = *h.world;
    w.generationWorkers = workers;
    h.rt.Step(1.0f / 60);  // the initial area, before the world says it is ready
    EXPECT_TRUE(w.initialized());
    // Then a player far out streams its surroundings in.
    auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
    anchor.chunkReach = IVec3(2, 1, 2);
    anchor.transform().SetPosition(w.ToScene(Vec3(240, 30, -100)));
    const IVec3 centre = VoxelWorld::ChunkCoord(Vec3(240, 30, -100));
    auto allWalkable = [&] {
        for (int dz = -2; dz <= 2; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const Chunk* c = w.GetChunkAt(centre + IVec3(dx, dy, dz));
                    if (!c || !c->navReady) return false;
                }
        return w.queuedWork() == 0;
    };
    EXPECT_TRUE(StepUntil(h, allWalkable)) << workers << " workers";
    return IslandBytes(w);
}

TEST(GenerationPool, TheIslandHasTheSameBytesAndWalkableCellsWithNoneOneOrEightWorkers) {
    const std::vector<uint8_t> alone = Generated(0);
    ASSERT_GT(alone.size(), 1000u);
    EXPECT_EQ(Generated(1), alone);
    EXPECT_EQ(Generated(8), alone);
}

// A world with one worker and a player standing on the ground far out, once its surroundings
// are loaded and the walkable data of the chunk at its feet is out on the worker.
struct WalkableOnWorker : ::testing::Test {
    test::WorldHolder h{test::kTestPivot, 0, "walkable"};
    VoxelWorld& w = *h.world;
    Vec3 ground;
    Chunk* chunk = nullptr;
    void SetUp() override {
        w.generationWorkers = 1;
        h.rt.Step(1.0f / 60);
        // The first dry ground out from the initial area.
        bool dry = false;
        for (int k = 0; k < 64 && !dry; ++k) {
            ground = Vec3(40.5f + 8.0f * float(k % 8), 0, 40.5f + 8.0f * float(k / 8));
            ground.y = w.GetTerrainHeight(ground);
            dry = w.GetTerrainHeight(ground, true) == ground.y;
        }
        ASSERT_TRUE(dry);
        auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
        anchor.chunkReach = IVec3(1, 1, 1);
        anchor.transform().SetPosition(w.ToScene(ground + Vec3(0, 0.5f, 0)));
        // With every neighbour there, no chunk arriving later changes what the chunk's cells are.
        const IVec3 centre = VoxelWorld::ChunkCoord(ground + Vec3(0, 0.5f, 0));
        ASSERT_TRUE(StepUntil(h, [&] {
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (!w.GetChunkAt(centre + IVec3(dx, dy, dz))) return false;
            return true;
        }));
        chunk = w.GetChunkAt(centre);
        w.RedrawChunk(chunk, false, false, true);
        ASSERT_TRUE(StepUntil(h, [&] { return chunk->navJob != 0; }));
    }
    // What the voxels say, cell by cell, while the chunk has no walkable data.
    std::vector<bool> FromVoxels() const {
        std::vector<bool> cells;
        for (int i = 0; i < Chunk::kVolume; ++i)
            cells.push_back(w.IsWalkable(IVec3(chunk->position) + Chunk::Local(i)));
        return cells;
    }
    std::vector<bool> Built() const {
        std::vector<bool> cells;
        for (int i = 0; i < Chunk::kVolume; ++i) cells.push_back(chunk->IsWalkableCell(i));
        return cells;
    }
};

TEST_F(WalkableOnWorker, AResultForVoxelsChangedMeanwhileIsDroppedAndTheChunkGetsItsOwn) {
    // A pillar where the player stands: the cell it fills is no longer walkable, its top is.
    const VoxelType* stone = w.FindVoxelType("Stone");
    for (int y = 0; y < 2; ++y) ASSERT_TRUE(w.PlaceVoxel(ground + Vec3(0, 0.5f + float(y), 0), stone));
    ASSERT_EQ(w.GetChunk(ground + Vec3(0, 0.5f, 0)), chunk);
    ASSERT_FALSE(chunk->navReady);
    const std::vector<bool> expected = FromVoxels();
    ASSERT_TRUE(StepUntil(h, [&] { return chunk->navReady; }));
    EXPECT_EQ(Built(), expected);
    EXPECT_FALSE(w.IsWalkable(IVec3(glm::floor(ground + Vec3(0, 0.5f, 0)))));
}

TEST_F(WalkableOnWorker, ChunksWhoseWorkersWentGetTheirDataOnTheFramesThread) {
    const std::vector<bool> expected = FromVoxels();
    w.generationWorkers = 0;
    h.rt.StepFor(0.5f);
    ASSERT_TRUE(chunk->navReady);
    EXPECT_EQ(chunk->navJob, 0u);
    EXPECT_EQ(Built(), expected);
}

}  // namespace
}  // namespace gh
