// The voxel world's answers over a whole island, folded into one number: the way voxels are
// stored or generated may change, what the world answers may not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Add(uint64_t v) {
        for (int k = 0; k < 8; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    }
    void Add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Add(uint64_t(bits));
    }
};

uint64_t IslandAnswers(VoxelWorld& w) {
    Digest d;
    std::vector<Chunk*> chunks;
    w.GetChunks(chunks);
    d.Add(uint64_t(chunks.size()));
    std::vector<uint8_t> raw;
    for (Chunk* c : chunks) {
        // The raw contents too: the format's bytes stay the same.
        const int n = w.EncodeChunk(c, raw);
        for (int k = 0; k < n; ++k) d.Add(uint64_t(raw[size_t(k)]));
        d.Add(uint64_t(uint32_t(c->coord.x)) << 32 | uint32_t(c->coord.z));
        d.Add(uint64_t(c->coord.y));
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const Vec3 p = c->position + Vec3(float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f);
                    const Voxel v = w.GetVoxel(p);
                    d.Add(uint64_t(v.type) | uint64_t(v.amount) << 16 | uint64_t(v.rotation) << 24 |
                          uint64_t(w.IsWalkable(IVec3(c->position) + IVec3(x, y, z))) << 32);
                }
    }
    for (float z = -90; z <= 90; z += 3)
        for (float x = -90; x <= 90; x += 3) {
            d.Add(w.GetTerrainHeight(Vec3(x, 0, z)));
            d.Add(w.GetTerrainHeight(Vec3(x, 0, z), true));
            VoxelHit hit;
            bool found = w.CastRay(Vec3(x, 90, z), Vec3(0.3f, -1, 0.2f), hit, 200, 0, RayColliders::None);
            d.Add(uint64_t(found) | uint64_t(uint32_t(hit.voxelIndex)) << 8);
            d.Add(hit.distance);
        }
    std::vector<Vec3> path;
    d.Add(uint64_t(w.FindPath(Vec3(-20.5f, 80, -10.5f), Vec3(25.5f, 80, 15.5f), path)));
    for (const Vec3& p : path) d.Add(p.x + p.y * 7 + p.z * 13);
    return d.h;
}

TEST(IslandDigest, TheWorldAnswersAsItAlwaysDidBeforeAndAfterEdits) {
    test::WorldHolder h(test::kTestPivot, 5);
    VoxelWorld& w = *h.world;
    h.rt.Step(1.0f / 60);
    const uint64_t generated = IslandAnswers(w);
    // Building, digging and a blast on the island.
    const VoxelType* brick = w.FindVoxelType("Brick");
    const VoxelType* water = w.FindVoxelType("Water");
    for (int i = 0; i < 60; ++i) {
        const Vec3 at(float(i % 12) * 3 - 18, 0, float(i / 12) * 4 - 10);
        const float top = w.GetTerrainHeight(at);
        w.PlaceVoxel(Vec3(at.x, top, at.z), i % 5 == 0 ? water : brick, i % 5 == 0 ? 0.5f : 1, i % 4);
        w.DestroyVoxel(Vec3(at.x + 1, top - 1, at.z));
    }
    w.DamageVoxelsAround(Vec3(10, w.GetTerrainHeight(Vec3(10, 0, 10)), 10), 200, 4, true, false, false, true,
                         true);
    h.rt.StepFor(1);
    const uint64_t edited = IslandAnswers(w);
    // Taken from the world when it kept every voxel of a chunk in a plain array.
    EXPECT_EQ(generated, 0x26463f23fc0da3f9ull) << std::hex << generated;
    EXPECT_EQ(edited, 0x90bcda6e0dcfd386ull) << std::hex << edited;
}

}  // namespace
}  // namespace gh
