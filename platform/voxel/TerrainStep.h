#pragma once
// One operation of the terrain generator on the height of a column.
#include <cstdint>

namespace gh {

enum class TerrainOperation {
    Constant,     // height += param
    Noise,        // height += param × fractal noise(param2 × position), octaves, seed
    Mountains,    // height += param × ridged noise(param2 × position) where it rises, on land only
    IslandShape,  // height += (param − distance from the origin) × param2: radius and slope
};

struct TerrainStep {
    TerrainOperation operation = TerrainOperation::Constant;
    float param = 0;
    float param2 = 0;
    int octaves = 1;
    uint32_t seed = 0;
    bool operator==(const TerrainStep&) const = default;
};

}  // namespace gh
