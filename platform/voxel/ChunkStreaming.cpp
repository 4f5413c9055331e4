/*
 * Keeps chunks loaded around the registered anchors and the followed object, and gives them the
 * work they need after arriving. Step drives it: areas are compared with the store, absent chunks
 * go into missing_, and those still wanted are generated here or asked of the worker pool. An
 * arriving chunk passes through Adopt, which stores it and queues it in work_ along with its
 * vertical neighbours; the end of Step works through that queue. requested_ holds the chunks asked
 * of workers, navOut_ counts the walkable jobs handed to them, and epoch_ rises when settled areas
 * may lack chunks again.
 */
#include "platform/voxel/ChunkStreaming.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/engine/Clock.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

ChunkStreaming::ChunkStreaming(VoxelWorld& world) : world_(world) {}

ChunkStreaming::~ChunkStreaming() = default;

Chunk* ChunkStreaming::GetOrCreate(const IVec3& coord, int priority) {
    if (Chunk* c = world_.store_.Find(coord)) return c;
    // Null comes back only for a coordinate that cannot be keyed; any other absent chunk is
    // generated at once on the calling thread.
    if (!ChunkStore::InRange(coord)) return nullptr;
    auto owned = std::make_unique<Chunk>(coord);
    world_.generator_->Generate(*owned, world_.generateDetails);
    ++generationJobs_;
    return Adopt(std::move(owned), priority);
}

Chunk* ChunkStreaming::Adopt(std::unique_ptr<Chunk> owned, int priority) {
    ChunkStore& store = world_.store_;
    // Copied first, because the move below gives the chunk away.
    const IVec3 coord = owned->coord;
    Chunk* chunk = store.Add(std::move(owned));
    Queue(coord, priority);
    // Their top and bottom layers stand on or under the new chunk.
    for (int dy : {-1, 1})
        if (Chunk* n = store.Find(coord + IVec3(0, dy, 0))) {
            n->InvalidateNav();
            Queue(n->coord, priority);
        }
    return chunk;
}

void ChunkStreaming::MatchWorkers() {
    const int wanted = std::max(0, world_.generationWorkers);
    if ((pool_ ? pool_->workers() : 0) == wanted) return;
    pool_.reset();  // chunks still on the old workers are asked for again
    // The lost requests leave no trace in the store, so a new epoch makes anchors go over their
    // areas again even if they have not moved.
    if (!requested_.empty()) ++epoch_;
    requested_.clear();
    // Walkable jobs on the old pool will not report back. Their chunks still carry a job number,
    // which would keep Step from building them, so they are invalidated and queued afresh.
    if (navOut_ > 0)
        world_.store_.ForEach([&](Chunk& c) {
            if (c.navJob == 0) return;
            c.InvalidateNav();
            Queue(c.coord);
        });
    navOut_ = 0;
    if (wanted > 0) pool_ = std::make_unique<GenerationPool>(world_.content_, wanted);
}

void ChunkStreaming::Request(const IVec3& coord, int priority, int layers) {
    if (!ChunkStore::InRange(coord) || !ChunkStore::InRange(coord + IVec3(0, layers - 1, 0))) return;
    // One layer already asked for refuses the whole column, so no chunk is requested twice.
    for (int k = 0; k < layers; ++k)
        if (requested_.contains(ChunkStore::Key(coord + IVec3(0, k, 0)))) return;
    for (int k = 0; k < layers; ++k) requested_.insert(ChunkStore::Key(coord + IVec3(0, k, 0)));
    generationJobs_ += uint64_t(layers);
    const TerrainGenerator& generator = *world_.generator_;
    // Jobs share an immutable copy of the steps, renewed only when the generator's version
    // changes. Jobs already out keep the copy they were given.
    if (!steps_ || stepsVersion_ != generator.version()) {
        steps_ = std::make_shared<const std::vector<TerrainStep>>(generator.steps());
        stepsVersion_ = generator.version();
    }
    pool_->Request(
        GenerationPool::Job{coord, layers, priority, stepsVersion_, steps_, world_.generateDetails});
}

