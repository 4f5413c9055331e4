#include "platform/voxel/WalkableJob.h"

namespace gh {

WalkableJob::Cells WalkableJob::Walkable() const {
    uint16_t indices[Chunk::kVolume];
    Chunk::UnpackIndices(words.data(), bits, indices);
    // Layer −1 is the top of the chunk below, layer 16 the bottom of the one above.
    uint8_t flags[18 * 256];
    std::copy(below.begin(), below.end(), flags);
    for (int i = 0; i < Chunk::kVolume; ++i) flags[256 + i] = entryFlags[indices[i]];
    std::copy(above.begin(), above.end(), flags + 17 * 256);
    Cells cells;
    for (int i = 0; i < Chunk::kVolume; ++i) {
        const uint8_t here = flags[i + 256], over = flags[i + 512], under = flags[i];
        cells.walkable[size_t(i)] =
            !(here & kSolid) && !(over & kSolid) && (under & kSolid) && !((here & kWater) && (over & kWater));
        cells.solid[size_t(i)] = (here & kSolid) != 0;
    }
    return cells;
}

}  // namespace gh
