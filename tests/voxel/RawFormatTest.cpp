// Raw chunk contents: round trips, compactness, and refusal of malformed buffers.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <random>

#include "platform/voxel/ChunkCodec.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// Turns voxel chunks into bytes, applies the bytes to other chunks and compares voxels, damage and
// tints. The fixture steps its world once before each test and can supply a surface chunk with
// varied edits, which several tests use as their source. Encoding reports how many bytes are
// valid, and that count has to travel with the buffer, which may be longer. A refused buffer has
// to leave its target as it was.
struct RawFormat : ::testing::Test {
    test::WorldHolder h{test::kTestPivot, 1};
    // Bound through h, so h must stay declared first: members are initialised in declaration
    // order.
    VoxelWorld& w = *h.world;
    void SetUp() override { h.rt.Step(1.0f / 60); }

    // A surface chunk near the island's centre with a few player edits.
    Chunk* EditedSurfaceChunk() {
        Vec3 top(3, w.GetTerrainHeight(Vec3(3, 0, 3)), 3);
        Chunk* c = w.GetChunkOrCreate(top);
        w.PlaceVoxel(top, w.FindVoxelType("Brick"));
        w.PlaceVoxel(top + Vec3(1, 0, 0), w.FindVoxelType("RedWool"), 1, 2, Vec4(1, 0.5f, 0.5f, 1));
        w.PlaceVoxel(top + Vec3(0, 1, 0), w.FindVoxelType("Water"), 0.5f);
        VoxelHit hit;
        // The ray comes down two cells further along z than the placed voxels, so it meets the
        // ground beside them and the damage falls on generated terrain.
        EXPECT_TRUE(w.CastRay(top + Vec3(0.5f, 3, 2.5f), Vec3(0, -1, 0), hit, 10));
        w.DamageVoxel(hit, 5, false, false);
        return c;
    }
};

bool SameContents(const Chunk& a, const Chunk& b) {
    return a.AllVoxels() == b.AllVoxels() && a.damage() == b.damage() && a.tints() == b.tints();
}

