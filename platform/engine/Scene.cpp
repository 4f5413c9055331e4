/*
 * Owns the objects and decides which components are called in each phase. A component is
 * registered, created once its object is active, begun in the next frame pass and then listed for
 * its per-frame hooks; Relist works out those lists from its flags, so it must follow every change
 * to them. Destroying runs the callbacks and marks things at once, but memory is freed only in
 * CollectDestroyed, which lets code still running in the frame finish with its pointers.
 */
#include "platform/engine/Scene.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scheduler.h"

namespace gh {

Scene::~Scene() {
    Clear();
}

void Scene::Clear() {
    // Destroying a root takes its whole tree along. Entries stay in objects_ until
    // CollectDestroyed, so this loop does not erase what it walks.
    for (auto& [id, obj] : objects_)
        if (!obj->destroyed_ && !obj->parent()) Destroy(obj.get());
    CollectDestroyed();
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
    ObjectId id = nextObject_++;
    auto owned = std::make_unique<SceneObject>(*this, id, std::move(name));
    SceneObject& obj = *owned;
    objects_.emplace(id, std::move(owned));
    byId_.Add(id, &obj);
    if (parent) obj.transform().SetParent(&parent->transform(), false);
    return obj;
}

void Scene::NoteTouched(Transform& t) {
    // The slot is the transform's index in touched_, which lets ForgetTouched find it without a
    // search.
    t.touchSlot_ = int(touched_.size());
    touched_.push_back(&t);
}

void Scene::ForgetTouched(Transform& t) {
    // A gap is left instead of closing up, so the slots of the others stay right; TakeTouched
    // skips it.
    touched_[size_t(t.touchSlot_)] = nullptr;
    t.touchSlot_ = -1;
}

bool Scene::PauseUntilTouched(Component& c, Transform& t, bool frame, bool afterFrame) {
    // A transform holds one waiter. On false nothing has changed, and the component goes on being
    // called.
    if (t.waiting_ && t.waiting_ != &c) return false;
    // A component waits on one transform at a time, but may ask again on the same one to add a
    // second pause.
    if (c.waitsOn_ != &t) CancelWait(c);
    t.waiting_ = &c;
    c.waitsOn_ = &t;
    if (frame) {
        c.waitPauses_ |= Component::kWaitFrame;
        c.framePaused_ = true;
    }
    if (afterFrame) {
        c.waitPauses_ |= Component::kWaitAfterFrame;
        c.afterFramePaused_ = true;
    }
    Relist(&c);
    return true;
}

void Scene::CancelWait(Component& c) {
    // Only the link is undone here: framePaused_ and afterFramePaused_ keep their values, and
    // EndWait is what lifts them.
    if (!c.waitsOn_) return;
    c.waitsOn_->waiting_ = nullptr;
    c.waitsOn_ = nullptr;
    c.waitPauses_ = 0;
}

void Scene::EndWait(Transform& t) {
    Component* c = t.waiting_;
    // Read first, because CancelWait zeroes it. Only pauses made by the wait are lifted, not
    // others.
    const uint8_t paused = c->waitPauses_;
    CancelWait(*c);
    if (paused & Component::kWaitFrame) c->framePaused_ = false;
    if (paused & Component::kWaitAfterFrame) c->afterFramePaused_ = false;
    Relist(c);
}

void Scene::TakeTouched(std::vector<Transform*>& into) {
    into.clear();
    for (Transform* t : touched_)
        if (t) {
            t->touchSlot_ = -1;
            into.push_back(t);
        }
    touched_.clear();
}

void Scene::Register(Component* c) {
    c->id_ = nextComponent_++;
    liveComponents_.Add(c->id_, c);
    components_.emplace_back(c->id_, c);
    // During a build, creation is put off until EndBuild, so OnCreate can find the finished tree.
    if (buildDepth_ > 0)
        uncreated_.push_back(c);
    else
        Wake(c);
}

void Scene::Wake(Component* c) {
    // Safe to repeat: a component already created is passed over, and one on an inactive object
    // stays uncreated until a later call.
    if (c->created_ || c->destroyed_ || !c->object().activeInTree()) return;
    c->created_ = true;
    c->OnCreate();
    // OnCreate may have destroyed or disabled the component, or switched off its object, so
    // everything is checked again.
    if (!c->destroyed_ && c->enabled_ && c->object().activeInTree() && !c->activateNotified_) {
        c->activateNotified_ = true;
        c->OnActivate();
    }
    Relist(c);
}

void Scene::Relist(Component* c) {
    const bool live = c->isLive();
    // A live, created component is in beginners_ until it has started, and from then on in the
    // frame lists that its hooks and pauses allow.
    beginners_.Set(c, live && c->created_ && !c->started_);
    frameUsers_.Set(c, live && c->started_ && !c->noFrameHook_ && !c->framePaused_);
    afterFrameUsers_.Set(c, live && c->started_ && !c->noAfterFrameHook_ && !c->afterFramePaused_);
}

void Scene::EndBuild() {
    // Builds nest; only the outermost end creates the components.
    if (--buildDepth_ > 0) return;
    std::vector<Component*> pending;
    // Swapped out first, as an OnCreate may start another build and add to uncreated_ during the
    // loop.
    pending.swap(uncreated_);
    for (Component* c : pending) Wake(c);
}

void Scene::Disable(Component* c) {
    runtime_.scheduler().StopRoutines(c->id_);
    // OnDeactivate is paired with OnActivate: it runs only if that one did, and once.
    if (c->activateNotified_) {
        c->activateNotified_ = false;
        c->OnDeactivate();
    }
}

void Scene::Destroy(SceneObject* object) {
    if (!object || object->destroyed_) return;
    object->transform_.Detach();
    MarkDestroyed(object);
}

void Scene::Destroy(SceneObject* object, float delay) {
    if (!object || object->destroyed_) return;
    ObjectId id = object->id();
    // Keeps the id, not the pointer: if the object is gone by then, Resolve gives null and Destroy
    // does nothing.
    runtime_.scheduler().ScheduleFunction(0, delay, [this, id] { Destroy(Resolve(id)); });
}

void Scene::MarkDestroyed(SceneObject* object) {
    object->destroyed_ = true;
    // A ring of the latest kRecent ids, where the running count picks the place to overwrite.
    recentObjects_[++objectDestructions_ % kRecent] = object->id();
    // One waiting on this transform from elsewhere waits no more: it will not move again.
    if (Component* waiting = object->transform_.waiting_) CancelWait(*waiting);
    doomed_.push_back(object->id());
    for (auto& owned : object->components_) DestroyComponent(owned.get());
    // Walks a copy, since callbacks may change the child list; the check skips a child they have
    // already destroyed.
    for (Transform* child : std::vector<Transform*>(object->transform_.children()))
        if (!child->object().destroyed_) MarkDestroyed(&child->object());
}

void Scene::DestroyComponent(Component* c) {
    if (!c || c->destroyed_) return;
    // Comes before the mark, so OnDeactivate still sees a component that is not destroyed.
    Disable(c);
    c->destroyed_ = true;
    CancelWait(*c);
    Relist(c);
    if (c->created_) c->OnRemove();
    liveComponents_.Erase(c->id_);
    // After the erase: a handle that looks now finds it gone.
    recentComponents_[++componentDestructions_ % kRecent] = c->id_;
    runtime_.scheduler().CancelAll(c->id_);
    gone_.push_back(c->id_);
    // If the object goes too, its components are freed with it and need no pruning.
    if (!c->object().destroyed_) pruned_.push_back(c->object().id());
}

SceneObject* Scene::Resolve(ObjectId id) const {
    SceneObject* object = byId_.Find(id);
    return !object || object->destroyed_ ? nullptr : object;
}

Component* Scene::ResolveComponent(ComponentId id) const {
    return liveComponents_.Find(id);
}

SceneObject* Scene::Find(std::string_view path) const {
    // With a slash, as in "A/B", every root named A is tried until one holds B. A plain name
    // matches an object at any depth, but only an active one.
    size_t slash = path.find('/');
    if (slash != std::string_view::npos) {
        std::string_view rootName = path.substr(0, slash);
        for (auto& [id, obj] : objects_)
            if (!obj->destroyed_ && !obj->parent() && obj->name() == rootName)
                if (SceneObject* found = obj->Find(path.substr(slash + 1))) return found;
        return nullptr;
    }
    for (auto& [id, obj] : objects_)
        if (obj->activeInTree() && obj->name() == path) return obj.get();
    return nullptr;
}

SceneObject* Scene::FindByTag(std::string_view tag) const {
    for (auto& [id, obj] : objects_)
        if (obj->activeInTree() && obj->tag() == tag) return obj.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::FindAllByTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& [id, obj] : objects_)
        if (obj->activeInTree() && obj->tag() == tag) out.push_back(obj.get());
    return out;
}

