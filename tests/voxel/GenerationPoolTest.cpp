// Chunks generated on worker threads are the same chunks, whatever the number of workers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/voxel/ChunkAnchor.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// Every loaded chunk's coordinate and raw contents, in the world's stable order.
std::vector<uint8_t> IslandBytes(VoxelWorld& w) {
    std::vector<Chunk*> chunks;
    w.GetChunks(chunks);
    std::vector<uint8_t> all;
    for (Chunk* c : chunks) {
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 4; ++k) all.push_back(uint8_t(uint32_t(c->coord[a]) >> (8 * k)));
        auto raw = w.EncodedChunk(c);
        all.insert(all.end(), raw->begin(), raw->end());
    }
    return all;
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
    auto allThere = [&] {
        for (int dz = -2; dz <= 2; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (!w.GetChunkAt(centre + IVec3(dx, dy, dz))) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int f = 0; f < 100000 && !allThere() && std::chrono::steady_clock::now() < deadline; ++f) {
        h.rt.Step(1.0f / 60);
        if (workers > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(allThere()) << workers << " workers";
    return IslandBytes(w);
}

TEST(GenerationPool, TheIslandHasTheSameBytesWithNoneOneOrEightWorkers) {
    const std::vector<uint8_t> alone = Generated(0);
    ASSERT_GT(alone.size(), 1000u);
    EXPECT_EQ(Generated(1), alone);
    EXPECT_EQ(Generated(8), alone);
}

}  // namespace
}  // namespace gh
