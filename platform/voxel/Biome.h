#pragma once
// A region of the island with its own ground voxels, trees and plants.
#include <string>
#include <vector>

namespace gh {

struct VoxelType;

struct Biome {
    struct Ground {
        const VoxelType* voxel = nullptr;
        float weight = 1;
    };
    struct Plant {
        const VoxelType* voxel = nullptr;
        float density = 0;  // chance per column
    };
    enum class TreeShape { Round, Palm, Cone, Column };

    int index = 0;
    std::string name;
    std::vector<Ground> top;  // the surface voxel, picked per column by weight
    const VoxelType* dirt = nullptr;
    int dirtDepth = 3;
    // Trees: one candidate per treeCell × treeCell columns.
    float treeDensity = 0;
    const VoxelType* treeWood = nullptr;
    const VoxelType* treeLeaves = nullptr;
    int treeMinHeight = 4, treeMaxHeight = 6;
    TreeShape treeShape = TreeShape::Round;
    std::vector<Plant> plants;
};

}  // namespace gh
