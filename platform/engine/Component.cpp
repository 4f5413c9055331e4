/*
 * Keeps a component's switches and its methods by name, and hands the rest on. Delayed calls and
 * routines go to the runtime's scheduler under the component's id; a changed switch is stored
 * first and then passed to the scene through Relist, so the scene finds the new value. Methods are
 * searched in order of registration, so the first of two with one name answers.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"

namespace gh {

void Component::SetEnabled(bool on) {
    if (enabled_ == on || destroyed_) return;
    enabled_ = on;
    if (!created_) return;
    if (on) {
        if (object_->activeInTree() && !activateNotified_) {
            // Raised before the hook, so whatever OnActivate sets off already finds the component
            // marked.
            activateNotified_ = true;
            OnActivate();
        }
    } else {
        object_->scene().Disable(this);
    }
    object_->scene().Relist(this);
}

void Component::PauseFrameHook(bool paused) {
    // Comes before the early return, so a resume drops the wait even when the pause flag is
    // already clear.
    if (!paused) ReleaseWait(kWaitFrame);
    if (framePaused_ == paused) return;
    framePaused_ = paused;
    // Without an object, as in a constructor, the flag alone is kept.
    if (object_) object_->scene().Relist(this);
}

void Component::ReleaseWait(uint8_t hook) {
    waitPauses_ = uint8_t(waitPauses_ & ~hook);
    // With both bits set, 3, releasing the frame hook leaves 2 and the wait goes on; the scene
    // cancels it once no bit is left.
    if (!waitPauses_ && waitsOn_) object_->scene().CancelWait(*this);
}

void Component::PauseAfterFrameHook(bool paused) {
    if (!paused) ReleaseWait(kWaitAfterFrame);
    if (afterFramePaused_ == paused) return;
    afterFramePaused_ = paused;
    if (object_) object_->scene().Relist(this);
}

bool Component::isLive() const {
    return enabled_ && !destroyed_ && object_->activeInTree();
}

bool Component::HasMethod(std::string_view name) const {
    for (const auto& m : methods_)
        if (m.first == name) return true;
    return false;
}

bool Component::CallMethod(std::string_view name, const MethodArg& arg) {
    for (const auto& m : methods_) {
        if (m.first == name) {
            // The method may register another, which invalidates a deque's iterators, so the loop
            // returns without taking another step.
            m.second(arg);
            return true;
        }
    }
    return false;
}

void Component::RegisterMethod(std::string name, std::function<void()> fn) {
    methods_.emplace_back(std::move(name), [fn = std::move(fn)](const MethodArg&) { fn(); });
}

void Component::RegisterMethod(std::string name, std::function<void(const MethodArg&)> fn) {
    methods_.emplace_back(std::move(name), std::move(fn));
}

void Component::CallLater(const std::string& name, float delay) {
    runtime().scheduler().ScheduleMethod(id_, name, delay);
}

void Component::CallRepeating(const std::string& name, float firstDelay, float interval) {
    if (interval <= 0) {
        LogError("repeating call '" + name + "' needs an interval above 0");
        return;
    }
    runtime().scheduler().ScheduleMethod(id_, name, firstDelay, interval);
}

void Component::CancelCall(const std::string& name) {
    runtime().scheduler().CancelMethod(id_, name);
}

void Component::CancelAllCalls() {
    runtime().scheduler().CancelAll(id_);
}

bool Component::IsCallPending(const std::string& name) const {
    return runtime().scheduler().IsPending(id_, name);
}

RoutineId Component::StartRoutine(Routine routine) {
    if (!isLive()) {
        LogWarning("a routine cannot start on a component that is switched off");
        return 0;
    }
    return runtime().scheduler().StartRoutine(id_, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    runtime().scheduler().StopRoutine(id);
}

void Component::StopAllRoutines() {
    runtime().scheduler().StopRoutines(id_);
}

}  // namespace gh
