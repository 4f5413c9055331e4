// Queries and edits in voxel positions, their events, and the world snapshot.
#include <gtest/gtest.h>

#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

struct World : ::testing::Test {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    int changed = 0;
    std::vector<std::pair<int, std::string>> damaged;  // damage and the type seen by the handler
    void SetUp() override {
        h.rt.Step(1.0f / 60);
        w.OnChunkChanged.Subscribe([this](Chunk*) { ++changed; });
        w.OnVoxelAfterDamaged.Subscribe([this](Chunk* c, int i, int d) {
            damaged.emplace_back(d, w.TypeOf(c->Get(i)) ? w.TypeOf(c->Get(i))->name : "");
        });
    }
    const VoxelType* T(const char* name) { return w.FindVoxelType(name); }
};

TEST_F(World, TerrainHeightWaterDepthAndBiome) {
    const int wl = w.waterLevel();
    // Far out at sea: the sea floor under the water level, created on the fly from the
    // generator without making chunks.
    Vec3 sea(600, 0, 600);
    size_t before = w.chunkCount();
    float floor = w.GetTerrainHeight(sea), surface = w.GetTerrainHeight(sea, true);
    EXPECT_LT(floor, float(wl));
    EXPECT_FLOAT_EQ(surface, float(wl));
    EXPECT_FLOAT_EQ(w.GetWaterDepth(sea), float(wl) - floor);
    EXPECT_EQ(w.GetBiome(sea)->name, "beach");
    EXPECT_EQ(w.chunkCount(), before);
    // A loaded column counts its edits: a pillar raises the ground.
    Vec3 land(2, 0, 2);
    float ground = w.GetTerrainHeight(land);
    w.GetChunkOrCreate(Vec3(2, ground, 2));
    w.PlaceVoxel(Vec3(2, ground + 0.5f, 2), T("Stone"));
    w.PlaceVoxel(Vec3(2, ground + 1.5f, 2), T("Stone"));
    EXPECT_FLOAT_EQ(w.GetTerrainHeight(land), ground + 2);
    // Partial water counts by its amount.
    w.PlaceVoxel(Vec3(2, ground + 2.5f, 2), T("Water"), 0.5f);
    EXPECT_NEAR(w.GetTerrainHeight(land, true), ground + 2.5f, 0.01f);
    EXPECT_NEAR(w.GetWaterDepth(land), 0.5f, 0.01f);
}

TEST_F(World, RaysPassLightVoxelsOnlyWhenAsked) {
    // A column in the open air: grass, leaves, then stone, from the top down.
    const Vec3 base(5, 70, 5);
    w.PlaceVoxel(base + Vec3(0, 3, 0), T("Grass"));
    w.PlaceVoxel(base + Vec3(0, 2, 0), T("Leaves"));
    w.PlaceVoxel(base + Vec3(0, 1, 0), T("Stone"));
    const Vec3 from = base + Vec3(0.5f, 6, 0.5f);
    struct Case {
        int minOpacity;
        const char* expect;
    };
    for (Case c : {Case{0, "Grass"}, Case{5, "Stone"}, Case{16, ""}}) {
        VoxelHit hit;
        bool found = w.CastRay(from, Vec3(0, -1, 0), hit, 10, c.minOpacity, RayColliders::None);
        if (!*c.expect) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found) << c.minOpacity;
        EXPECT_EQ(hit.type->name, c.expect);
        EXPECT_EQ(hit.normal, Vec3(0, 1, 0));
        EXPECT_FLOAT_EQ(hit.point.y, hit.voxelCenter.y + 0.5f);
        EXPECT_EQ(hit.chunk, w.GetChunk(hit.voxelCenter));
        EXPECT_EQ(hit.voxelIndex, Chunk::Index(5, int(hit.voxelCenter.y) & 15, 5));
    }
    // Hit information converts to the scene with this world's pivot.
    VoxelHit hit;
    ASSERT_TRUE(w.CastRay(from, Vec3(0, -1, 0), hit, 10, 5));
    Vec3 scene = w.ToScene(hit.voxelCenter);
    EXPECT_FLOAT_EQ(scene.x, 5.5f + test::kTestPivot.x);
    EXPECT_FLOAT_EQ(scene.y, 71.5f);
    EXPECT_FLOAT_EQ(scene.z, 5.5f + test::kTestPivot.z);
    EXPECT_EQ(w.ToVoxel(scene), hit.voxelCenter);
    // A side hit reports the face it entered.
    ASSERT_TRUE(w.CastRay(base + Vec3(-3, 1.5f, 0.5f), Vec3(1, 0, 0), hit, 10, 5));
    EXPECT_EQ(hit.normal, Vec3(-1, 0, 0));
    EXPECT_FLOAT_EQ(hit.point.x, 5.0f);
    // Without chunk creation, a ray through missing chunks meets nothing and makes none.
    size_t before = w.chunkCount();
    EXPECT_FALSE(
        w.CastRay(Vec3(5000, 30, 5000), Vec3(1, 0, 0), hit, 64, 0, RayColliders::None, kAllLayers, false));
    EXPECT_EQ(w.chunkCount(), before);
}

