#pragma once
// Storage for process-wide game state, one value per runtime, keyed by a slot number.
#include <cstddef>
#include <memory>
#include <unordered_map>

namespace gh {

class RuntimeSlots {
public:
    void* Find(size_t key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : it->second.get();
    }
    void* Put(size_t key, std::shared_ptr<void> value) {
        void* raw = value.get();
        values_[key] = std::move(value);
        return raw;
    }

private:
    std::unordered_map<size_t, std::shared_ptr<void>> values_;
};

RuntimeSlots& CurrentRuntimeSlots();
size_t NewRuntimeSlotKey();

}  // namespace gh
