#include "platform/voxel/VoxelNavigation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/voxel/VoxelWorld.h"

namespace gh {

bool VoxelNavigation::WalkableFromVoxels(const IVec3& cell) const {
    Voxel here = world_.queries_.GetVoxel(Vec3(cell) + Vec3(0.5f));
    Voxel above = world_.queries_.GetVoxel(Vec3(cell) + Vec3(0.5f, 1.5f, 0.5f));
    Voxel below = world_.queries_.GetVoxel(Vec3(cell) + Vec3(0.5f, -0.5f, 0.5f));
    if (world_.queries_.IsSolidVoxel(here) || world_.queries_.IsSolidVoxel(above) ||
        !world_.queries_.IsSolidVoxel(below))
        return false;
    auto water = [&](const Voxel& v) { return !v.empty() && world_.TypeOf(v)->isWater(); };
    return !(water(here) && water(above));  // no deeper than one voxel of water
}

uint8_t VoxelNavigation::Flags(const Voxel& v) const {
    if (v.empty()) return 0;
    const VoxelType* t = world_.TypeOf(v);
    return uint8_t((t && t->solid ? WalkableJob::kSolid : 0) | (t && t->isWater() ? WalkableJob::kWater : 0));
}

void VoxelNavigation::LayerFlags(const Chunk& chunk, int layer, std::array<uint8_t, 256>& out) const {
    // Per palette entry once, then per voxel by its index.
    const std::vector<Voxel>& palette = chunk.palette();
    std::vector<uint8_t> byEntry(palette.size());
    for (size_t k = 0; k < palette.size(); ++k) byEntry[k] = Flags(palette[k]);
    uint16_t indices[256];
    Chunk::UnpackIndices(chunk.packedIndices().data(), chunk.indexBits(), indices, layer, 1);
    for (int i = 0; i < 256; ++i) out[size_t(i)] = byEntry[indices[i]];
}

void VoxelNavigation::Capture(const Chunk& chunk, WalkableJob& job) const {
    job.coord = chunk.coord;
    const std::vector<Voxel>& palette = chunk.palette();
    job.entryFlags.resize(palette.size());
    for (size_t k = 0; k < palette.size(); ++k) job.entryFlags[k] = Flags(palette[k]);
    job.words = chunk.packedIndices();
    job.bits = chunk.indexBits();
    job.below.fill(0);
    job.above.fill(0);
    if (const Chunk* down = world_.store_.Find(chunk.coord + IVec3(0, -1, 0)))
        LayerFlags(*down, 15, job.below);
    if (const Chunk* up = world_.store_.Find(chunk.coord + IVec3(0, 1, 0))) LayerFlags(*up, 0, job.above);
}

void VoxelNavigation::BuildNav(Chunk& chunk) const {
    WalkableJob job;
    Capture(chunk, job);
    chunk.SetWalkable(job.Walkable());
    chunk.navReady = true;
    chunk.navJob = 0;
}

bool VoxelNavigation::IsWalkable(const IVec3& cell) const {
    const Chunk* c = world_.store_.Find(ChunkStore::CoordOfCell(cell));
    if (!c) return false;
    if (c->navReady) return c->IsWalkableCell(ChunkStore::IndexOfCell(cell));
    return WalkableFromVoxels(cell);
}

bool VoxelNavigation::IsNavReady(const Vec3& pos) const {
    const Chunk* c = world_.GetChunk(pos);
    return c && c->navReady;
}

bool VoxelNavigation::FindStandingCell(const Vec3& pos, IVec3& cell) const {
    IVec3 base;
    if (!ChunkStore::ToCell(pos, base)) return false;
    for (int dy : {0, -1, 1, -2}) {
        IVec3 c = base + IVec3(0, dy, 0);
        if (IsWalkable(c)) {
            cell = c;
            return true;
        }
    }
    return false;
}

bool VoxelNavigation::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& path,
                               int maxNodes) const {
    path.clear();
    PathSearch search;
    if (!BeginPath(search, from, to, maxNodes)) return false;
    ContinuePath(search, maxNodes);
    search.Path(path);
    return true;
}

namespace {
// A search that has gone this many cells without reaching its goal looks at the goal's side: a
// goal on a ledge, in a pit or on a roof is cut off by a few cells all round.
constexpr int kProbeAfter = 256;
constexpr int kProbeCells = 256;
// Once the goal is known to be out of reach, the search ends after this many cells that come no
// nearer to it: there is no goal to find, only the nearest cell, and it is near the front.
constexpr int kStallCells = 256;
constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
}  // namespace

// Reads the cells around one cell for a search. Neighbouring cells mostly share a chunk, and a
// search's front spans a few: the chunks met last stay at hand, by the low two bits of their
// coordinates, so no two of a block of 4 × 4 × 4 chunks push each other out. Chunks may come and
// go between two turns of a search, so a reader lasts one turn.
class VoxelNavigation::Steps {
public:
    Steps(const VoxelNavigation& navigation, const ChunkStore& store, const VoxelQueries& queries)
        : navigation_(navigation), store_(store), queries_(queries) {
        held_.fill({IVec3(0x7FFFFFF), nullptr});
    }