std::vector<SceneObject*> Scene::Roots() const {
    std::vector<SceneObject*> out;
    for (auto& [id, obj] : objects_)
        if (!obj->destroyed_ && !obj->parent()) out.push_back(obj.get());
    return out;
}

void Scene::RunFrame() {
    // Components added during this phase start next frame; those that start now run at once.
    const ComponentId firstNew = nextComponent_;
    beginners_.Run(firstNew, [this](Component* c) {
        // Set before the call, so a Relist made inside OnBegin does not list it as a beginner
        // again.
        c->started_ = true;
        c->OnBegin();
        // Moves it to frameUsers_, which runs next, so its first OnFrame can follow in this same
        // frame.
        Relist(c);
    });
    frameUsers_.Run(firstNew, [this](Component* c) {
        c->OnFrame();
        if (c->noFrameHook_) frameUsers_.Set(c, false);
    });
}

void Scene::RunAfterFrame() {
    // The limit is read after RunFrame, so components added there are within it, though those not
    // yet started are not listed.
    afterFrameUsers_.Run(nextComponent_, [this](Component* c) {
        c->OnAfterFrame();
        if (c->noAfterFrameHook_) afterFrameUsers_.Set(c, false);
    });
}

void Scene::CollectDestroyed() {
    if (!gone_.empty()) {
        // Both lists rise by id: one walk finds every entry to drop.
        std::sort(gone_.begin(), gone_.end());
        auto next = gone_.begin();
        std::erase_if(components_, [&](const std::pair<ComponentId, Component*>& entry) {
            while (next != gone_.end() && *next < entry.first) ++next;
            // With 3 and 7 gone, entry 5 moves the walk on to 7 and is kept, then entry 7 is
            // dropped.
            return next != gone_.end() && *next == entry.first;
        });
        gone_.clear();
        // Reads the components, so it has to come before any of them is freed below.
        std::erase_if(uncreated_, [](Component* c) { return c->destroyed_; });
        // Components destroyed alone leave their object: free them now.
        for (ObjectId id : pruned_)
            if (SceneObject* obj = Resolve(id))
                std::erase_if(obj->components_,
                              [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
        pruned_.clear();
    }
    for (ObjectId id : doomed_) {
        // Lookup by id ends before the object and its remaining components are freed.
        byId_.Erase(id);
        objects_.erase(id);
    }
    doomed_.clear();
}

}  // namespace gh
