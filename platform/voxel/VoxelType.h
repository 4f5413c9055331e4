#pragma once
// One kind of voxel as the content defines it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

struct ItemDef;

enum class RenderType { Opaque, Transparent, Cutout, Water, Cross };

struct VoxelType {
    uint16_t id = 0;  // 1.. in content order; 0 is empty space
    std::string name;
    std::string title;
    RenderType renderType = RenderType::Opaque;
    int opacity = 15;   // 0..15; rays can pass voxels below a given opacity
    bool solid = true;  // bodies and characters collide with it
    const VoxelType* promotesTo = nullptr;
    bool placeFacingPlayer = false;
    bool textureRotation = false;  // the render type turns its texture by the voxel's rotation
    Vec4 tint{1, 1, 1, 1};
    std::string buildSound, breakSound, icon;
    bool collectable = true;
    // Damage that breaks it; 0 means it cannot be damaged (water, bedrock).
    int resistancePoints = 100;
    const ItemDef* dropItem = nullptr;  // dropped instead of the voxel's own item
    const ItemDef* item = nullptr;      // the voxel's own item (kind Voxel)
    std::vector<std::string> biomes;

    bool isWater() const { return renderType == RenderType::Water; }
    bool isVegetation() const { return renderType == RenderType::Cross; }
};

}  // namespace gh
