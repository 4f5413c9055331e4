#pragma once
// A networked object as an argument or replicated field: it travels as its network id and reads
// as absent on a peer where that object does not (or no longer) exist.
#include "platform/engine/Handle.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetObject;

class NetRef {
public:
    NetRef() = default;
    NetRef(SceneObject* object);   // NOLINT: stands in for a pointer
    NetRef(NetObject* netObject);  // NOLINT

    SceneObject* get() const { return handle_.get(); }
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    template <class T>
    T* Get() const {
        SceneObject* o = get();
        return o ? o->GetComponent<T>() : nullptr;
    }
    NetObject* netObject() const;
    // The id it travels as: 0 when the object is gone or was never spawned.
    NetworkId networkId() const;

    bool operator==(const NetRef& o) const { return handle_ == o.handle_; }

private:
    ObjectHandle handle_;
};

}  // namespace gh
