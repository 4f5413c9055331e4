#pragma once
// Which chunks a voxel world holds and what work they wait for: the initial area, the chunks
// around anchors and the followed object, generation, the queue of chunks whose drawing or
// walkable data is due, regeneration after the generator changed, and unloading far chunks.
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"
#include "platform/voxel/GenerationPool.h"

namespace gh {

class VoxelWorld;
class ChunkAnchor;

class ChunkStreaming {
public:
    explicit ChunkStreaming(VoxelWorld& world);
    ~ChunkStreaming();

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
    // Takes a generated chunk in: stored, its work queued, its neighbours above and below due.
    Chunk* Adopt(std::unique_ptr<Chunk> chunk, int priority);
    // Workers as the world's setting asks; none means generating on the frame's thread.
    void MatchWorkers();
    void Request(const IVec3& coord, int priority, int layers = 1);
    // Chunks and walkable cells the workers finished.
    void TakeFromWorkers();
    // Its walkable data now, on this thread, or on a worker when there are workers (handed out
    // at the end of the frame's work).
    void BuildNav(Chunk& chunk);
    // What an area lacked: nothing, work on chunks it has (now queued), or chunks.
    enum class Lack { Nothing, Work, Chunks };
    // Loads and queues what the area around centre lacks.
    Lack KeepAround(const IVec3& centre, const IVec3& extents, int& budget, bool render);
    // The same for an anchor, skipped while the anchor stays in a chunk whose area lacked no
    // chunk and none has been unloaded since.
    void KeepAroundAnchor(ChunkAnchor& anchor, int& budget);
    // Jobs of each kind the workers hold at most.
    size_t RequestLimit() const;
    // On a server: whether the chunk lies in the initial area or a drawing anchor's area.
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
    // Rises whenever chunks are unloaded: a queued chunk is worked on anyway, so only unloading
    // can leave a settled anchor's area lacking.
    uint64_t epoch_ = 1;
    struct Area {
        IVec3 centre, reach;
    };
    std::vector<Area> drawingAreas_;  // of live drawing anchors, taken once a frame
    double lastUnload_ = 0;
    std::vector<ChunkAnchor*> anchors_;
    std::unique_ptr<GenerationPool> pool_;
    std::unordered_set<uint64_t> requested_;                 // chunk keys on the workers
    std::shared_ptr<const std::vector<TerrainStep>> steps_;  // what jobs generate with
    uint64_t stepsVersion_ = 0;
    uint64_t lastNavJob_ = 0;
    size_t navOut_ = 0;  // walkable jobs on the workers
    std::vector<GenerationPool::Finished> finished_;
    std::vector<WalkableJob::Result> walkable_;
    std::vector<WalkableJob> handOut_;  // walkable jobs of this frame, for the workers at its end
};

}  // namespace gh
