#pragma once
// Chunks waiting for one kind of work, each at most once, taken lowest priority first (nearer
// chunks have lower ones) and, among equals, in the order they were queued. Queueing a waiting
// chunk again only lowers its priority.
#include <cstdint>
#include <queue>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class ChunkQueue {
public:
    void Push(const IVec3& coord, int priority);
    // The next chunk and its priority; false when none is left.
    bool Take(IVec3& coord, int& priority);
    bool Contains(const IVec3& coord) const;
    size_t size() const { return live_.size(); }
    bool empty() const { return live_.empty(); }

private:
    struct Entry {
        int priority;
        uint64_t order;
        IVec3 coord;
        bool operator>(const Entry& o) const {
            return priority != o.priority ? priority > o.priority : order > o.order;
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    // Chunk key -> priority of its live entry; the heap's other entries for it are stale.
    std::unordered_map<uint64_t, int> live_;
    uint64_t order_ = 0;
};

}  // namespace gh
