#include "platform/voxel/VoxelNavigation.h"

#include <algorithm>
#include <bitset>
#include <queue>
#include <vector>

#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

struct PathNode {
    float g;
    uint64_t parent;
    IVec3 cell;
    bool closed;
};

// The search's cells by key, in one open-addressed table: a search touches thousands of cells,
// and a node allocated for each of them cost more than the search itself.
class PathNodes {
public:
    PathNodes() { Resize(1024); }
    PathNode* Find(uint64_t key) {
        size_t i = Slot(key);
        return used_[i] ? &nodes_[i] : nullptr;
    }
    PathNode& operator[](uint64_t key) {
        size_t i = Slot(key);
        if (!used_[i]) {
            if ((count_ + 1) * 2 > keys_.size()) {
                Grow();
                i = Slot(key);
            }
            used_[i] = 1;
            keys_[i] = key;
            nodes_[i] = {};
            ++count_;
        }
        return nodes_[i];
    }

private:
    size_t Slot(uint64_t key) const {
        const size_t mask = keys_.size() - 1;
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (used_[i] && keys_[i] != key) i = (i + 1) & mask;
        return i;
    }
    void Resize(size_t n) {
        keys_.assign(n, 0);
        nodes_.assign(n, {});
        used_.assign(n, 0);
        count_ = 0;
    }
    void Grow() {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<PathNode> nodes = std::move(nodes_);
        std::vector<char> used = std::move(used_);
        Resize(keys.size() * 2);
        for (size_t i = 0; i < keys.size(); ++i)
            if (used[i]) (*this)[keys[i]] = nodes[i];
    }

    std::vector<uint64_t> keys_;
    std::vector<PathNode> nodes_;
    std::vector<char> used_;
    size_t count_ = 0;
};

}  // namespace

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
    IVec3 start, goal;
    if (!FindStandingCell(from, start)) return false;
    if (!FindStandingCell(to, goal) && !ChunkStore::ToCell(to, goal)) return false;
    auto h = [&](const IVec3& c) { return glm::length(Vec3(c - goal)); };
    // Neighbouring cells mostly share a chunk: keep the last one at hand.
    IVec3 lastCoord(0x7FFFFFF);
    const Chunk* last = nullptr;
    auto chunkOf = [&](const IVec3& cell) {
        IVec3 k(cell.x >> 4, cell.y >> 4, cell.z >> 4);
        if (k != lastCoord) {
            lastCoord = k;
            last = world_.store_.Find(k);
        }
        return last;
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
    PathNodes nodes;
    using Open = std::pair<float, uint64_t>;
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
    const uint64_t startKey = ChunkStore::Key(start);
    nodes[startKey] = {0, startKey, start, false};
    open.push({h(start), startKey});
    uint64_t best = startKey;
    float bestH = h(start);
    int expanded = 0;
    static constexpr int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty() && expanded < maxNodes) {
        auto [f, key] = open.top();
        open.pop();
        PathNode& n = nodes[key];
        if (n.closed) continue;
        n.closed = true;
        ++expanded;
        const IVec3 c = n.cell;
        const float g = n.g;
        float hc = h(c);
        if (hc < bestH) {
            bestH = hc;
            best = key;
        }
        if (c == goal) break;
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
                PathNode* known = nodes.Find(nk);
                if (known && (known->closed || known->g <= g + cost)) break;
                nodes[nk] = {g + cost, key, next, false};
                open.push({g + cost + h(next), nk});
                break;  // one height per direction: level first, then a step up, then down
            }
        }
    }
    std::vector<IVec3> cells;
    for (uint64_t k = best;;) {
        const PathNode& n = nodes[k];
        cells.push_back(n.cell);
        if (n.parent == k) break;
        k = n.parent;
    }
    std::reverse(cells.begin(), cells.end());
    for (const IVec3& c : cells) path.push_back(Vec3(float(c.x) + 0.5f, float(c.y), float(c.z) + 0.5f));
    return true;
}

}  // namespace gh
