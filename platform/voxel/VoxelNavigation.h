#pragma once
// Walkable data of the voxel world: which cells a creature can stand in, built per chunk, and
// paths over them (voxel positions; a cell is the voxel a creature's feet stand in).
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"
#include "platform/voxel/PathSearch.h"
#include "platform/voxel/WalkableJob.h"

namespace gh {

class VoxelWorld;

class VoxelNavigation {
public:
    explicit VoxelNavigation(VoxelWorld& world) : world_(world) {}

    void BuildNav(Chunk& chunk) const;
    // What building the chunk's walkable data reads, for a worker to build it from.
    void Capture(const Chunk& chunk, WalkableJob& job) const;
    bool IsWalkable(const IVec3& cell) const;
    bool IsNavReady(const Vec3& pos) const;
    bool FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& path, int maxNodes) const;
    // The same search in steps: false without a start or a goal cell; each step expands at most
    // `budget` cells and returns how many it did.
    bool BeginPath(PathSearch& search, const Vec3& from, const Vec3& to, int maxNodes) const;
    int ContinuePath(PathSearch& search, int budget) const;
    bool FindStandingCell(const Vec3& pos, IVec3& cell) const;

private:
    class Steps;

    // Looks at the cells around the search's goal within `budget`; returns how many it read.
    int ProbeGoal(PathSearch& search, Steps& steps, int budget) const;
    bool WalkableFromVoxels(const IVec3& cell) const;
    // Solid and water flags of a voxel, and of one layer of a chunk.
    uint8_t Flags(const Voxel& v) const;
    void LayerFlags(const Chunk& chunk, int layer, std::array<uint8_t, 256>& out) const;

    VoxelWorld& world_;
};

}  // namespace gh
