#pragma once
// A node of the scene: name, tag, layer, active flag, a transform, components and children.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace gh {

class Scene;
struct Template;
using ObjectId = uint64_t;

class SceneObject {
public:
    SceneObject(Scene& scene, ObjectId id, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    ObjectId id() const { return id_; }
    Scene& scene() const { return scene_; }
    Runtime& runtime() const;
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int layer() const { return layer_; }
    // Physics looks at the object's colliders again, as after a move: what they meet may change.
    void SetLayer(int layer) {
        if (layer == layer_) return;
        layer_ = layer;
        transform_.Touch();
    }
    // The template this object was made from, if any.
    const Template* sourceTemplate() const { return template_; }

    bool activeFlag() const { return active_; }
    // Kept up to date as flags and parents change: every live component asks it every frame.
    bool activeInTree() const { return activeInTree_ && !destroyed_; }
    void SetActive(bool on);
    bool destroyed() const { return destroyed_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    SceneObject* parent() const;
    // A descendant by name or path ("a/b").
    SceneObject* Find(std::string_view nameOrPath) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* FindInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInTree()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->object().FindInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* FindInParents() const {
        for (const SceneObject* o = this; o; o = o->parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the method `name` on every component that has it. Without a receiver an error is
    // logged when one is required.
    void CallOnObject(std::string_view name, const MethodArg& arg = {}, bool requireReceiver = true);

private:
    friend class Scene;
    friend class TemplateRegistry;
    friend class Transform;
    void Attach(std::unique_ptr<Component> component);
    void NotifyActive(bool active);
    // Works out activeInTree_ again for this object and its descendants, after its own flag or
    // its parent changed.
    void RefreshActiveInTree();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInTree()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.children())
            child->object().CollectInChildren<T>(out, includeInactive);
    }

    Scene& scene_;
    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool activeInTree_ = true;  // its own flag and every parent's
    bool destroyed_ = false;
    const Template* template_ = nullptr;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace gh