void ChunkStreaming::TakeFromWorkers() {
    if (!pool_) return;
    finished_.clear();
    walkable_.clear();
    pool_->TakeFinished(finished_, walkable_);
    for (GenerationPool::Finished& f : finished_) {
        requested_.erase(ChunkStore::Key(f.job.coord));
        // Made meanwhile on the frame's thread, or from steps that changed since: not wanted.
        if (world_.store_.Find(f.job.coord)) continue;
        if (f.job.version != world_.generator_->version() || f.job.details != world_.generateDetails) {
            ++epoch_;  // still missing: asked for again
            continue;
        }
        Adopt(std::move(f.chunk), f.job.priority);
    }
    finished_.clear();
    // Results count as returned even when discarded below. The min keeps the unsigned counter from
    // wrapping below zero.
    navOut_ -= std::min(navOut_, walkable_.size());
    for (const WalkableJob::Result& r : walkable_) {
        // Unloaded, or changed since the copy was taken (then it waits in the queue again).
        Chunk* c = world_.store_.Find(r.coord);
        // The numbers match only if this is the chunk's latest job; a result from an earlier copy
        // must not overwrite newer state.
        if (!c || c->navJob != r.id) continue;
        c->SetWalkable(r.cells);
        c->navReady = true;
        c->navJob = 0;
    }
}

void ChunkStreaming::BuildNav(Chunk& chunk) {
    if (!pool_) {
        world_.navigation_.BuildNav(chunk);
        return;
    }
    WalkableJob& job = handOut_.emplace_back();
    world_.navigation_.Capture(chunk, job);
    // Chunk and job share a fresh number, by which TakeFromWorkers recognises the result. A navJob
    // of 0 means no job is out, so numbers must not be 0.
    job.id = chunk.navJob = ++lastNavJob_;
    ++navOut_;
}

void ChunkStreaming::Queue(const IVec3& coord, int priority) {
    work_.Push(coord, priority);
}

bool ChunkStreaming::TakeWork(IVec3& coord) {
    int priority = 0;
    return work_.Take(coord, priority);
}

bool ChunkStreaming::Area::Holds(const IVec3& coord) const {
    const IVec3 d = glm::abs(coord - centre);
    return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
}

bool ChunkStreaming::Wanted(const IVec3& coord) const {
    if (hasFollowed_ && followed_.Holds(coord)) return true;
    for (const Held& h : anchors_)
        if (h.loading && h.area.Holds(coord)) return true;
    return false;
}

void ChunkStreaming::AskForMissing(int& budget) {
    IVec3 coord;
    int priority = 0;
    // The limit is tested before Take, since a taken chunk leaves the queue and would be lost if
    // the loop then stopped. With workers the limit is on outstanding requests; without them it is
    // the frame's budget.
    while ((pool_ ? requested_.size() < RequestLimit() : budget > 0) && missing_.Take(coord, priority)) {
        // Made meanwhile, or left behind by every area that asked for it.
        if (world_.store_.Find(coord) || !Wanted(coord)) continue;
        if (pool_) {
            Request(coord, priority);
            continue;
        }
        GetOrCreate(coord, priority);
        --budget;
    }
}

void ChunkStreaming::DropUnwanted() {
    if (!pool_ || !loadAreasChanged_) return;
    dropped_.clear();
    // Only single-chunk jobs are dropped; the columns of the initial area span several layers and
    // may lie outside every load area.
    pool_->Drop([&](const GenerationPool::Job& job) { return job.layers == 1 && !Wanted(job.coord); },
                dropped_);
    // Forgetting the key lets KeepAround ask for the chunk again if an area returns to it.
    for (const IVec3& c : dropped_) requested_.erase(ChunkStore::Key(c));
    generationJobs_ -= std::min<uint64_t>(generationJobs_, dropped_.size());
}

const std::vector<IVec3>& ChunkStreaming::NearestFirst(const IVec3& ext) {
    for (const auto& [extents, offsets] : nearestFirst_)
        if (extents == ext) return offsets;
    std::vector<IVec3> offsets;
    for (int dy = -ext.y; dy <= ext.y; ++dy)
        for (int dz = -ext.z; dz <= ext.z; ++dz)
            for (int dx = -ext.x; dx <= ext.x; ++dx) offsets.emplace_back(dx, dy, dz);
    // Ranks by the largest axis distance, then by squared length: (1,1,1) gives (1,3) and comes
    // before (2,0,0) with (2,4). KeepAround's priorities use the same first measure.
    auto rank = [](const IVec3& d) {
        return std::pair(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}),
                         d.x * d.x + d.y * d.y + d.z * d.z);
    };
    std::stable_sort(offsets.begin(), offsets.end(),
                     [&](const IVec3& a, const IVec3& b) { return rank(a) < rank(b); });
    return nearestFirst_.emplace_back(ext, std::move(offsets)).second;
}

