/*
 * Keeps the cells of a search in a growing node list, found by cell through a hash table of
 * blocks, and turns a finished search into a path by following parents back to the start. Block
 * and node numbers are stored plus 1, so that a zeroed entry means none. Reset empties the lists
 * for the next search.
 */
#include "platform/voxel/PathSearch.h"

#include <algorithm>

namespace gh {

uint32_t PathSearch::Nodes::Find(const IVec3& cell) const {
    if (slots_.empty()) return kNone;
    const uint32_t b = slots_[SlotOf(BlockKey(cell))].block;
    if (b == 0) return kNone;
    const uint32_t n = blocks_[b - 1][InBlock(cell)].node;
    return n == 0 ? kNone : n - 1;
}

uint32_t PathSearch::Nodes::BlockOf(uint64_t key) {
    // Comes before the slot lookup, since growing moves the slots. The table stays at most half
    // full, so a probe always ends at a free slot: 256 slots take 128 blocks, and the 129th
    // doubles them.
    if ((blocks_.size() + 1) * 2 > slots_.size()) Grow();
    Slot& slot = slots_[SlotOf(key)];
    if (slot.block != 0) return slot.block - 1;
    blocks_.emplace_back();
    slot = {key, uint32_t(blocks_.size())};
    return uint32_t(blocks_.size() - 1);
}

void PathSearch::Nodes::Clear() {
    // Left as they were, the remembered entries would lead to blocks that are gone.
    recent_ = NoRecent();
    if (blocks_.empty()) return;
    nodes_.clear();
    blocks_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
}

size_t PathSearch::Nodes::SlotOf(uint64_t key) const {
    // The mask wraps correctly only for a power of two, which Grow keeps by doubling from 256.
    const size_t mask = slots_.size() - 1;
    // Blocks of a search differ in a few low bits of each coordinate: mix them all through.
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    size_t i = size_t(h) & mask;
    while (slots_[i].block != 0 && slots_[i].key != key) i = (i + 1) & mask;
    return i;
}

void PathSearch::Nodes::Grow() {
    // No memory until the first cell.
    std::vector<Slot> old(slots_.empty() ? 256 : slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    for (const Slot& s : old)
        if (s.block != 0) slots_[SlotOf(s.key)] = s;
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
    // The walk ends at the node that is its own parent. Cells come out last first, hence the
    // reversal below.
    for (uint32_t n = best_;; n = nodes_[n].parent) {
        cells.push_back(nodes_[n].cell);
        if (nodes_[n].parent == n) break;
    }
    std::reverse(cells.begin(), cells.end());
    for (const IVec3& c : cells) out.push_back(Vec3(float(c.x) + 0.5f, float(c.y), float(c.z) + 0.5f));
}

}  // namespace gh
