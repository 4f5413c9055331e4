#pragma once
// Turns one chunk, with a one-voxel border from its neighbours, into triangles: faces only where
// a voxel meets one that does not hide it, crossed quads for vegetation, water at its fill
// height in a translucent part of its own, texture rotation and per-corner ambient occlusion.
// Pure and thread-safe: worker threads run it on copies taken on the main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/voxel/Chunk.h"
#include "platform/voxel/VoxelType.h"

namespace gh {

class Content;

// How the mesher sees a voxel type.
struct VoxelLook {
    RenderType renderType = RenderType::Opaque;
    bool rotates = false;  // turns its texture by the voxel's rotation
};

// A chunk's voxels with its neighbours' border layer: 18 × 18 × 18, index as in Chunk but padded.
struct ChunkBlock {
    static constexpr int kSide = Chunk::kSize + 2;
    // Stands for a voxel of an absent neighbour below or beside: hides the faces against it, so
    // the edge of the loaded world shows no walls.
    static constexpr uint16_t kUnknownSolid = 0xFFFF;

    static constexpr int Index(int x, int y, int z) {
        return (x + 1) + kSide * (z + 1) + kSide * kSide * (y + 1);
    }
    const Voxel& at(int x, int y, int z) const { return voxels[Index(x, y, z)]; }

    std::array<Voxel, kSide * kSide * kSide> voxels{};
    std::vector<std::pair<uint16_t, uint32_t>> tints;  // of the chunk itself, by Chunk index, sorted
};

// 28 bytes: chunk-local position, texture coordinates, texture layer, face (0..5: +x −x +y −y +z −z;
// 6 for vegetation), occlusion and tint.
struct MeshVertex {
    float x, y, z;
    float u, v;
    uint16_t layer;
    uint8_t face;
    uint8_t occlusion;  // 255 open, lower where neighbours close the corner in
    uint8_t r, g, b, a;
};

struct MeshPart {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    bool empty() const { return indices.empty(); }
    void Clear() {
        vertices.clear();
        indices.clear();
    }
};

struct ChunkMesh {
    MeshPart solid;        // opaque, cut-out and vegetation
    MeshPart translucent;  // water and other see-through voxels, drawn after the solid part
};

class ChunkMesher {
public:
    // Looks by voxel type id (index 0 is empty space).
    explicit ChunkMesher(std::vector<VoxelLook> looks);
    static std::vector<VoxelLook> LooksOf(const Content& content);

    void Build(const ChunkBlock& block, ChunkMesh& out) const;

private:
    // Whether a voxel of look `self` shows its face towards `other`.
    bool ShowsFace(const Voxel& self, const Voxel& other) const;
    bool Closes(const Voxel& v) const;  // blocks light at a corner
    const VoxelLook* LookOf(const Voxel& v) const;
    // `closes` holds Closes() for every voxel of the block.
    void AddCube(const ChunkBlock& block, const uint8_t* closes, int x, int y, int z, const Voxel& v,
                 uint32_t tint, MeshPart& part) const;
    void AddCross(int x, int y, int z, const Voxel& v, uint32_t tint, MeshPart& part) const;

    std::vector<VoxelLook> looks_;
    std::vector<uint8_t> closesByType_;  // Closes() for every possible type id
};

}  // namespace gh
