#pragma once
// References to scene objects and components that read as absent once the target is destroyed.
#include "platform/engine/Scene.h"

namespace gh {

// No count of destructions reaches this: a handle's first look always resolves.
inline constexpr uint64_t kNeverSeen = ~uint64_t(0);

// Each keeps what it resolved last and the scene's count of destructions then: while that count
// stands, nothing it could refer to went away, and it looks nothing up.
class ObjectHandle {
public:
    ObjectHandle() = default;
    ObjectHandle(SceneObject* object)  // NOLINT: a handle stands in for a pointer
        : scene_(object ? &object->scene() : nullptr), id_(object ? object->id() : 0) {}
    SceneObject* get() const {
        if (!scene_) return nullptr;
        if (seen_ != scene_->objectDestructions()) {
            resolved_ = scene_->Resolve(id_);
            seen_ = scene_->objectDestructions();
        }
        return resolved_;
    }
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    bool operator==(const ObjectHandle& o) const { return scene_ == o.scene_ && id_ == o.id_; }

private:
    Scene* scene_ = nullptr;
    ObjectId id_ = 0;
    mutable SceneObject* resolved_ = nullptr;
    mutable uint64_t seen_ = kNeverSeen;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component)  // NOLINT: a reference stands in for a pointer
        : scene_(component ? &component->object().scene() : nullptr),
          id_(component ? component->id() : 0),
          ptr_(component) {}
    T* get() const {
        if (!scene_) return nullptr;
        if (seen_ != scene_->componentDestructions()) {
            live_ = scene_->ResolveComponent(id_) != nullptr;
            seen_ = scene_->componentDestructions();
        }
        return live_ ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return id_ == o.id_ && scene_ == o.scene_; }
    bool operator==(const T* p) const { return get() == p; }

private:
    Scene* scene_ = nullptr;
    ComponentId id_ = 0;
    T* ptr_ = nullptr;
    mutable bool live_ = false;
    mutable uint64_t seen_ = kNeverSeen;
};

}  // namespace gh
