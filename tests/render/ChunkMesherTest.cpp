// Meshing a chunk: which faces show, water's height, vegetation, occlusion, texture turns, and
// the copy of a chunk with its neighbours' borders that the workers mesh.
#include "platform/render/ChunkMesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/render/ChunkMeshes.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

class MesherTest : public ::testing::Test {
protected:
    std::shared_ptr<Content> content = test::SourceContent();
    ChunkMesher mesher{ChunkMesher::LooksOf(*content)};
    ChunkBlock block;
    ChunkMesh mesh;

    void Put(int x, int y, int z, const char* type, uint8_t amount = 255, uint8_t rotation = 0) {
        const VoxelType* t = content->GetVoxelType(type);
        ASSERT_TRUE(t) << type;
        block.voxels[ChunkBlock::Index(x, y, z)] = Voxel{t->id, amount, rotation};
    }
    void Build() { mesher.Build(block, mesh); }
    static size_t Quads(const MeshPart& p) { return p.indices.size() / 6; }
    // Highest y of the vertices of the translucent part.
    float WaterTop() const {
        float top = 0;
        for (const MeshVertex& v : mesh.translucent.vertices) top = std::max(top, v.y);
        return top;
    }
};

TEST_F(MesherTest, FacesShowOnlyWhereANeighbourDoesNotHideThem) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, const char*>> voxels;
        size_t solidQuads, translucentQuads;
    };
    const Case cases[] = {
        {"one stone", {{4, 4, 4, "Stone"}}, 6, 0},
        {"two stones side by side", {{4, 4, 4, "Stone"}, {5, 4, 4, "Stone"}}, 10, 0},
        // Water draws its surface towards the stone; the stone draws its face towards the water.
        {"stone beside water", {{4, 4, 4, "Stone"}, {5, 4, 4, "Water"}}, 6, 5},
        {"a pond of two", {{4, 4, 4, "Water"}, {5, 4, 4, "Water"}}, 0, 10},
        // The stone shows its top under the leaves; the leaves hide their face on the stone.
        {"leaves on stone", {{4, 4, 4, "Stone"}, {4, 5, 4, "Leaves"}}, 11, 0},
        {"a crown of two leaves", {{4, 4, 4, "Leaves"}, {5, 4, 4, "Leaves"}}, 10, 0},
        // Vegetation is two crossed quads seen from both sides, and hides nothing.
        {"grass on stone", {{4, 4, 4, "Stone"}, {4, 5, 4, "Grass"}}, 10, 0},
        {"ice beside stone", {{4, 4, 4, "Stone"}, {5, 4, 4, "Ice"}}, 6, 5},
    };
    for (const Case& c : cases) {
        block = ChunkBlock{};
        for (auto [x, y, z, type] : c.voxels) Put(x, y, z, type);
        Build();
        EXPECT_EQ(Quads(mesh.solid), c.solidQuads) << c.name;
        EXPECT_EQ(Quads(mesh.translucent), c.translucentQuads) << c.name;
        EXPECT_EQ(mesh.solid.vertices.size(), Quads(mesh.solid) * 4) << c.name;
    }
}

TEST_F(MesherTest, TheBorderComesFromTheNeighboursAndAnAbsentOneHidesItsSide) {
    Put(0, 4, 4, "Stone");
    block.voxels[ChunkBlock::Index(-1, 4, 4)].type = ChunkBlock::kUnknownSolid;
    Build();
    EXPECT_EQ(Quads(mesh.solid), 5u);
    for (const MeshVertex& v : mesh.solid.vertices)
        EXPECT_FALSE(v.face == 1) << "a face towards -x was drawn";
}

TEST_F(MesherTest, WaterStandsAtItsFillUnlessMoreWaterLiesOnIt) {
    Put(3, 3, 3, "Water", 128);
    Build();
    EXPECT_NEAR(WaterTop(), 3 + 128 / 255.0f, 1e-4);

    Put(3, 4, 3, "Water", 255);
    Build();
    // The lower one is full under the upper one: no surface between them, the top at 5.
    EXPECT_EQ(Quads(mesh.translucent), 10u);
    EXPECT_NEAR(WaterTop(), 5, 1e-4);

    // Partial water under a stone still shows its surface: there is a gap above it.
    block = ChunkBlock{};
    Put(3, 3, 3, "Water", 100);
    Put(3, 4, 3, "Stone");
    Build();
    EXPECT_EQ(Quads(mesh.translucent), 6u);
}

