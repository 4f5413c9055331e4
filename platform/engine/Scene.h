#pragma once
// All scene objects of one runtime, the per-frame hooks of their components, and destruction.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/HookList.h"
#include "platform/engine/IdMap.h"
#include "platform/engine/SceneObject.h"

namespace gh {

class Scene {
public:
    explicit Scene(Runtime& runtime) : runtime_(runtime) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Runtime& runtime() const { return runtime_; }

    SceneObject& CreateObject(std::string name = "Object", SceneObject* parent = nullptr);
    // Destroys the object and its children now: they read as absent at once, OnRemove runs,
    // and the memory goes at the end of the frame.
    void Destroy(SceneObject* object);
    void Destroy(SceneObject* object, float delay);
    void DestroyComponent(Component* component);

    SceneObject* Resolve(ObjectId id) const;
    Component* ResolveComponent(ComponentId id) const;
    // Rise with every object and every component destroyed: until they move, whatever resolved
    // still stands.
    uint64_t objectDestructions() const { return objectDestructions_; }
    uint64_t componentDestructions() const { return componentDestructions_; }
    // Whether the object or component may be among the destructions after the count `seen`:
    // it is, or they are more than the scene remembers.
    bool ObjectMayBeGone(ObjectId id, uint64_t seen) const {
        return Among(recentObjects_, id, seen, objectDestructions_);
    }
    bool ComponentMayBeGone(ComponentId id, uint64_t seen) const {
        return Among(recentComponents_, id, seen, componentDestructions_);
    }

    // The first active object with this name, or the object at a path from a root ("a/b").
    SceneObject* Find(std::string_view nameOrPath) const;
    SceneObject* FindByTag(std::string_view tag) const;
    std::vector<SceneObject*> FindAllByTag(std::string_view tag) const;
    std::vector<SceneObject*> Roots() const;
    size_t objectCount() const { return objects_.size(); }

    template <class T>
    T* FindComponent(bool includeInactive = false) const {
        for (const auto& [id, c] : components_)
            if (!c->destroyed_ && (includeInactive || c->object().activeInTree()))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& [id, c] : components_)
            if (!c->destroyed_ && (includeInactive || c->object().activeInTree()))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }

    // Frame phases, called by the runtime.
    void RunFrame();
    void RunAfterFrame();
    void CollectDestroyed();
    // Destroys every object, for the end of the runtime.
    void Clear();

    // The next of a count that only rises: transforms mark their changes with it.
    uint64_t NextMark() { return ++marks_; }
    uint64_t lastMark() const { return marks_; }
    // Transforms whose pose changed since the last take, each once: physics follows them
    // without passing over every collider.
    void TakeTouched(std::vector<Transform*>& into);

    // Pauses the component's frame or after-frame hook, or both, until the transform's pose
    // changes: a component with nothing to do while a transform rests costs no frame. False, and
    // nothing paused, when another component waits on that transform already.
    bool PauseUntilTouched(Component& component, Transform& transform, bool frame, bool afterFrame);
    // Ends the component's wait; the hooks stay as they are.
    void CancelWait(Component& component);

    // While building a template, OnCreate waits until the whole object tree exists.
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    void NoteTouched(Transform& t);
    void ForgetTouched(Transform& t);
    void EndWait(Transform& t);
    // The ids of the latest destructions, each at its number's place.
    static constexpr size_t kRecent = 256;
    using Recent = std::array<uint64_t, kRecent>;
    static bool Among(const Recent& recent, uint64_t id, uint64_t seen, uint64_t now) {
        if (now - seen > kRecent) return true;
        for (uint64_t n = seen + 1; n <= now; ++n)
            if (recent[n % kRecent] == id) return true;
        return false;
    }
    void Register(Component* component);
    void Wake(Component* component);
    void MarkDestroyed(SceneObject* object);
    void Disable(Component* component);
    // Puts the component in the phase lists its state asks for, and takes it out of the others:
    // called whenever it is created, started, switched on or off, or its object comes or goes.
    void Relist(Component* component);

    Runtime& runtime_;
    std::vector<Transform*> touched_;  // before the objects: freeing one may take it out
    std::map<ObjectId, std::unique_ptr<SceneObject>> objects_;  // ordered by creation
    // The same objects by id without order: handles resolve through it many times a frame.
    IdMap<SceneObject> byId_;
    IdMap<Component> liveComponents_;
    // In creation order, with their ids: taking the destroyed out reads no component.
    std::vector<std::pair<ComponentId, Component*>> components_;
    std::vector<ComponentId> gone_;  // destroyed since the last collection
    // Live components that wait for OnBegin, and live started ones that have each frame hook.
    HookList beginners_{1}, frameUsers_{2}, afterFrameUsers_{4};
    std::vector<Component*> uncreated_;
    std::vector<ObjectId> doomed_;
    std::vector<ObjectId> pruned_;  // live objects with a component destroyed alone
    int buildDepth_ = 0;
    ObjectId nextObject_ = 1;
    ComponentId nextComponent_ = 1;
    uint64_t marks_ = 0;
    uint64_t objectDestructions_ = 0;
    uint64_t componentDestructions_ = 0;
    Recent recentObjects_{};
    Recent recentComponents_{};
};

}  // namespace gh
