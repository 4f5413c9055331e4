#pragma once
// Which chunks a voxel world holds and what work they wait for: the initial area, the chunks
// around anchors and the followed object, generation nearest first, the queue of chunks whose
// drawing or walkable data is due, regeneration after the generator changed, and unloading far
// chunks.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"
#include "platform/voxel/ChunkQueue.h"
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
    size_t queuedWork() const { return work_.size(); }
    // Chunks generated on the frame's thread or on the workers so far, and those the workers
    // hold now.
    uint64_t generationJobs() const { return generationJobs_; }
    void Redraw(Chunk* chunk, bool includeNeighbours);
    void GenerateInitialArea();
    // One frame of streaming work.
    void Step();
    // Chunks made from now on match the generator as it is.
    void MatchGenerator();

    void RegisterAnchor(ChunkAnchor* anchor);
    void UnregisterAnchor(ChunkAnchor* anchor);
    // The anchor moved or its settings changed: the next step looks at it again.
    void NoteChanged(ChunkAnchor* anchor);
    void DetachAnchors();

private:
    // Takes a generated chunk in: stored, its work queued, its neighbours above and below due.
    Chunk* Adopt(std::unique_ptr<Chunk> chunk, int priority);
    // Workers as the world's setting asks; none means generating on the frame's thread.
    void MatchWorkers();
    void Request(const IVec3& coord, int priority, int layers = 1);
    // Missing chunks that an area still wants, nearest first: to the workers while they have
    // room, else made on this thread while the budget lasts. The others are dropped.
    void AskForMissing(int& budget);
    // Takes back the workers' queued jobs for chunks no area wants any more.
    void DropUnwanted();
    // Whether the chunk lies in the area of a live anchor that loads chunks (or, on a client,
    // around the followed object).
    bool Wanted(const IVec3& coord) const;
    // Chunks and walkable cells the workers finished.
    void TakeFromWorkers();
    // Its walkable data now, on this thread, or on a worker when there are workers (handed out
    // at the end of the frame's work).
    void BuildNav(Chunk& chunk);
    // Queues what the area around centre lacks: missing chunks for generation, and with render
    // the drawing and walkable data of chunks it has.
    void KeepAround(const IVec3& centre, const IVec3& extents, bool render);
    struct Held;
    // The same for an anchor, skipped while the anchor stays where it was last looked at and
    // nothing it asked for has been lost since.
    void KeepAroundAnchor(Held& held);
    // Reads the anchor's area and settings again.
    void Look(Held& held);
    // Looks again at the anchors that changed, and keeps the areas of those that load chunks.
    void FollowAnchors();
    // The followed object's area on a client.
    void FollowObject();
    // Offsets within the extents, nearest first: by the largest of the three distances, then
    // by the straight one.
    const std::vector<IVec3>& NearestFirst(const IVec3& extents);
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

    ChunkQueue work_;     // drawing and walkable data due; priority: distance to the anchor
    ChunkQueue missing_;  // chunks to generate, not yet asked of the workers
    // Rises whenever chunks are unloaded or asked-for chunks are lost: queued work is done and
    // asked-for chunks arrive, so only that can leave a settled anchor's area lacking.
    uint64_t epoch_ = 1;
    struct Area {
        IVec3 centre, reach;
        bool operator==(const Area&) const = default;
        bool Holds(const IVec3& coord) const;
    };
    // A live anchor as last looked at. It is read again only once it moved or its settings
    // changed, or every step while it hangs under a parent (whose moves it does not hear of).
    struct Held {
        ChunkAnchor* anchor;
        Area area{};
        bool drawing = false, loading = false;
        // Where the area was last kept, and the epoch then (0: not kept yet).
        Area kept{};
        bool keptDrawing = false;
        uint64_t keptEpoch = 0;
    };
    std::vector<Held> anchors_;  // live ones only: they register as they come and go
    std::vector<ChunkAnchor*> changed_, looking_;
    Vec3 lookedPivot_{0, 0, 0};  // the world's pivot when the anchors were looked at
    uint64_t keptEpoch_ = 0;     // the epoch every anchor's area was last kept in
    Area followed_{};
    bool hasFollowed_ = false;
    bool loadAreasChanged_ = false;  // since the last step: then workers' jobs may be unwanted
    std::vector<std::pair<IVec3, std::vector<IVec3>>> nearestFirst_;  // by extents
    uint64_t generationJobs_ = 0;
    double lastUnload_ = 0;
    std::unique_ptr<GenerationPool> pool_;
    std::unordered_set<uint64_t> requested_;                 // chunk keys on the workers
    std::shared_ptr<const std::vector<TerrainStep>> steps_;  // what jobs generate with
    uint64_t stepsVersion_ = 0;
    uint64_t lastNavJob_ = 0;
    size_t navOut_ = 0;  // walkable jobs on the workers
    std::vector<GenerationPool::Finished> finished_;
    std::vector<IVec3> dropped_;
    std::vector<WalkableJob::Result> walkable_;
    std::vector<WalkableJob> handOut_;  // walkable jobs of this frame, for the workers at its end
};

}  // namespace gh