void ChunkStreaming::Redraw(Chunk* chunk, bool includeNeighbours) {
    auto queue = [&](Chunk* c) {
        c->InvalidateNav();
        Queue(c->coord);
    };
    queue(chunk);
    if (includeNeighbours)
        for (IVec3 d : {IVec3(1, 0, 0), IVec3(-1, 0, 0), IVec3(0, 1, 0), IVec3(0, -1, 0), IVec3(0, 0, 1),
                        IVec3(0, 0, -1)})
            if (Chunk* n = world_.store_.Find(chunk->coord + d)) queue(n);
}

void ChunkStreaming::MatchGenerator() {
    // Marks the current version as built, so Step does not regenerate untouched chunks on its
    // account.
    builtVersion_ = world_.generator_->version();
}

void ChunkStreaming::RegisterAnchor(ChunkAnchor* anchor) {
    if (anchor->slot_ >= 0) return;
    anchor->slot_ = int(anchors_.size());
    anchors_.push_back(Held{anchor});
    Look(anchors_.back());
    NoteChanged(anchor);
}

void ChunkStreaming::UnregisterAnchor(ChunkAnchor* anchor) {
    const int slot = anchor->slot_;
    if (slot < 0) return;
    if (anchors_[size_t(slot)].loading) loadAreasChanged_ = true;
    // The last anchor fills the gap and learns its new slot. The removed anchor's slot is cleared
    // only afterwards, because it may itself be the last one and would otherwise get its slot
    // back.
    anchors_[size_t(slot)] = anchors_.back();
    anchors_[size_t(slot)].anchor->slot_ = slot;
    anchors_.pop_back();
    anchor->slot_ = -1;
    // FollowAnchors dereferences the noted anchors and indexes by their slots, so a removed one
    // must not stay in the list.
    if (anchor->noted_) std::erase(changed_, anchor);
    anchor->noted_ = false;
}

void ChunkStreaming::NoteChanged(ChunkAnchor* anchor) {
    if (anchor->slot_ < 0 || anchor->noted_) return;
    anchor->noted_ = true;
    changed_.push_back(anchor);
}

void ChunkStreaming::DetachAnchors() {
    for (Held& h : anchors_) {
        ChunkAnchor* a = h.anchor;
        a->world_ = nullptr;
        a->slot_ = -1;
        a->noted_ = false;
        a->PauseFrameHook(false);  // it looks for the next world
    }
    anchors_.clear();
    changed_.clear();
}

void ChunkStreaming::GenerateInitialArea() {
    const int n = std::max(0, world_.initialAreaChunks);
    const TerrainGenerator& generator = *world_.generator_;
    int top = world_.waterLevel();
    for (int cz = -n; cz <= n; ++cz)
        for (int cx = -n; cx <= n; ++cx)
            for (int z = 0; z < 16; z += 5)
                for (int x = 0; x < 16; x += 5)
                    top = std::max(top, generator.SurfaceHeight(cx * 16 + x, cz * 16 + z));
    // Leaves 12 voxels of headroom: a top of 40 gives 52 >> 4 = 3, so layers 0 to 3 are made, up
    // to voxel 63.
    const int topChunk = (top + 12) >> 4;
    MatchWorkers();
    for (int cz = -n; cz <= n; ++cz)
        for (int cx = -n; cx <= n; ++cx) {
            if (pool_) {
                Request(IVec3(cx, 0, cz), 0, topChunk + 1);  // a column a job
                continue;
            }
            for (int cy = 0; cy <= topChunk; ++cy) GetOrCreate(IVec3(cx, cy, cz));
        }
    // At start-up the frame's own thread generates alongside the workers.
    if (pool_) {
        pool_->HelpUntilDone();
        TakeFromWorkers();
    }
    // The area is ready to stand on when the world says it has initialised.
    IVec3 coord;
    // Runs after all chunks are in, so walkable data is built with the neighbours present. It is
    // built on this thread even when there are workers, as nothing may be left pending here.
    while (TakeWork(coord)) {
        if (Chunk* c = world_.store_.Find(coord)) {
            if (!world_.renderedByDrawer) c->rendered = true;
            if (!c->navReady) world_.navigation_.BuildNav(*c);
        }
    }
}

