#pragma once
// Pointers by id, for lookups on a server's frame that must never stall. A plain hash map that
// fills up moves every entry into a larger table at once: with ten thousand objects that is a
// millisecond in one frame, and it comes back at each doubling. Here a table reserved for twice
// the entries takes over when the current one is full, and the entries move across a few at each
// insert, so the larger table is ready long before it fills in its turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace gh {

template <class T>
class IdMap {
public:
    void Add(uint64_t id, T* value) {
        if (current_.size() >= capacity_) Grow();
        current_.emplace(id, value);
        for (size_t i = 0; i < kMovedPerAdd && !older_.empty(); ++i) MoveOne();
        if (older_.empty() && older_.bucket_count() > 1) std::unordered_map<uint64_t, T*>().swap(older_);
    }

    void Erase(uint64_t id) {
        if (current_.erase(id) == 0) older_.erase(id);
    }

    T* Find(uint64_t id) const {
        if (auto it = current_.find(id); it != current_.end()) return it->second;
        if (older_.empty()) return nullptr;
        auto it = older_.find(id);
        return it == older_.end() ? nullptr : it->second;
    }

    size_t size() const { return current_.size() + older_.size(); }

private:
    static constexpr size_t kFirstCapacity = 1024;
    // Enough that the older table is empty after a quarter of the inserts the new one has room for.
    static constexpr size_t kMovedPerAdd = 4;

    void Grow() {
        while (!older_.empty()) MoveOne();  // never left over at the pace above; kept for safety
        older_.swap(current_);
        capacity_ = std::max(kFirstCapacity, 2 * older_.size());
        std::unordered_map<uint64_t, T*> fresh;
        fresh.reserve(capacity_);
        current_.swap(fresh);
    }

    void MoveOne() {
        auto it = older_.begin();
        current_.emplace(it->first, it->second);
        older_.erase(it);
    }

    std::unordered_map<uint64_t, T*> current_, older_;
    size_t capacity_ = 0;
};

}  // namespace gh
