/*
 * Keeps each node's cached active state in step with its own flag and its parent's, and tells its
 * components when that state flips. SetActive changes the flag, RefreshActiveInTree carries the
 * result down the tree and relists components with the scene, and then NotifyActive wakes or
 * disables them. The cache is settled first, so callbacks see the new state throughout the
 * subtree.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace gh {

SceneObject::SceneObject(Scene& scene, ObjectId id, std::string name)
    : scene_(scene), id_(id), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
    // A slot of zero or more means the scene's touched list still points at this transform, which
    // is about to go.
    if (transform_.touchSlot_ >= 0) scene_.ForgetTouched(transform_);
}

Runtime& SceneObject::runtime() const {
    return scene_.runtime();
}

void SceneObject::RefreshActiveInTree() {
    const SceneObject* up = parent();
    const bool now = active_ && (!up || up->activeInTree_);
    // A child switched off by its own flag stays false when its parent goes inactive, so the walk
    // ends there.
    if (now == activeInTree_) return;  // the descendants follow this object's flag alone
    activeInTree_ = now;
    for (const auto& c : components_) scene_.Relist(c.get());
    for (Transform* child : transform_.children()) child->object().RefreshActiveInTree();
}

SceneObject* SceneObject::parent() const {
    return transform_.parent() ? &transform_.parent()->object() : nullptr;
}

SceneObject* SceneObject::Find(std::string_view path) const {
    Transform* t = transform_.Find(path);
    return t ? &t->object() : nullptr;
}

void SceneObject::SetActive(bool on) {
    if (active_ == on || destroyed_) return;
    bool wasActive = activeInTree();
    active_ = on;
    RefreshActiveInTree();
    if (activeInTree() != wasActive) NotifyActive(!wasActive);
}

void SceneObject::NotifyActive(bool active) {
    // Goes by index and reads the size again on each pass, because a callback may add components
    // and move the vector's storage.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (active) {
            if (!c->created_)
                scene_.Wake(c);
            else if (c->enabled_ && !c->activateNotified_) {
                c->activateNotified_ = true;
                c->OnActivate();
            }
        } else {
            scene_.Disable(c);
        }
    }
    // Walks a copy, since callbacks may reparent children. A child whose own flag is off was
    // inactive before and stays so.
    for (Transform* child : std::vector<Transform*>(transform_.children()))
        if (child->object().active_) child->object().NotifyActive(active);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->object_ = this;
    c->transform_ = &transform_;
    c->runtime_ = &scene_.runtime();
    components_.push_back(std::move(component));
    scene_.Register(c);
}

void SceneObject::CallOnObject(std::string_view name, const MethodArg& arg, bool requireReceiver) {
    bool received = false;
    std::vector<Component*> targets;
    for (const auto& c : components_)
        if (!c->destroyed_) targets.push_back(c.get());
    // A call may destroy a component later in the list, so the flag is checked again.
    for (Component* c : targets)
        if (!c->destroyed_ && c->CallMethod(name, arg)) received = true;
    if (!received && requireReceiver)
        LogError("message '" + std::string(name) + "' has no receiver on '" + name_ + "'");
}

}  // namespace gh
