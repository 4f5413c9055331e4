/*
 * A priority queue with lazy deletion: lowering a chunk's priority pushes a second heap entry, and
 * live_ tells Take which popped entries still count.
 */
#include "platform/voxel/ChunkQueue.h"

#include "platform/voxel/ChunkStore.h"

namespace gh {

void ChunkQueue::Push(const IVec3& coord, int priority) {
    auto [it, added] = live_.try_emplace(ChunkStore::Key(coord), priority);
    if (!added) {
        if (it->second <= priority) return;
        it->second = priority;  // the older entry goes stale
    }
    heap_.push(Entry{priority, order_++, coord});
}

bool ChunkQueue::Take(IVec3& coord, int& priority) {
    while (!heap_.empty()) {
        Entry e = heap_.top();
        heap_.pop();
        auto it = live_.find(ChunkStore::Key(e.coord));
        // A chunk pushed at 5 and then at 2 is taken at 2; its older entry surfaces later and is
        // skipped here.
        if (it == live_.end() || it->second != e.priority) continue;
        live_.erase(it);
        coord = e.coord;
        priority = e.priority;
        return true;
    }
    return false;
}

bool ChunkQueue::Contains(const IVec3& coord) const {
    return live_.contains(ChunkStore::Key(coord));
}

}  // namespace gh
