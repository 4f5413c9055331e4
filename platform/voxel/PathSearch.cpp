#include "platform/voxel/PathSearch.h"

#include <algorithm>

namespace gh {

PathSearch::Node* PathSearch::Nodes::Find(uint64_t key) {
    if (keys_.empty()) return nullptr;
    size_t i = Slot(key);
    return used_[i] ? &nodes_[i] : nullptr;
}

const PathSearch::Node* PathSearch::Nodes::Find(uint64_t key) const {
    if (keys_.empty()) return nullptr;
    size_t i = Slot(key);
    return used_[i] ? &nodes_[i] : nullptr;
}

PathSearch::Node& PathSearch::Nodes::operator[](uint64_t key) {
    if (keys_.empty()) Resize(1024);  // no memory until the first cell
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

void PathSearch::Nodes::Clear() {
    if (count_ == 0) return;
    std::fill(used_.begin(), used_.end(), 0);
    count_ = 0;
}

size_t PathSearch::Nodes::Slot(uint64_t key) const {
    const size_t mask = keys_.size() - 1;
    // Cell keys differ in a few bits of each field: mix them all before taking the slot.
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    size_t i = size_t(h) & mask;
    while (used_[i] && keys_[i] != key) i = (i + 1) & mask;
    return i;
}

void PathSearch::Nodes::Resize(size_t n) {
    keys_.assign(n, 0);
    nodes_.assign(n, {});
    used_.assign(n, 0);
    count_ = 0;
}

void PathSearch::Nodes::Grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<Node> nodes = std::move(nodes_);
    std::vector<char> used = std::move(used_);
    Resize(keys.size() * 2);
    for (size_t i = 0; i < keys.size(); ++i)
        if (used[i]) (*this)[keys[i]] = nodes[i];
}

void PathSearch::Reset() {
    status_ = Status::Idle;
    expanded_ = 0;
    steps_ = 0;
    nodes_.Clear();
    open_.Clear();
}

void PathSearch::Path(std::vector<Vec3>& out) const {
    out.clear();
    if (status_ != Status::Done) return;
    std::vector<IVec3> cells;
    for (uint64_t k = best_;;) {
        const Node* n = nodes_.Find(k);
        if (!n) break;
        cells.push_back(n->cell);
        if (n->parent == k) break;
        k = n->parent;
    }
    std::reverse(cells.begin(), cells.end());
    for (const IVec3& c : cells) out.push_back(Vec3(float(c.x) + 0.5f, float(c.y), float(c.z) + 0.5f));
}

}  // namespace gh