TEST_F(World, EachEditRaisesOneChunkChange) {
    const Vec3 p(4, 70, 4);
    EXPECT_TRUE(w.PlaceVoxel(p, T("Stone"), 1, 2, Vec4(1, 0, 0, 1), true));
    EXPECT_EQ(changed, 1);
    Chunk* c = w.GetChunk(p);
    ASSERT_TRUE(c && c->modified);
    int index = Chunk::Index(4, 70 & 15, 4);
    EXPECT_EQ(c->Get(index).rotation, 2);
    EXPECT_EQ(c->GetTint(index), 0xFF0000u);
    EXPECT_EQ(w.recentEffects().back().clip, T("Stone")->buildSound);

    VoxelHit hit;
    ASSERT_TRUE(w.CastRay(p + Vec3(0.5f, 3, 0.5f), Vec3(0, -1, 0), hit, 5));
    const int resistance = T("Stone")->resistancePoints;
    EXPECT_EQ(w.VoxelStrength(hit.chunk, hit.voxelIndex), resistance);
    EXPECT_FALSE(w.DamageVoxel(hit, 40, false, false));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(w.VoxelStrength(hit.chunk, hit.voxelIndex), resistance - 40);
    int collected = 0;
    w.OnVoxelCollected.Subscribe(
        [&](const VoxelType* t, const Vec3&) { collected += t == T("Stone") ? 1 : 0; });
    EXPECT_TRUE(w.DamageVoxel(hit, resistance - 40, true, true));
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(w.GetVoxel(p).empty());
    EXPECT_EQ(collected, 1);
    // The damaged event comes before the break, so handlers still see the voxel's type.
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_EQ(damaged[1], std::make_pair(resistance - 40, std::string("Stone")));

    w.PlaceVoxel(p, T("Brick"));
    EXPECT_TRUE(w.DestroyVoxel(p));
    EXPECT_EQ(changed, 5);
    EXPECT_FALSE(w.DestroyVoxel(p));  // already empty
    EXPECT_EQ(changed, 5);

    // No chunk there: nothing is destroyed and nothing is created.
    size_t before = w.chunkCount();
    EXPECT_FALSE(w.DestroyVoxel(Vec3(7000, 40, 7000)));
    EXPECT_EQ(w.chunkCount(), before);

    // With event capture off edits raise no change, but the chunk stays modified.
    w.raiseChunkEvents = false;
    w.PlaceVoxel(p, T("Brick"));
    EXPECT_EQ(changed, 5);
    w.raiseChunkEvents = true;

    // A voxel index outside the chunk is an error and changes nothing.
    VoxelHit bad = hit;
    bad.voxelIndex = Chunk::kVolume;
    auto voxels = hit.chunk->AllVoxels();
    EXPECT_FALSE(w.DamageVoxel(bad, 10));
    EXPECT_EQ(voxels, hit.chunk->AllVoxels());
    EXPECT_TRUE(h.rt.log().Contains(LogLevel::Error, "DamageVoxel"));
    // Water and bedrock cannot be damaged.
    EXPECT_EQ(w.VoxelStrength(hit.chunk, Chunk::Index(0, 0, 0)), 0);
}