void ChunkStreaming::KeepAroundAnchor(Held& h) {
    // Skips the pass when area, drawing flag and epoch all equal those of the last one.
    if (h.kept == h.area && h.keptDrawing == h.drawing && h.keptEpoch == epoch_) return;
    // Everything the area lacks is queued or asked for now, and a chunk that arrives queues its
    // own work: a second look finds nothing new.
    KeepAround(h.area.centre, h.area.reach, h.drawing);
    h.kept = h.area;
    h.keptDrawing = h.drawing;
    h.keptEpoch = epoch_;
}

void ChunkStreaming::Look(Held& h) {
    ChunkAnchor& a = *h.anchor;
    const Area area{VoxelWorld::ChunkCoord(world_.ToVoxel(a.transform().position())), a.chunkReach.get()};
    const bool loading = a.loadNearChunks;
    // A move matters only if the anchor loads chunks now or did before; DropUnwanted relies on
    // this flag to skip frames in which no load area changed.
    if ((loading || h.loading) && (loading != h.loading || area != h.area)) loadAreasChanged_ = true;
    h.area = area;
    a.chunk_ = area.centre;
    h.drawing = a.drawChunks;
    h.loading = loading;
    if (!loading) h.keptEpoch = 0;  // what it asked for may be dropped meanwhile
}

void ChunkStreaming::FollowAnchors() {
    // Another pivot puts every anchor in other chunks.
    if (world_.pivot() != lookedPivot_) {
        lookedPivot_ = world_.pivot();
        for (Held& h : anchors_) NoteChanged(h.anchor);
    }
    // In the order they came, as when every anchor was looked at each step.
    std::sort(changed_.begin(), changed_.end(),
              [](const ChunkAnchor* a, const ChunkAnchor* b) { return a->slot_ < b->slot_; });
    // Swapped out so that NoteChanged can add anchors for the next step while this list is being
    // walked.
    looking_.swap(changed_);
    changed_.clear();
    for (ChunkAnchor* a : looking_) {
        a->noted_ = false;
        Held& h = anchors_[size_t(a->slot_)];
        Look(h);
        if (h.loading) KeepAroundAnchor(h);
        // An anchor that may miss some moves is noted again each time, so it is looked at every
        // step.
        if (!a->HearsEveryMove()) NoteChanged(a);
    }
    looking_.clear();
    // Chunks were unloaded or asked-for ones lost: every area may lack some again.
    if (keptEpoch_ == epoch_) return;
    keptEpoch_ = epoch_;
    // Anchors already handled above carry the current epoch and return at once.
    for (Held& h : anchors_)
        if (h.loading) KeepAroundAnchor(h);
}

void ChunkStreaming::FollowObject() {
    SceneObject* f = world_.followedObject.get();
    if (!f || world_.serverMode) {
        // Losing the object removes a load area, so requests made only for it become droppable.
        if (hasFollowed_) loadAreasChanged_ = true;
        hasFollowed_ = false;
        return;
    }
    const Area area{VoxelWorld::ChunkCoord(world_.ToVoxel(f->transform().position())),
                    IVec3(world_.viewChunks, 2, world_.viewChunks)};
    if (!hasFollowed_ || area != followed_) loadAreasChanged_ = true;
    followed_ = area;
    hasFollowed_ = true;
    KeepAround(area.centre, area.reach, true);
}

size_t ChunkStreaming::RequestLimit() const {
    // Three workers allow 192. The same figure bounds the chunks asked for one by one and the
    // walkable jobs out at once.
    return pool_ ? size_t(pool_->workers()) * 64 : 0;
}

void ChunkStreaming::KeepAround(const IVec3& centre, const IVec3& ext, bool render) {
    for (const IVec3& d : NearestFirst(ext)) {
        const IVec3 c = centre + d;
        // Nothing is loaded below layer 0, so the lower part of an area near the ground is
        // skipped.
        if (c.y < 0 || !ChunkStore::InRange(c)) continue;
        const int distance = std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)});
        if (Chunk* existing = world_.store_.Find(c)) {
            // A server leaves chunks undrawn until an anchor asks for them; one whose walkable
            // data is on a worker waits for it.
            const bool drawDue = !existing->rendered && !world_.renderedByDrawer;
            if (render && (drawDue || (!existing->navReady && existing->navJob == 0))) Queue(c, distance);
            continue;
        }
        // Chunks already with the workers are left out; asking again would only be refused by
        // Request.
        if (!requested_.contains(ChunkStore::Key(c))) missing_.Push(c, distance);
    }
}