TEST_F(MesherTest, CornersCloseInWhereNeighboursStand) {
    // A floor voxel with a wall on its +x side and one across the corner.
    Put(4, 4, 4, "Stone");
    Put(5, 5, 4, "Stone");
    Build();
    std::multiset<int> top;
    for (const MeshVertex& v : mesh.solid.vertices)
        if (v.face == 2 && v.y == 5) top.insert(v.occlusion);
    // Of the floor's four top corners, the two against the wall are darker than the open two.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top.count(255), 2u);
    EXPECT_LT(*top.begin(), 255);

    block = ChunkBlock{};
    Put(4, 4, 4, "Stone");
    Build();
    for (const MeshVertex& v : mesh.solid.vertices) EXPECT_EQ(v.occlusion, 255);
}

TEST_F(MesherTest, TextureTurnsOnlyForTypesThatTurn) {
    auto topUvs = [&](const char* type, uint8_t rotation) {
        block = ChunkBlock{};
        Put(2, 2, 2, type, 255, rotation);
        Build();
        std::vector<std::pair<float, float>> uvs;
        for (const MeshVertex& v : mesh.solid.vertices)
            if (v.face == 2) uvs.emplace_back(v.u, v.v);
        return uvs;
    };
    EXPECT_NE(topUvs("Wood", 0), topUvs("Wood", 1));
    EXPECT_NE(topUvs("Wood", 1), topUvs("Wood", 2));
    EXPECT_EQ(topUvs("Stone", 0), topUvs("Stone", 1));
}

TEST_F(MesherTest, EachVoxelCarriesItsOwnTintAndItsTypeLayer) {
    Put(1, 1, 1, "Stone");
    block.tints = {{uint16_t(Chunk::Index(1, 1, 1)), 0xFF0000}};
    Build();
    ASSERT_FALSE(mesh.solid.vertices.empty());
    for (const MeshVertex& v : mesh.solid.vertices) {
        EXPECT_EQ(v.layer, content->GetVoxelType("Stone")->id);
        EXPECT_EQ(std::tuple(v.r, v.g, v.b), std::tuple(255, 0, 0));
    }
}

TEST(ChunkGather, CopiesTheNeighboursBordersAndMarksAbsentOnes) {
    test::WorldHolder h(test::kTestPivot, 0);
    VoxelWorld& w = *h.world;
    Chunk* centre = w.GetChunkOrCreateAt(IVec3(0, 1, 0));
    Chunk* east = w.GetChunkOrCreateAt(IVec3(1, 1, 0));
    ASSERT_TRUE(centre && east);
    const VoxelType* stone = w.FindVoxelType("Stone");
    centre->SetVoxels(Chunk::Voxels{});
    east->SetVoxels(Chunk::Voxels{});
    east->Set(Chunk::Index(0, 5, 7), Voxel{stone->id, 255, 0});
    auto block = std::make_unique<ChunkBlock>();
    ChunkMeshes::Gather(w, *centre, *block);
    EXPECT_EQ(block->at(16, 5, 7).type, stone->id);
    EXPECT_TRUE(block->at(15, 5, 7).empty());
    EXPECT_EQ(block->at(-1, 5, 7).type, ChunkBlock::kUnknownSolid) << "no chunk to the west";
    EXPECT_TRUE(block->at(5, 16, 7).empty()) << "nothing above: open sky";
    ASSERT_FALSE(w.GetChunkAt(IVec3(0, 0, 0)));
    EXPECT_EQ(block->at(3, -1, 3).type, ChunkBlock::kUnknownSolid) << "no chunk below";
}

TEST(ChunkGather, ChecksumSeesEveryEdit) {
    Chunk c(IVec3(0));
    const uint64_t before = ChunkMeshes::Checksum(c);
    c.Set(100, Voxel{3, 255, 0});
    const uint64_t placed = ChunkMeshes::Checksum(c);
    EXPECT_NE(before, placed);
    c.SetTint(100, 0x00FF00);
    EXPECT_NE(placed, ChunkMeshes::Checksum(c));
}

}  // namespace
}  // namespace gh
