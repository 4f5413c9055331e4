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

bool VoxelNavigation::BeginPath(PathSearch& search, const Vec3& from, const Vec3& to, int maxNodes) const {
    search.Reset();
    IVec3 start, goal;
    if (!FindStandingCell(from, start)) return false;
    if (!FindStandingCell(to, goal) && !ChunkStore::ToCell(to, goal)) return false;
    search.start_ = start;
    search.goal_ = goal;
    search.maxNodes_ = maxNodes;
    const uint64_t startKey = ChunkStore::Key(start);
    search.nodes_[startKey] = {0, startKey, start, false};
    search.open_.push({search.Remaining(start), startKey});
    search.best_ = startKey;
    search.bestRemaining_ = search.Remaining(start);
    search.status_ = PathSearch::Status::Running;
    return true;
}

int VoxelNavigation::ContinuePath(PathSearch& search, int budget) const {
    if (!search.running()) return 0;
    // Neighbouring cells mostly share a chunk, and a search along a chunk's edge goes back and
    // forth between a few: keep the last four at hand. Chunks may come and go between two calls,
    // so the ones at hand are looked up afresh in each.
    struct Held {
        IVec3 coord;
        const Chunk* chunk;
    };
    std::array<Held, 4> held;
    held.fill({IVec3(0x7FFFFFF), nullptr});
    size_t lastHit = 0, nextSlot = 0;
    auto chunkOf = [&](const IVec3& cell) {
        const IVec3 k(cell.x >> 4, cell.y >> 4, cell.z >> 4);
        if (held[lastHit].coord == k) return held[lastHit].chunk;
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].coord == k) {
                lastHit = i;
                return held[i].chunk;
            }
        lastHit = nextSlot;
        nextSlot = (nextSlot + 1) % held.size();
        held[lastHit] = {k, world_.store_.Find(k)};
        return held[lastHit].chunk;
    };
    auto walkable = [&](const IVec3& cell) {
        const Chunk* ch = chunkOf(cell);
        if (!ch) return false;
        if (ch->navReady) return ch->IsWalkableCell(ChunkStore::IndexOfCell(cell));
        return WalkableFromVoxels(cell);
    };
    auto passable = [&](const IVec3& cell) {
        const Chunk* ch = chunkOf(cell);
        return !ch || !world_.queries_.IsSolidVoxel(ch->Get(ChunkStore::IndexOfCell(cell)));
    };
    PathSearch::Nodes& nodes = search.nodes_;
    PathSearch::OpenList& open = search.open_;
    const IVec3 goal = search.goal_;
    int spent = 0;
    static constexpr int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (spent < budget) {
        if (open.empty() || search.expanded_ >= search.maxNodes_) {
            search.status_ = PathSearch::Status::Done;
            break;
        }
        auto [f, key] = open.top();
        open.pop();
        PathSearch::Node& n = nodes[key];
        if (n.closed) continue;
        n.closed = true;
        ++search.expanded_;
        ++spent;
        const IVec3 c = n.cell;
        const float g = n.g;
        float hc = search.Remaining(c);
        if (hc < search.bestRemaining_) {
            search.bestRemaining_ = hc;
            search.best_ = key;
        }
        if (c == goal) {
            search.status_ = PathSearch::Status::Done;
            break;
        }
        for (auto& d : dirs) {
            const bool diagonal = d[0] != 0 && d[1] != 0;
            for (int dy : {0, 1, -1}) {
                IVec3 next = c + IVec3(d[0], dy, d[1]);
                if (!walkable(next)) continue;
                const int top = std::max(c.y, next.y);
                if (dy == 1 && !passable(c + IVec3(0, 2, 0))) continue;
                if (dy == -1 && !passable(IVec3(next.x, c.y + 1, next.z))) continue;
                if (diagonal) {
                    // No cutting corners past a wall.
                    bool clear = true;
                    for (IVec3 side : {IVec3(c.x + d[0], top, c.z), IVec3(c.x, top, c.z + d[1])})
                        clear = clear && passable(side) && passable(side + IVec3(0, 1, 0));
                    if (!clear) continue;
                }
                float cost = (diagonal ? 1.4142f : 1.0f) + (dy != 0 ? 0.5f : 0.0f);
                uint64_t nk = ChunkStore::Key(next);
                PathSearch::Node* known = nodes.Find(nk);
                if (known && (known->closed || known->g <= g + cost)) break;
                nodes[nk] = {g + cost, key, next, false};
                open.push({g + cost + search.Remaining(next), nk});
                break;  // one height per direction: level first, then a step up, then down
            }
        }
    }
    // The last cell may have used up the node limit: nothing is left to expand after it.
    if (search.running() && search.expanded_ >= search.maxNodes_) search.status_ = PathSearch::Status::Done;
    return spent;
}

}  // namespace gh