TEST_F(World, AreaDamageKeepsOrDropsPartialDamage) {
    const Vec3 centre(8.5f, 72.5f, 8.5f);
    for (int dx = -2; dx <= 2; ++dx) w.PlaceVoxel(Vec3(8 + dx, 72, 8), T("Stone"));
    changed = 0;
    // Without recoverable voxels a blast too weak to break stone leaves it untouched.
    EXPECT_EQ(w.DamageVoxelsAround(centre, 50, 3, false, false, false, false, false), 0);
    EXPECT_EQ(w.VoxelStrength(w.GetChunk(centre), Chunk::Index(8, 72 & 15, 8)), T("Stone")->resistancePoints);
    EXPECT_EQ(changed, 0);
    // With them, the damage stays and repeated blasts break it, the centre first.
    int broken = 0;
    for (int i = 0; i < 10 && broken == 0; ++i)
        broken = w.DamageVoxelsAround(centre, 40, 3, true, true, false, false, true);
    EXPECT_GE(broken, 1);
    EXPECT_TRUE(w.GetVoxel(centre).empty());
    EXPECT_FALSE(w.GetVoxel(Vec3(10.5f, 72.5f, 8.5f)).empty());
    EXPECT_GT(changed, 0);
    // A strong blast breaks everything in reach, raising one change per chunk.
    changed = 0;
    EXPECT_EQ(w.DamageVoxelsAround(centre, 1000, 3, false, false, false, false, false), 4);
    EXPECT_EQ(changed, 1);
}

TEST_F(World, SnapshotRestoresEveryModifiedChunk) {
    w.PlaceVoxel(Vec3(1, 70, 1), T("GoldBlock"));
    w.PlaceVoxel(Vec3(-30, 71, 40), T("Water"), 0.25f);
    std::vector<uint8_t> bytes = w.SaveSnapshot();
    test::WorldHolder other(Vec3(3, 0, 3), 0, "other");
    ASSERT_TRUE(other.world->LoadSnapshot(bytes.data(), bytes.size()));
    EXPECT_EQ(other.world->GetVoxelType(Vec3(1, 70, 1)), T("GoldBlock"));
    EXPECT_EQ(other.world->GetVoxel(Vec3(-30, 71, 40)).amount, 64);
    std::vector<Chunk*> mod;
    other.world->GetChunks(mod, ChunkFilter::OnlyModified);
    EXPECT_EQ(mod.size(), 2u);
    // A damaged snapshot changes nothing.
    bytes[bytes.size() - 1] ^= 1;
    test::WorldHolder third(Vec3(0), 0, "third");
    EXPECT_FALSE(third.world->LoadSnapshot(bytes.data(), bytes.size()));
    third.world->GetChunks(mod, ChunkFilter::OnlyModified);
    EXPECT_TRUE(mod.empty());
}

TEST_F(World, ItemsAndVoxelTypesByName) {
    EXPECT_EQ(w.FindItem(ItemKind::Voxel, "Stone"), T("Stone")->item);
    EXPECT_EQ(w.FindItem(ItemKind::Model, "Pistol"), w.FindItem("Pistol"));
    EXPECT_EQ(w.FindItem(ItemKind::General, "Pistol"), nullptr);
    EXPECT_EQ(w.FindItem("NoSuchItem"), nullptr);
    EXPECT_EQ(VoxelWorld::instance(), &w);
    h.rt.scene().Destroy(&w.object());
    EXPECT_EQ(VoxelWorld::instance(), nullptr);
}

}  // namespace
}  // namespace gh
