#pragma once
// A static field whose value lives in the current runtime, so two peers stepped in one test
// process never share it. Declared where the static would be:
//     static inline PerRuntime<bool> isDedicatedServer{false};
// and used like the value: `isDedicatedServer = true; if (isDedicatedServer) ...`.
#include <memory>
#include <utility>

#include "platform/engine/RuntimeSlots.h"

namespace gh {

template <class T>
class PerRuntime {
public:
    explicit PerRuntime(T initial = T{}) : initial_(std::move(initial)), key_(NewRuntimeSlotKey()) {}
    PerRuntime(const PerRuntime&) = delete;

    T& get() const {
        RuntimeSlots& slots = CurrentRuntimeSlots();
        if (void* v = slots.Find(key_)) return *static_cast<T*>(v);
        return *static_cast<T*>(slots.Put(key_, std::make_shared<T>(initial_)));
    }
    operator T&() const { return get(); }
    T* operator->() const { return &get(); }
    PerRuntime& operator=(const T& value) {
        get() = value;
        return *this;
    }

private:
    T initial_;
    size_t key_;
};

}  // namespace gh
