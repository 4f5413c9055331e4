#pragma once
// Which chunks a voxel world holds and what work they wait for: the initial area, the chunks
// around anchors and the followed object, generation, the queue of chunks whose drawing or
// walkable data is due, regeneration after the generator changed, and unloading far chunks.
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"

namespace gh {

class VoxelWorld;
class ChunkAnchor;

class ChunkStreaming {
public:
    explicit ChunkStreaming(VoxelWorld& world) : world_(world) {}

    // Generates the chunk when it is not loaded yet; null for coordinates out of range. Its work
    // is queued with the priority given (lower goes first).
    Chunk* GetOrCreate(const IVec3& coord, int priority = 0);
    // The chunk's drawing and walkable data are due. A chunk waits in the queue once; queueing
    // it again only raises its priority.
    void Queue(const IVec3& coord, int priority = 0);
    size_t queuedWork() const { return queued_.size(); }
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
    // The next queued chunk; false when none is left.
    bool TakeWork(IVec3& coord);

    struct Work {
        int priority;  // chunks from the anchor: lower is nearer
        uint64_t order;
        IVec3 coord;
        bool operator>(const Work& o) const {
            return priority != o.priority ? priority > o.priority : order > o.order;
        }
    };
    std::priority_queue<Work, std::vector<Work>, std::greater<Work>> work_;
    std::unordered_map<uint64_t, int> queued_;  // chunk key -> priority of its live entry
    uint64_t order_ = 0;
    double lastUnload_ = 0;
    std::vector<ChunkAnchor*> anchors_;
};

}  // namespace gh