    // Calls step(next, cost) for every cell a creature can walk to from `c` in one step: level
    // first, then a step up, then down, one height per direction, never cutting a wall's corner.
    template <class F>
    void ForEach(const IVec3& c, F&& step) {
        // Every cell read lies within one voxel across and from one below to two above: away
        // from its chunk's faces that is all the one chunk, read by index without a lookup.
        home_ = ChunkOf(c);
        homeCells_ = home_ && home_->navReady ? home_->navCells() : nullptr;
        local_ = IVec3(c.x & 15, c.y & 15, c.z & 15);
        inside_ = homeCells_ && local_.x >= 1 && local_.x <= 14 && local_.z >= 1 && local_.z <= 14 &&
                  local_.y >= 1 && local_.y <= 13;
        at_ = ChunkStore::IndexOfCell(c);
        centre_ = c;
        resolved_ = 0;
        // A straight step at the same height shows its cell and the one above it clear: a
        // diagonal step past two such needs no more reads for its corners.
        bool level[4] = {false, false, false, false};
        for (int i = 0; i < 8; ++i) {
            const int dx = kDirections[i][0], dz = kDirections[i][1];
            const bool diagonal = i >= 4;
            for (int dy : {0, 1, -1}) {
                if (!Walkable(dx, dy, dz)) continue;
                const int top = std::max(0, dy);
                if (dy == 1 && !Passable(0, 2, 0)) continue;
                if (dy == -1 && !Passable(dx, 1, dz)) continue;
                if (!diagonal && dy == 0) level[i] = true;
                if (diagonal && !(top == 0 && level[dx > 0 ? 0 : 1] && level[dz > 0 ? 2 : 3]) &&
                    !(Passable(dx, top, 0) && Passable(dx, top + 1, 0) && Passable(0, top, dz) &&
                      Passable(0, top + 1, dz)))
                    continue;
                step(c + IVec3(dx, dy, dz), (diagonal ? 1.4142f : 1.0f) + (dy != 0 ? 0.5f : 0.0f));
                break;
            }
        }
    }

private:
    struct Held {
        IVec3 coord;
        const Chunk* chunk;
    };

    const Chunk* ChunkOf(const IVec3& cell) {
        const IVec3 k = ChunkStore::CoordOfCell(cell);
        Held& held = held_[size_t((k.x & 3) | (k.z & 3) << 2 | (k.y & 3) << 4)];
        if (held.coord != k) held = {k, store_.Find(k)};
        return held.chunk;
    }
    // A chunk next to the cell's own or that one itself, by the side it lies on (−1, 0, 1 on
    // each axis), with its walkable data when that is ready; looked up once a cell.
    struct Near {
        const Chunk* chunk;
        const Chunk::NavCells* cells;
    };
    const Near& NearChunk(const IVec3& side) {
        const int k = (side.x + 1) + 3 * (side.y + 1) + 9 * (side.z + 1);
        if (!(resolved_ & (1u << k))) {
            resolved_ |= 1u << k;
            const Chunk* ch = ChunkOf(centre_ + side * Chunk::kSize);
            near_[size_t(k)] = {ch, ch && ch->navReady ? ch->navCells() : nullptr};
        }
        return near_[size_t(k)];
    }
    // Walkable data that is ready holds the solid voxels too: a bit each, no voxel to read.
    bool Walkable(int dx, int dy, int dz) {
        if (inside_) return homeCells_->walkable[size_t(at_ + Chunk::Index(dx, dy, dz))];
        const IVec3 l = local_ + IVec3(dx, dy, dz);
        const Near& n = NearChunk(IVec3(l.x >> 4, l.y >> 4, l.z >> 4));
        if (!n.chunk) return false;
        if (n.cells) return n.cells->walkable[size_t(Chunk::Index(l.x & 15, l.y & 15, l.z & 15))];
        if (n.chunk->navReady) return false;  // ready without walkable cells
        return navigation_.WalkableFromVoxels(centre_ + IVec3(dx, dy, dz));
    }
    bool Passable(int dx, int dy, int dz) {
        if (inside_) return !homeCells_->solid[size_t(at_ + Chunk::Index(dx, dy, dz))];
        const IVec3 l = local_ + IVec3(dx, dy, dz);
        const Near& n = NearChunk(IVec3(l.x >> 4, l.y >> 4, l.z >> 4));
        if (!n.chunk) return true;
        const int index = Chunk::Index(l.x & 15, l.y & 15, l.z & 15);
        if (n.cells) return !n.cells->solid[size_t(index)];
        return !queries_.IsSolidVoxel(n.chunk->Get(index));
    }

