#pragma once
// The look of every voxel type without art files: its tint from the content, or else a colour
// read from its name (grass is green, sand is pale yellow, "Red..." is red), and a 16 × 16 tile with a small
// pattern of its kind (speckles, bricks, planks, leaves with holes, blades of grass). Tiles are
// stacked one per voxel type id, layer 0 left empty, ready for a texture array.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class Content;
struct VoxelType;

class VoxelPalette {
public:
    static constexpr int kTileSize = 16;

    // RGB in 0..1 for a type name.
    static Vec3 BaseColour(std::string_view name);
    // A type's own colour: its tint, else its name's.
    static Vec3 ColourOf(const VoxelType& type);
    // One RGBA tile per type id (index 0 transparent): layers × 16 × 16 × 4 bytes.
    static std::vector<uint8_t> BuildTiles(const Content& content, int& layers);
    static void DrawTile(const VoxelType& type, uint8_t* rgba);
};

}  // namespace gh
