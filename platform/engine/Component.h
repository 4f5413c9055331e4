#pragma once
// Base of every game script. The engine calls its hooks; it reaches its object, its transform,
// delayed calls by method name and stepwise routines through this base.
#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Routine.h"

namespace gh {

class SceneObject;
class Transform;
class Runtime;
class Collider;
struct Contact;
using ComponentId = uint64_t;

// The one optional argument of a method called by name (a message or an animation event).
using MethodArg = std::any;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *object_; }
    Transform& transform() const { return *transform_; }
    Runtime& runtime() const { return *runtime_; }
    ComponentId id() const { return id_; }

    bool enabled() const { return enabled_; }
    // Switching a component off calls OnDeactivate and ends its stepwise routines.
    void SetEnabled(bool on);
    bool isLive() const;
    bool destroyed() const { return destroyed_; }

    // Lifecycle, called by the engine.
    virtual void OnCreate() {}
    virtual void OnActivate() {}
    virtual void OnBegin() {}
    // The default hooks do nothing: their first call takes the component off that phase's list,
    // so a scene of many components pays only for those that have the hook.
    virtual void OnFrame() { noFrameHook_ = true; }
    virtual void OnAfterFrame() { noAfterFrameHook_ = true; }
    virtual void OnDeactivate() {}
    virtual void OnRemove() {}
    virtual void OnVolumeEnter(Collider&) {}
    virtual void OnVolumeExit(Collider&) {}
    virtual void OnContactBegin(const Contact&) {}

    // Methods by name, for delayed calls, messages and animation events.
    bool HasMethod(std::string_view name) const;
    // Returns false when this component has no such method.
    bool CallMethod(std::string_view name, const MethodArg& arg = {});

    // Delayed and repeating calls in game time.
    void CallLater(const std::string& name, float delay);
    void CallRepeating(const std::string& name, float firstDelay, float interval);
    void CancelCall(const std::string& name);
    void CancelAllCalls();
    bool IsCallPending(const std::string& name) const;

    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

protected:
    // A component with nothing to do each frame for a while leaves the frame phase, and comes
    // back when work arrives: idle components cost the frame nothing.
    void PauseFrameHook(bool paused);
    // The same for the after-frame phase.
    void PauseAfterFrameHook(bool paused);

    void RegisterMethod(std::string name, std::function<void()> fn);
    void RegisterMethod(std::string name, std::function<void(const MethodArg&)> fn);

private:
    friend class SceneObject;
    friend class Scene;
    friend class HookList;
    // A hook the component resumes itself no longer waits on a transform.
    void ReleaseWait(uint8_t hook);

    SceneObject* object_ = nullptr;
    // Its object's transform and runtime, reached without going through the object.
    Transform* transform_ = nullptr;
    Runtime* runtime_ = nullptr;
    ComponentId id_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool activateNotified_ = false;  // OnActivate has run without a matching OnDeactivate
    bool noFrameHook_ = false;
    bool noAfterFrameHook_ = false;
    bool framePaused_ = false;
    bool afterFramePaused_ = false;
    uint8_t hookLists_ = 0;  // the scene's phase lists that hold it, one bit each
    // The transform whose change ends its pause, and which hooks that pause holds.
    static constexpr uint8_t kWaitFrame = 1, kWaitAfterFrame = 2;
    uint8_t waitPauses_ = 0;
    Transform* waitsOn_ = nullptr;
    // A deque: a method that registers another must not move the one that is running.
    std::deque<std::pair<std::string, std::function<void(const MethodArg&)>>> methods_;
};

}  // namespace gh
