// A chunk keeps its voxels compact and gives back exactly what was put in, however many states
// it holds and however often they change.
#include <gtest/gtest.h>

#include <random>

#include "platform/voxel/Chunk.h"

namespace gh {
namespace {

Voxel State(int k) {
    return k == 0 ? Voxel{} : Voxel{uint16_t(k), uint8_t(255 - k % 200), uint8_t(k % 4)};
}

TEST(Chunk, VoxelsReadBackAsWrittenAtEveryPaletteSize) {
    for (int states : {1, 2, 3, 5, 16, 17, 256, 257, 4096}) {
        SCOPED_TRACE(states);
        Chunk c(IVec3(0));
        Chunk::Voxels expected;
        std::mt19937 rng{uint32_t(states)};
        for (int i = 0; i < Chunk::kVolume; ++i) {
            expected[size_t(i)] = State(states == 4096 ? i : int(rng() % uint32_t(states)));
            c.Set(i, expected[size_t(i)]);
        }
        EXPECT_EQ(c.AllVoxels(), expected);
        // Rewritten by hand with only two states left: the unused ones are shed on growth.
        for (int i = 0; i < Chunk::kVolume; ++i) {
            expected[size_t(i)] = State(i % 2);
            c.Set(i, expected[size_t(i)]);
        }
        c.Set(7, State(9000));
        expected[7] = State(9000);
        EXPECT_EQ(c.AllVoxels(), expected);
        for (int i : {0, 7, 255, 4095}) EXPECT_EQ(c.Get(i), expected[size_t(i)]);
        Chunk copy(IVec3(1));
        copy.SetVoxels(expected);
        EXPECT_EQ(copy.AllVoxels(), expected);
        EXPECT_LE(copy.HeapBytes(), Chunk::kVolume * 2 / 8 + 64);  // three states: 2-bit indices
    }
}

TEST(Chunk, OneStateTakesAlmostNothingAndWalkableDataOnlyWhenThereIsSome) {
    Chunk air(IVec3(0));
    EXPECT_TRUE(air.uniform());
    Chunk::Voxels stone;
    stone.fill(Voxel{3, 255, 0});
    Chunk rock(IVec3(0, -1, 0));
    rock.SetVoxels(stone);
    EXPECT_TRUE(rock.uniform());
    EXPECT_EQ(rock.Get(1234), (Voxel{3, 255, 0}));
    EXPECT_LT(rock.HeapBytes(), 64u);
    Chunk::NavCells cells;
    cells.solid.set();
    rock.SetWalkable(cells);
    EXPECT_LT(rock.HeapBytes(), 64u);
    cells.walkable[300] = true;
    rock.SetWalkable(cells);
    EXPECT_TRUE(rock.IsWalkableCell(300));
    EXPECT_FALSE(rock.IsWalkableCell(301));
}

}  // namespace
}  // namespace gh
