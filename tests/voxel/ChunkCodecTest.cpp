// The raw format's bytes for chunks of every shape the coder treats differently. Other peers
// and saved worlds hold these bytes, so a faster encoder must write exactly the same ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/voxel/ChunkCodec.h"

namespace gh {
namespace {

// Fills chunks with fixed shapes, encodes each one and compares the length and a digest of the
// bytes with recorded values, then decodes them and compares voxels, damage and tints with the
// source chunk. The fills must stay deterministic: a changed seed, loop order or number of random
// draws gives other voxels and so another digest. The round trip alone would accept a changed
// format; the recorded values do not.
constexpr Voxel kAir{};
Voxel Full(int type) {
    return Voxel{uint16_t(type), 255, 0};
}

// Ground with a rolling surface, a pond, grass tufts and a trunk with leaves: a building island's
// surface chunk, with a few turned, part-filled and damaged or tinted voxels.
void Surface(Chunk& c) {
    std::mt19937 rng(3);
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                // The remainder of 0 to 6 is divided by 3 last, so the surface lies at 6, 7 or 8.
                // At x 4, z 5 it is 37 % 7 / 3 = 0, giving 6 and a trunk from y 7 to 11.
                const int ground = 6 + (x * 3 + z * 5) % 7 / 3;
                Voxel v = kAir;
                if (y < ground - 3)
                    v = Full(4);
                else if (y < ground)
                    v = Full(3);
                else if (y == ground)
                    v = x > 10 && z > 10 ? Voxel{9, 128, 0} : Full(2);
                else if (y == ground + 1 && rng() % 9 == 0)
                    v = Full(20 + int(rng() % 3));
                if (x == 4 && z == 5 && y > ground && y < ground + 6) v = Voxel{7, 255, uint8_t(y % 4)};
                // Only empty voxels become leaves, so the trunk set just above keeps its place
                // inside the crown.
                if (y >= ground + 5 && y < ground + 8 && std::abs(x - 4) + std::abs(z - 5) < 3 && v.empty())
                    v = Full(8);
                c.Set(Chunk::Index(x, y, z), v);
            }
    // Set after the voxels are complete: one damaged voxel in the ground and one in the trunk,
    // with a tint deeper down.
    c.SetDamage(Chunk::Index(2, 3, 2), 40);
    c.SetDamage(Chunk::Index(4, 8, 5), 7);
    c.SetTint(Chunk::Index(1, 1, 1), 0x336699);
}

void Noise(Chunk& c, int states, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < Chunk::kVolume; ++i) {
        // The count includes air, so 3 states mean air and two kinds of voxel. Everything else
        // follows from k: 5 gives type 5, 253 and 1, so equal types are equal voxels.
        const int k = int(rng() % uint32_t(states));
        c.Set(i, k == 0 ? kAir : Voxel{uint16_t(k), uint8_t(255 - k % 3), uint8_t(k % 4)});
    }
}

// Stripes and a checkerboard: guesses that hit the second and third neighbour.
void Patterns(Chunk& c) {
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const int k = y < 6 ? (x + z) % 2 + 1 : y < 11 ? (x / 3 + y) % 3 + 1 : (x + y + z) % 4;
                c.Set(Chunk::Index(x, y, z), k == 0 ? kAir : Full(k));
            }
}

// Palette entries no voxel uses any more: overwritten after the palette grew.
void Leftovers(Chunk& c) {
    // The last index is 39 * 97 = 3783, still inside the chunk, and the 40 types 30 to 69 are each
    // used once before the next loop overwrites them all.
    for (int i = 0; i < 40; ++i) c.Set(i * 97, Full(30 + i));
    for (int i = 0; i < 40; ++i) c.Set(i * 97, i % 2 ? kAir : Full(5));
    for (int i = 0; i < 512; ++i) c.Set(i, Full(1));
}

uint64_t Fnv(const std::vector<uint8_t>& bytes, int n) {
    uint64_t h = 1469598103934665603ull;
    // Only the first n bytes count, so anything the reused buffer holds after the encoded chunk
    // cannot change the digest. The recorded digests depend on this start value and on the xor
    // coming before the multiplication.
    for (int i = 0; i < n; ++i) h = (h ^ bytes[size_t(i)]) * 1099511628211ull;
    return h;
}

struct Case {
    const char* name;
    std::function<void(Chunk&)> fill;
    int length;
    uint64_t digest;
};

TEST(ChunkCodec, EveryKindOfChunkEncodesToTheSameBytesAndBack) {
    const Case cases[] = {
        {"air", [](Chunk&) {}, 11, 0x29778288dbb8df34ull},
        {"one solid state",
         [](Chunk& c) {
             for (int i = 0; i < Chunk::kVolume; ++i) c.Set(i, Full(4));
         },
         11, 0xbc914c07a6b25886ull},
        {"one voxel", [](Chunk& c) { c.Set(Chunk::Index(15, 15, 15), Full(2)); }, 31, 0x67e1f913c9c2631eull},
        {"surface", Surface, 328, 0x124dbd48b65af9ccull},
        {"patterns", Patterns, 474, 0xe18fc7bbd27147d8ull},
        {"leftover palette", Leftovers, 61, 0xd8577d628f20fdacull},
        {"noise of 3", [](Chunk& c) { Noise(c, 3, 1); }, 1042, 0x900bce23247b9274ull},
        {"noise of 40", [](Chunk& c) { Noise(c, 40, 2); }, 3013, 0xeedafddac676305aull},
        {"many states, mostly air",
         [](Chunk& c) {
             // Every seventh voxel gets a type of its own: 586 types, from 1 to 586, with air
             // between them.
             for (int i = 0; i < Chunk::kVolume; i += 7) c.Set(i, Full(1 + i / 7));
         },
         1368, 0x0bd639f734f27aa8ull},
        {"every voxel its own",
         [](Chunk& c) {
             // The type differs for each voxel, so no two are equal. The second value runs from 1
             // to 255 and never reaches 0.
             for (int i = 0; i < Chunk::kVolume; ++i)
                 c.Set(i, Voxel{uint16_t(1 + i), uint8_t(1 + i % 255), 0});
         },
         15636, 0x39d0dcf05de3e0f4ull},
    };
    std::vector<uint8_t> bytes;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chunk c(IVec3(0));
        k.fill(c);
        const int n = ChunkCodec::Encode(c, bytes);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, ChunkCodec::kMaxEncodedSize);
        EXPECT_EQ(n, k.length);
        EXPECT_EQ(Fnv(bytes, n), k.digest) << std::hex << Fnv(bytes, n);
        auto decoded = std::make_unique<ChunkCodec::Decoded>();
        std::string error;
        ASSERT_TRUE(ChunkCodec::Decode(bytes.data(), n, 5000, *decoded, error)) << error;
        EXPECT_EQ(decoded->voxels, c.AllVoxels());
        EXPECT_EQ(decoded->damage, c.damage());
        // Only the surface case sets damage and tints; for the others this checks that decoding
        // adds none.
        EXPECT_EQ(decoded->tints, c.tints());
    }
}

}  // namespace
}  // namespace gh
