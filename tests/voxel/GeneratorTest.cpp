// The island: the same on every peer, shaped by its two parameters, with biomes and details.
#include <gtest/gtest.h>

#include <set>

#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// Changes the first IslandShape step and leaves the others alone. If the generator has no such
// step, nothing happens and no failure is reported, so a caller would go on with the old island.
void SetIsland(VoxelWorld& w, float radius, float slope) {
    TerrainGenerator& g = w.terrainGenerator();
    for (size_t i = 0; i < g.steps().size(); ++i)
        if (g.steps()[i].operation == TerrainOperation::IslandShape) {
            // A copy is changed and handed back through SetStep, so the step's other fields keep
            // their values.
            TerrainStep s = g.steps()[i];
            s.param = radius;
            s.param2 = slope;
            g.SetStep(i, s);
            return;
        }
}

// Estimates land in columns over a square 600 wide, asking the generator directly. Each second
// column is sampled both ways, so a sample above the water stands for 2 x 2 = 4 columns; 125 such
// samples give 500. Height equal to the water level counts as sea.
int LandArea(const TerrainGenerator& g) {
    int land = 0;
    for (int z = -300; z < 300; z += 2)
        for (int x = -300; x < 300; x += 2) land += g.SurfaceHeight(x, z) > g.waterLevel() ? 4 : 0;
    return land;
}

TEST(Generator, PeersWithDifferentPivotsMakeTheSameBytes) {
    test::WorldHolder a(Vec3(0, 0, 0), 1, "a");
    test::WorldHolder b(Vec3(-4321.5f, 0, 987.25f), 1, "b");
    // Both islands are set before the first step, because that step generates the initial area.
    SetIsland(*a.world, 100, 0.075f);
    SetIsland(*b.world, 100, 0.075f);
    a.rt.Step(1.0f / 60);
    b.rt.Step(1.0f / 60);
    std::vector<Chunk*> chunks;
    a.world->GetChunks(chunks);
    ASSERT_GT(chunks.size(), 9u);
    std::vector<uint8_t> ba, bb;
    for (Chunk* c : chunks) {
        // Chunks are paired by coordinate, which must not depend on the pivot.
        Chunk* other = b.world->GetChunkAt(c->coord);
        ASSERT_TRUE(other);
        // The returned count says how many bytes belong to the chunk, so the comparison goes by it
        // and not by the buffers' sizes. Checking that the counts agree first keeps std::equal
        // within the second buffer.
        int na = a.world->EncodeChunk(c, ba), nb = b.world->EncodeChunk(other, bb);
        ASSERT_EQ(na, nb);
        EXPECT_TRUE(std::equal(ba.begin(), ba.begin() + na, bb.begin()));
    }
}

// The slope changes along with the radius, so the ratios hold for these three pairs of values, not
// for the radius alone.
TEST(Generator, LandGrowsWithTheIslandRadius) {
    test::WorldHolder h;
    TerrainGenerator& g = h.world->terrainGenerator();
    SetIsland(*h.world, 0, 0.15f);
    int small = LandArea(g);
    SetIsland(*h.world, 50, 0.1f);
    int medium = LandArea(g);
    SetIsland(*h.world, 100, 0.075f);
    int large = LandArea(g);
    EXPECT_GT(small, 500);
    // Dividing as double matters: as integers, 7 / 4 would give 1 and lose the fraction the bounds
    // are about.
    EXPECT_GT(double(medium) / small, 2.0);
    EXPECT_GT(double(large) / medium, 1.5);
    // Far out there is only sea, a few voxels deep at least.
    EXPECT_LT(g.SurfaceHeight(900, -900), g.waterLevel() - 2);
}

TEST(Generator, BiomesUseTheirGroundAndDetailsCanBeSwitchedOff) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    SetIsland(w, 100, 0.075f);
    std::set<std::string> seen;
    TerrainGenerator& g = w.terrainGenerator();
    // Steps of 3 over 400 columns give 134 x 134 samples, enough for all seven biomes to turn up
    // on an island of this size.
    for (int z = -200; z < 200; z += 3)
        for (int x = -200; x < 200; x += 3) seen.insert(g.BiomeAt(x, z)->name);
    for (const char* b : {"jungle", "beach", "mountain", "forest", "grassland", "desert", "bare"})
        EXPECT_TRUE(seen.count(b)) << b;

    // The ground voxel of a column is one of its biome's.
    for (int x = -60; x < 60; x += 7) {
        Vec3 p(float(x), 0, 13);
        float top = w.GetTerrainHeight(p);
        // The ground voxel lies just below the surface height. With top at 64 it fills 63 to 64
        // and belongs to the chunk below the one that starts at 64, hence top - 1. The chunk has
        // to exist before its voxel is read.
        Chunk* c = w.GetChunkOrCreate(Vec3(p.x, top - 1, p.z));
        ASSERT_TRUE(c);
        const Biome* biome = w.GetBiome(p);
        const VoxelType* ground = w.GetVoxelType(Vec3(p.x, top - 0.5f, p.z));
        bool listed = false;
        for (auto& t : biome->top) listed |= t.voxel == ground;
        listed |= ground && (biome->treeWood == ground || biome->treeLeaves == ground);  // under a tree
        EXPECT_TRUE(listed) << biome->name << " " << (ground ? ground->name : "none");
    }

    // Counts over the loaded chunks, so the result depends on which chunks are there as well as on
    // what they hold.
    auto countDetails = [&] {
        int n = 0;
        std::vector<Chunk*> all;
        w.GetChunks(all);
        for (Chunk* c : all)
            for (const Voxel& v : c->AllVoxels())
                if (!v.empty()) {
                    const VoxelType* t = w.TypeOf(v);
                    n += t->isVegetation() || t->renderType == RenderType::Cutout ? 1 : 0;
                }
        return n;
    };
    w.initialAreaChunks = 1;
    h.rt.Step(1.0f / 60);
    EXPECT_GT(countDetails(), 0);
    Chunk* kept = w.GetChunkAt(IVec3(0, 1, 0));
    ASSERT_TRUE(kept);
    // This edit marks the chunk as modified and adds the one detail expected below. The chunk
    // keeps its old voxels, so the final count of 1 also requires that it held no generated
    // details of its own.
    w.PlaceVoxel(kept->position + Vec3(3, 15, 3), w.FindVoxelType("Leaves"));
    w.generateDetails = false;
    h.rt.Step(1.0f / 60);
    EXPECT_EQ(countDetails(), 1);  // untouched chunks are generated again; the modified one stays
}

TEST(Generator, AStoredStepRegeneratesUntouchedChunks) {
    test::WorldHolder h(test::kTestPivot, 1);
    h.rt.Step(1.0f / 60);
    VoxelWorld& w = *h.world;
    float before = w.GetTerrainHeight(Vec3(20, 0, 20));
    SetIsland(w, 0, 0.5f);
    // The height is read again after a step, once the loaded chunks have been made anew from the
    // changed generator.
    h.rt.Step(1.0f / 60);
    float after = w.GetTerrainHeight(Vec3(20, 0, 20));
    EXPECT_LT(after, before);
    // Exact equality is meant: an untouched column must stand just as high as the generator says.
    EXPECT_EQ(after, float(w.terrainGenerator().SurfaceHeight(20, 20)));
}

}  // namespace
}  // namespace gh
