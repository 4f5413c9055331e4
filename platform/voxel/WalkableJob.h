#pragma once
// What working out one chunk's walkable cells needs, taken on the frame's thread in a moment so
// the work itself can run on any thread: the solid and water flags of each palette entry, a copy
// of the packed indices, and the flags of the layer under and the layer over the chunk.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"

namespace gh {

struct WalkableJob {
    static constexpr uint8_t kSolid = 1, kWater = 2;
    using Cells = Chunk::NavCells;
    struct Result {
        IVec3 coord{0};
        uint64_t id = 0;
        Cells cells;
    };

    IVec3 coord{0};
    uint64_t id = 0;  // the chunk's navJob while the result is out
    std::vector<uint8_t> entryFlags;
    std::vector<uint64_t> words;
    uint32_t bits = 0;
    std::array<uint8_t, 256> below{}, above{};  // a missing neighbour is empty

    // A cell is walkable when it and the one over it are free, the one under it solid, and it
    // is not in water deeper than one voxel. The solid voxels come with them.
    Cells Walkable() const;
};

}  // namespace gh
