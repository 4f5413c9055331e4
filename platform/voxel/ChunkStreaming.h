#pragma once
// Which chunks a voxel world holds and what work they wait for: the initial area, the chunks
// around anchors and the followed object, generation, the queue of chunks whose drawing or
// walkable data is due, regeneration after the generator changed, and unloading far chunks.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"

namespace gh {

class VoxelWorld;
class ChunkAnchor;

class ChunkStreaming {
public:
    explicit ChunkStreaming(VoxelWorld& world) : world_(world) {}

    // Generates the chunk when it is not loaded yet; null for coordinates out of range.
    Chunk* GetOrCreate(const IVec3& coord);
    // The chunk's drawing and walkable data are due.
    void Queue(const IVec3& coord);
    void Redraw(Chunk* chunk, bool includeNeighbours);
    void GenerateInitialArea();
    // One frame of streaming work.
    void Step();
    // Chunks made from now on match the generator as it is.
    void MatchGenerator();

    void RegisterAnchor(ChunkAnchor* anchor);
    void UnregisterAnchor(ChunkAnchor* anchor);
    void DetachAnchors();

private:
    void KeepAround(const IVec3& centre, const IVec3& extents, int& budget, bool render);
    bool WorkAllowed(const Chunk& chunk) const;
    void RegenerateUntouched();
    void UnloadFar();

    VoxelWorld& world_;
    uint64_t builtVersion_ = 0;
    bool builtDetails_ = true;
    std::deque<IVec3> pending_;  // chunks whose drawing or walkable data is due
    double lastUnload_ = 0;
    std::vector<ChunkAnchor*> anchors_;
};

}  // namespace gh
