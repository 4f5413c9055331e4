#include "platform/voxel/PathSearch.h"

#include <algorithm>

namespace gh {

uint32_t PathSearch::Nodes::Insert(const IVec3& cell, float g, uint32_t parent, bool& added) {
    if ((nodes_.size() + 1) * 2 > slots_.size()) Grow();
    const uint64_t key = Key(cell);
    Slot& slot = slots_[Find(key)];
    added = slot.node == 0;
    if (!added) return slot.node - 1;
    nodes_.push_back({cell, g, parent, false});
    slot = {key, uint32_t(nodes_.size())};
    return uint32_t(nodes_.size() - 1);
}

uint32_t PathSearch::Nodes::Find(const IVec3& cell) const {
    if (slots_.empty()) return kNone;
    const uint32_t n = slots_[Find(Key(cell))].node;
    return n == 0 ? kNone : n - 1;
}

void PathSearch::Nodes::Clear() {
    if (nodes_.empty()) return;
    nodes_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
}

uint64_t PathSearch::Nodes::Key(const IVec3& cell) {
    return (uint64_t(uint32_t(cell.x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(cell.y) & 0x1FFFFF) << 21) |
           uint64_t(uint32_t(cell.z) & 0x1FFFFF);
}

size_t PathSearch::Nodes::Find(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    // Cells of a search differ in a few low bits of each coordinate: mix them all through.
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    size_t i = size_t(h) & mask;
    while (slots_[i].node != 0 && slots_[i].key != key) i = (i + 1) & mask;
    return i;
}

void PathSearch::Nodes::Grow() {
    // No memory until the first cell.
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const uint64_t key = Key(nodes_[n].cell);
        slots_[Find(key)] = {key, uint32_t(n + 1)};
    }
}

void PathSearch::Reset() {
    status_ = Status::Idle;
    expanded_ = 0;
    bestAt_ = 0;
    outOfReach_ = false;
    probed_ = false;
    nodes_.Clear();
    open_.Clear();
    probeSeen_.Clear();
    probeQueue_.clear();
    probeHead_ = 0;
}

bool PathSearch::reached() const {
    return status_ == Status::Done && nodes_[best_].cell == goal_;
}

void PathSearch::Path(std::vector<Vec3>& out) const {
    out.clear();
    if (status_ != Status::Done) return;
    std::vector<IVec3> cells;
    for (uint32_t n = best_;; n = nodes_[n].parent) {
        cells.push_back(nodes_[n].cell);
        if (nodes_[n].parent == n) break;
    }
    std::reverse(cells.begin(), cells.end());
    for (const IVec3& c : cells) out.push_back(Vec3(float(c.x) + 0.5f, float(c.y), float(c.z) + 0.5f));
}

}  // namespace gh
