#pragma once
// Island terrain from an ordered list of height steps, seeded noise, biomes and detail
// generators (trees, plants). The same settings and steps give the same voxels on every peer.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/voxel/Chunk.h"
#include "platform/voxel/Content.h"

namespace gh {

class TerrainGenerator {
public:
    explicit TerrainGenerator(std::shared_ptr<const Content> content);

    const std::vector<TerrainStep>& steps() const { return steps_; }
    // Stores a step back; a changed step changes the terrain of every chunk generated later.
    void SetStep(size_t index, const TerrainStep& step);
    void SetSteps(std::vector<TerrainStep> steps);
    // Grows with every change of the steps, so chunks know what they were made from.
    uint64_t version() const { return version_; }

    int waterLevel() const { return settings_.waterLevel; }
    uint32_t seed() const { return settings_.seed; }
    // Another seed: the terrain of every chunk generated later changes, as with a changed step.
    void SetSeed(uint32_t seed);

    // Height of the ground in a column: voxels below it are solid. Trees and edits not counted.
    int SurfaceHeight(int x, int z) const;
    const Biome* BiomeAt(int x, int z) const;

    // Fills the chunk's voxels; details are trees and plants.
    void Generate(Chunk& chunk, bool details);

private:
    struct Column {
        int16_t height[256];
        uint8_t biome[256];
    };
    float RawHeight(float x, float z) const;
    const Biome* BiomeFor(int x, int z, int height) const;
    const Column& ColumnAt(int cx, int cz);
    void PlaceTrees(const IVec3& coord, Chunk::Voxels& voxels) const;
    void PlaceTree(const IVec3& coord, Chunk::Voxels& voxels, const Biome& biome, int bx, int by, int bz,
                   uint32_t h) const;

    std::shared_ptr<const Content> content_;
    TerrainSettings settings_;
    std::vector<TerrainStep> steps_;
    uint64_t version_ = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Column>> columns_;
};

}  // namespace gh