bool ChunkStreaming::WorkAllowed(const Chunk& c) const {
    if (!world_.serverMode) return true;
    const int area = world_.initialAreaChunks;
    // The initial area is a square of columns around the origin, so height does not count.
    if (std::abs(c.coord.x) <= area && std::abs(c.coord.z) <= area) return true;
    for (const Held& h : anchors_)
        if (h.drawing && h.area.Holds(c.coord)) return true;
    return false;
}

void ChunkStreaming::RegenerateUntouched() {
    // Recorded first, so the next Step sees no difference. Modified chunks keep their contents,
    // and worker results from the old version are turned away in TakeFromWorkers.
    builtVersion_ = world_.generator_->version();
    builtDetails_ = world_.generateDetails;
    world_.store_.ForEach([&](Chunk& c) {
        if (c.modified) return;
        world_.generator_->Generate(c, world_.generateDetails);
        c.InvalidateNav();
        Queue(c.coord);
    });
}

void ChunkStreaming::UnloadFar() {
    std::vector<IVec3> keep;
    for (const Held& h : anchors_) keep.push_back(h.area.centre);
    if (SceneObject* f = world_.followedObject.get())
        keep.push_back(VoxelWorld::ChunkCoord(world_.ToVoxel(f->transform().position())));
    // With nothing to measure from, every unmodified chunk outside the initial area would count as
    // far.
    if (keep.empty()) return;
    const int area = world_.initialAreaChunks, reach = world_.unloadChunks;
    const size_t before = world_.store_.size();
    world_.store_.EraseIf([&](const Chunk& c) {
        bool near = c.modified || (std::abs(c.coord.x) <= area && std::abs(c.coord.z) <= area);
        // Only x and z count: with a reach of 8 and a centre at x = 10, a chunk at x = 18 stays
        // and one at x = 19 goes, whatever its height.
        for (size_t k = 0; k < keep.size() && !near; ++k)
            near = std::abs(c.coord.x - keep[k].x) <= reach && std::abs(c.coord.z - keep[k].z) <= reach;
        return !near;
    });
    if (world_.store_.size() != before) ++epoch_;
}

// The order matters: regenerating first lets stale worker results be recognised, arrivals are
// stored before areas are checked for gaps, and the areas are updated before unwanted requests are
// dropped.
void ChunkStreaming::Step() {
    TerrainGenerator& generator = *world_.generator_;
    if (generator.version() != builtVersion_ || world_.generateDetails != builtDetails_)
        RegenerateUntouched();
    MatchWorkers();
    TakeFromWorkers();
    const int perFrame = std::max(1, world_.chunksPerFrame);
    FollowAnchors();
    FollowObject();
    DropUnwanted();
    // Cleared only after DropUnwanted has read it; changes made by anchors unregistering between
    // steps stay noted until then.
    loadAreasChanged_ = false;
    int budget = perFrame;
    AskForMissing(budget);
    // Drawing (on a headless process: nothing to draw) and walkable data, nearest first: a few
    // chunks a frame at least, more while the frame's time share lasts.
    // Workers hold a frame's worth of jobs at most, so a chunk queued later but nearer is not
    // stuck behind a long line of farther ones.
    const size_t mostOut = pool_ ? RequestLimit() : SIZE_MAX;
    const auto start = std::chrono::steady_clock::now();
    const auto share = std::chrono::duration<double, std::milli>(world_.workMillisecondsPerFrame);
    IVec3 coord;
    // With chunksPerFrame at 4, at least 8 entries are tried if available and the workers have
    // room, however long they take. TakeWork stands last so that no entry is removed and then left
    // undone.
    for (int done = 0;
         navOut_ < mostOut && (done < perFrame * 2 || std::chrono::steady_clock::now() - start < share) &&
         TakeWork(coord);
         ++done) {
        Chunk* c = world_.store_.Find(coord);
        // Refused work is not put back. An undrawn chunk is queued again by KeepAround when a
        // drawing area that covers it is gone over.
        if (!c || !WorkAllowed(*c)) continue;
        if (!world_.renderedByDrawer) c->rendered = true;
        if (!c->navReady && c->navJob == 0) BuildNav(*c);
    }
    if (pool_) pool_->RequestWalkable(handOut_);
    double now = world_.runtime().clock().time();
    // At most one sweep per second of clock time, as it visits every loaded chunk.
    if (world_.unloadDistantChunks && now - lastUnload_ >= 1.0) {
        lastUnload_ = now;
        UnloadFar();
    }
}

}  // namespace gh