    const VoxelNavigation& navigation_;
    const ChunkStore& store_;
    const VoxelQueries& queries_;
    std::array<Held, 64> held_;
    const Chunk* home_ = nullptr;
    const Chunk::NavCells* homeCells_ = nullptr;
    bool inside_ = false;
    int at_ = 0;
    IVec3 centre_{0, 0, 0}, local_{0, 0, 0};
    std::array<Near, 27> near_{};
    uint32_t resolved_ = 0;
};

bool VoxelNavigation::BeginPath(PathSearch& search, const Vec3& from, const Vec3& to, int maxNodes) const {
    search.Reset();
    IVec3 start, goal;
    if (!FindStandingCell(from, start)) return false;
    // A goal no creature can stand in can only be come near.
    search.outOfReach_ = !FindStandingCell(to, goal);
    if (search.outOfReach_ && !ChunkStore::ToCell(to, goal)) return false;
    search.start_ = start;
    search.goal_ = goal;
    search.maxNodes_ = maxNodes;
    bool added = false;
    search.best_ = search.nodes_.Insert(start, 0, 0, added).node - 1;
    search.open_.Push(search.Estimate(start), search.Estimate(start), search.best_);
    search.bestRemaining_ = search.Remaining(start);
    search.status_ = PathSearch::Status::Running;
    return true;
}

int VoxelNavigation::ContinuePath(PathSearch& search, int budget) const {
    if (!search.running()) return 0;
    Steps steps(*this, world_.store_, world_.queries_);
    PathSearch::Nodes& nodes = search.nodes_;
    PathSearch::OpenList& open = search.open_;
    const IVec3 goal = search.goal_;
    int spent = 0;
    while (spent < budget) {
        if (open.empty() || search.expanded_ >= search.maxNodes_ ||
            (search.outOfReach_ && search.expanded_ - search.bestAt_ >= kStallCells)) {
            search.status_ = PathSearch::Status::Done;
            break;
        }
        // The search waits at a fixed point for the probe, so that how it is cut into turns
        // never changes what it finds.
        if (!search.probed_ && !search.outOfReach_ && search.expanded_ >= kProbeAfter) {
            spent += ProbeGoal(search, steps, budget - spent);
            continue;
        }
        const uint32_t current = open.Pop();
        const IVec3 c = nodes[current].cell;
        PathSearch::Seen& entry = nodes.EntryOf(c);
        if (entry.g == PathSearch::kExpanded) continue;
        const float g = entry.g;
        entry.g = PathSearch::kExpanded;
        ++search.expanded_;
        ++spent;
        const float hc = search.Remaining(c);
        if (hc < search.bestRemaining_) {
            search.bestRemaining_ = hc;
            search.best_ = current;
            search.bestAt_ = search.expanded_;
        }
        if (c == goal) {
            search.status_ = PathSearch::Status::Done;
            break;
        }
        steps.ForEach(c, [&](const IVec3& next, float step) {
            const float cost = g + step;
            bool added = false;
            PathSearch::Seen& seen = nodes.Insert(next, cost, current, added);
            const uint32_t n = seen.node - 1;
            if (!added) {
                if (seen.g <= cost) return;  // no cheaper, or expanded already
                seen.g = cost;
                nodes[n].parent = current;
            }
            const float h = search.Estimate(next);
            open.Push(cost + h, h, n);
        });
    }
    // The last cell may have used up the node limit: nothing is left to expand after it.
    if (search.running() && search.expanded_ >= search.maxNodes_) search.status_ = PathSearch::Status::Done;
    return spent;
}

int VoxelNavigation::ProbeGoal(PathSearch& search, Steps& steps, int budget) const {
    // Walks out from the goal, breadth first. Steps go both ways alike, so running out of cells
    // here shows the goal cut off from the start; meeting a cell the search has reached shows
    // the way is there. It may take more than one turn.
    PathSearch::Nodes& seen = search.probeSeen_;
    std::vector<IVec3>& queue = search.probeQueue_;
    if (queue.empty()) {
        bool added = false;
        seen.Insert(search.goal_, 0, 0, added);
        queue.push_back(search.goal_);
        search.probeHead_ = 0;
    }
    int spent = 0;
    bool met = false;
    while (spent < budget && search.probeHead_ < queue.size() && int(search.probeHead_) < kProbeCells &&
           !met) {
        const IVec3 c = queue[search.probeHead_++];
        ++spent;
        met = search.nodes_.Find(c) != PathSearch::kNone;
        steps.ForEach(c, [&](const IVec3& next, float) {
            bool fresh = false;
            seen.Insert(next, 0, 0, fresh);
            if (fresh) queue.push_back(next);
        });
    }
    const bool ranOut = search.probeHead_ == queue.size();
    if (met || ranOut || int(search.probeHead_) >= kProbeCells) {
        search.probed_ = true;
        search.outOfReach_ = ranOut && !met;
    }
    return spent;
}

}  // namespace gh