TEST_F(RawFormat, EveryChunkOfAGeneratedIslandRoundTrips) {
    // The smallest island, whole: every column with land lies in the initial area.
    test::WorldHolder island(test::kTestPivot, 2, "island");
    VoxelWorld& iw = *island.world;
    TerrainGenerator& g = iw.terrainGenerator();
    // The shape is replaced before the world's first step, so the initial area is generated from
    // the new values.
    for (size_t i = 0; i < g.steps().size(); ++i)
        if (g.steps()[i].operation == TerrainOperation::IslandShape)
            g.SetStep(i, {TerrainOperation::IslandShape, 0, 0.15f});
    island.rt.Step(1.0f / 60);
    for (int x = -48; x <= 48; x += 2) {
        EXPECT_LT(g.SurfaceHeight(x, 40), g.waterLevel());
        EXPECT_LT(g.SurfaceHeight(40, x), g.waterLevel());
    }
    EditedSurfaceChunk();
    std::vector<Chunk*> chunks;
    iw.GetChunks(chunks);
    ASSERT_GT(chunks.size(), 50u);
    std::vector<Chunk*> edited;
    // These come from the fixture's world, not the island, and add water, tints and damage to the
    // plain terrain. One may share its coordinates with an island chunk; its bytes then replace
    // what the earlier round left in the copy.
    w.GetChunks(edited, ChunkFilter::OnlyModified);
    chunks.insert(chunks.end(), edited.begin(), edited.end());
    // A different pivot and no shared state: the copies are matched by chunk coordinates alone.
    test::WorldHolder other(Vec3(-3, 0, 77), 0, "other");
    // Applied contents came from elsewhere: raising a change would send them straight back.
    int changes = 0;
    other.world->OnChunkChanged.Subscribe([&](Chunk*) { ++changes; });
    std::vector<uint8_t> buffer;
    for (Chunk* c : chunks) {
        int n = iw.EncodeChunk(c, buffer);
        ASSERT_GT(n, 0);
        Chunk* copy = other.world->GetChunkOrCreateAt(c->coord);
        ASSERT_TRUE(other.world->ApplyChunkBytes(copy, buffer.data(), n, true))
            << other.rt.log().Recent().back().text;
        EXPECT_TRUE(SameContents(*c, *copy)) << c->coord.x << "," << c->coord.y << "," << c->coord.z;
        EXPECT_TRUE(copy->modified);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(RawFormat, AChunkIsEncodedOncePerChangeAndEveryCallerSharesTheBytes) {
    Chunk* c = EditedSurfaceChunk();
    auto first = w.EncodedChunk(c);
    ASSERT_TRUE(first);
    EXPECT_EQ(w.EncodedChunk(c), first);  // the same bytes, not a new encoding
    std::vector<uint8_t> fresh;
    // Only the valid length is compared, because the vector that Encode fills may be longer than
    // its result.
    ASSERT_EQ(ChunkCodec::Encode(*c, fresh), int(first->size()));
    EXPECT_TRUE(std::equal(first->begin(), first->end(), fresh.begin()));
    // Each kind of change makes new bytes.
    const std::function<void()> changes[] = {
        [&] { w.PlaceVoxel(c->position + Vec3(8, 8, 8), w.FindVoxelType("Brick")); },
        [&] { c->SetDamage(Chunk::Index(8, 8, 8), 3); },
        [&] { c->SetTint(Chunk::Index(8, 8, 8), 0x102030); },
        [&] { w.DestroyVoxel(c->position + Vec3(8, 8, 8)); },
    };
    // Each round reads the bytes again before its change, so every kind of change is judged alone.
    // The order matters: the last entry destroys the voxel that the first one placed.
    for (const auto& change : changes) {
        auto before = w.EncodedChunk(c);
        change();
        auto after = w.EncodedChunk(c);
        EXPECT_NE(after, before);
        ASSERT_EQ(ChunkCodec::Encode(*c, fresh), int(after->size()));
        EXPECT_TRUE(std::equal(after->begin(), after->end(), fresh.begin()));
    }
}

TEST_F(RawFormat, TypicalIslandChunksAreSmall) {
    // Late joiners receive every modified chunk, so the ground players build on must stay small.
    EditedSurfaceChunk();
    std::vector<Chunk*> chunks;
    w.GetChunks(chunks);
    std::vector<int> surface;
    for (Chunk* c : chunks) {
        int air = 0;
        for (const Voxel& v : c->AllVoxels()) air += v.empty() ? 1 : 0;
        // Keeps chunks with more than 100 air and more than 100 filled voxels, which leaves out
        // those that are nearly all sky or all rock.
        if (air > 100 && air < Chunk::kVolume - 100) surface.push_back(w.EncodeChunk(c, w.rawChunkBuffer()));
    }
    ASSERT_GE(surface.size(), 5u);
    std::sort(surface.begin(), surface.end());
    // The median, so a few unusually varied chunks do not fail the test: with six sizes this is
    // index 3, the fourth smallest.
    EXPECT_LT(surface[surface.size() / 2], 300);
    EXPECT_EQ(w.rawChunkBuffer().size(), size_t(ChunkCodec::kMaxEncodedSize));
    // The working buffer travels whole: past the valid bytes it holds zeros, nothing stale.
    Chunk* big = w.GetChunkOrCreateAt(IVec3(0, 1, 0));
    // The longer encoding has to come first. Its bytes beyond the shorter length are what the
    // second call must clear.
    int large = w.EncodeChunk(big, w.rawChunkBuffer());
    int small = w.EncodeChunk(w.GetChunkOrCreateAt(IVec3(0, 7, 0)), w.rawChunkBuffer());
    ASSERT_LT(small, large);
    const auto& buffer = w.rawChunkBuffer();
    EXPECT_TRUE(std::all_of(buffer.begin() + small, buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(RawFormat, TheLargestChunkFitsTheWorkingBuffer) {
    // Every voxel different from its neighbours, damaged and tinted: the format's worst case.
    Chunk* c = w.GetChunkOrCreateAt(IVec3(5, 5, 5));
    std::mt19937 rng(7);
    int types = int(w.content().voxelTypeCount());
    for (int i = 0; i < Chunk::kVolume; ++i) {
        // Types run from 1 to the number of types, and the braces evaluate the draws left to
        // right, so the fixed seed gives the same chunk on each run.
        c->Set(i, Voxel{uint16_t(1 + rng() % uint32_t(types)), uint8_t(1 + rng() % 255), uint8_t(rng() % 4)});
        c->SetDamage(i, uint16_t(1 + rng() % 1000));
        c->SetTint(i, rng() % 0xFFFFFF);
    }
    std::vector<uint8_t> buffer;
    int n = w.EncodeChunk(c, buffer);
    EXPECT_LE(n, ChunkCodec::kMaxEncodedSize);
    Chunk* copy = w.GetChunkOrCreateAt(IVec3(6, 5, 5));
    ASSERT_TRUE(w.ApplyChunkBytes(copy, buffer.data(), n, true));
    EXPECT_TRUE(SameContents(*c, *copy));
}

TEST_F(RawFormat, MalformedBuffersAreRefusedAndChangeNothing) {
    Chunk* source = EditedSurfaceChunk();
    std::vector<uint8_t> good;
    int n = w.EncodeChunk(source, good);
    // Cut to the valid bytes, so that the prefixes below are really incomplete and n + 1 really
    // exceeds what is there.
    good.resize(size_t(n));
    Chunk* target = w.GetChunkOrCreateAt(IVec3(-1, 1, -1));
    const auto before = target->AllVoxels();
    const auto damageBefore = target->damage();
    std::mt19937 rng(11);
    int refused = 0;
    auto attempt = [&](std::vector<uint8_t> bytes) {
        bool ok = w.ApplyChunkBytes(target, bytes.data(), int(bytes.size()), true);
        EXPECT_FALSE(ok);
        EXPECT_EQ(target->AllVoxels(), before);
        EXPECT_EQ(target->damage(), damageBefore);
        refused += ok ? 0 : 1;
    };
    for (int len : {0, 1, 5, 12, n / 2, n - 1})
        attempt(std::vector<uint8_t>(good.begin(), good.begin() + len));
    // A step of 7 bits touches every byte and moves through the bit positions: bit 0 of byte 0,
    // then bit 7 of byte 0, bit 6 of byte 1, bit 5 of byte 2. Even one flipped bit must be
    // refused.
    for (int bit = 0; bit < n * 8; bit += 7) {
        auto flipped = good;
        flipped[size_t(bit / 8)] ^= uint8_t(1 << (bit % 8));
        attempt(flipped);
    }
    for (int k = 0; k < 200; ++k) {
        std::vector<uint8_t> noise(size_t(rng() % 400));
        for (auto& b : noise) b = uint8_t(rng());
        // With the right magic and version in front, the refusal has to come from what follows
        // them.
        if (!noise.empty()) noise[0] = ChunkCodec::kMagic;
        if (noise.size() > 1) noise[1] = ChunkCodec::kVersion;
        attempt(noise);
    }
    EXPECT_TRUE(h.rt.log().Contains(LogLevel::Error, "ApplyChunkBytes: refused"));
    EXPECT_FALSE(w.ApplyChunkBytes(target, nullptr, 100, true));
    // A count of valid bytes beyond what arrived.
    EXPECT_FALSE(w.ApplyChunkBytes(target, good, n + 1, true));
    EXPECT_FALSE(w.ApplyChunkBytes(target, good, -1, true));
    EXPECT_EQ(target->AllVoxels(), before);
    // A buffer that says more than the chunk holds: a type beyond the content.
    Chunk probe(IVec3(0));
    // Valid types end at the count itself, so count + 1 is the first unknown one. The encoder
    // needs no world, which lets the test build such a buffer.
    probe.Set(0, Voxel{uint16_t(w.content().voxelTypeCount() + 1), 255, 0});
    std::vector<uint8_t> unknown;
    int m = ChunkCodec::Encode(probe, unknown);
    unknown.resize(size_t(m));
    attempt(unknown);
}

}  // namespace
}  // namespace gh
