/*
 * Runs one state machine per layer against game time. Each frame `OnFrame` settles any slept time
 * and calls `Advance`, which for each layer with states takes at most one transition, moves the
 * clip's time on and then calls the methods of the events it passed. Setters and `Play` change the
 * shared parameters and layers between frames and wake a paused animator, while the time it missed
 * stays owed until it next advances. Listeners and event handlers may call back into the animator,
 * so layers are indexed again after them.
 */
#include "platform/engine/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

namespace {
// Bounds the passes of a looping clip looked at per event in one step, so a very short clip or a
// long step cannot flood the handlers; passes beyond it are dropped.
constexpr int kMaxLoopsPerFrame = 100;
// Returned by reference when there is no name to give, so it has to outlive the call.
const std::string kNone;
}  // namespace

Animator::Animator() {
    // Layer 0 exists from the start, so states can be added without calling `AddLayer`.
    layers_.push_back({"Base Layer", 1, {}, {}});
}

void Animator::AddParameter(std::string name, AnimatorParameterType type) {
    int hash = ParamId(name);
    // The hash is the identity: the first declaration stays, and another name with the same hash
    // would be refused too.
    if (Find(hash)) {
        LogWarning("animator parameter '" + name + "' is declared twice");
        return;
    }
    parameters_.push_back({std::move(name), hash, type});
    // A new parameter counts as a change so that watchers read the list again, and the wake lets
    // transitions that already named it be tried.
    CountValueChange();
    Wake();
}

int Animator::AddLayer(std::string name, float weight) {
    Wake();
    layers_.push_back({std::move(name), weight, {}, {}});
    return int(layers_.size()) - 1;
}

void Animator::AddState(int layer, std::string name, AnimationClip clip, float stateSpeed) {
    if (layer < 0 || layer >= layerCount()) {
        LogError("animator has no layer " + std::to_string(layer) + " for state '" + name + "'");
        return;
    }
    Wake();
    int hash = ParamId(name);
    layers_[size_t(layer)].states.push_back({std::move(name), hash, std::move(clip), stateSpeed});
}

void Animator::AddTransition(int layer, AnimatorTransition transition) {
    if (layer < 0 || layer >= layerCount()) {
        LogError("animator has no layer " + std::to_string(layer) + " for a transition");
        return;
    }
    Wake();
    layers_[size_t(layer)].transitions.push_back(std::move(transition));
}

AnimatorParameter* Animator::Find(int hash) {
    for (auto& p : parameters_)
        if (p.hash == hash) return &p;
    return nullptr;
}

const AnimatorParameter* Animator::Find(int hash) const {
    for (const auto& p : parameters_)
        if (p.hash == hash) return &p;
    return nullptr;
}

// The setters treat null as nothing to do, so a call of the wrong kind never writes to a value
// field the parameter does not use.
AnimatorParameter* Animator::Expect(int hash, AnimatorParameterType type, const char* op) {
    AnimatorParameter* p = Find(hash);
    if (p && p->type == type) return p;
    // Once per parameter, so a wrong name set every frame does not flood the log.
    if (std::find(warned_.begin(), warned_.end(), hash) == warned_.end()) {
        warned_.push_back(hash);
        const std::string& who = object().name();
        LogWarning(std::string("animator on '") + who + "': " + op + ": " +
                   (p ? "parameter '" + p->name + "' is of another kind"
                      : "no parameter with hash " + std::to_string(hash)));
    }
    return nullptr;
}

void Animator::CountValueChange() {
    // Raised before the callback, so a watcher called from it already sees the new count.
    ++valueChanges_;
    if (onValueChange) onValueChange();
}

void Animator::Changed(int hash) {
    Wake();
    if (onParameterChanged) onParameterChanged(hash);
}

// The value is stored before either callback runs, so a listener reads the new one. An equal value
// neither wakes the animator nor reports anything. `SetInt` and `SetBool` follow the same steps.
void Animator::SetFloat(int hash, float value) {
    if (AnimatorParameter* p = Expect(hash, AnimatorParameterType::Float, "SetFloat");
        p && p->floatValue != value) {
        p->floatValue = value;
        CountValueChange();
        Changed(hash);
    }
}

// Unlike the setters, the getters give no warning: a wrong hash or kind reads as 0 or false.
float Animator::GetFloat(int hash) const {
    const AnimatorParameter* p = Find(hash);
    return p && p->type == AnimatorParameterType::Float ? p->floatValue : 0.0f;
}

void Animator::SetInt(int hash, int value) {
    if (AnimatorParameter* p = Expect(hash, AnimatorParameterType::Int, "SetInt");
        p && p->intValue != value) {
        p->intValue = value;
        CountValueChange();
        Changed(hash);
    }
}

int Animator::GetInt(int hash) const {
    const AnimatorParameter* p = Find(hash);
    return p && p->type == AnimatorParameterType::Int ? p->intValue : 0;
}

void Animator::SetBool(int hash, bool value) {
    if (AnimatorParameter* p = Expect(hash, AnimatorParameterType::Bool, "SetBool");
        p && p->boolValue != value) {
        p->boolValue = value;
        CountValueChange();
        Changed(hash);
    }
}

bool Animator::GetBool(int hash) const {
    const AnimatorParameter* p = Find(hash);
    return p && (p->type == AnimatorParameterType::Bool || p->type == AnimatorParameterType::Trigger) &&
           p->boolValue;
}

// Two calls before a transition still leave one set trigger, but `timesSet` rises by two and the
// listener is called twice.
void Animator::SetTrigger(int hash) {
    if (AnimatorParameter* p = Expect(hash, AnimatorParameterType::Trigger, "SetTrigger")) {
        p->boolValue = true;
        ++p->timesSet;
        Changed(hash);
    }
}

uint32_t Animator::TriggerCount(std::string_view name) const {
    const AnimatorParameter* p = Find(ParamId(name));
    return p && p->type == AnimatorParameterType::Trigger ? p->timesSet : 0;
}

void Animator::ResetTrigger(int hash) {
    if (AnimatorParameter* p = Expect(hash, AnimatorParameterType::Trigger, "ResetTrigger")) {
        bool was = p->boolValue;
        p->boolValue = false;
        // Resetting a trigger that is already clear is no change, so doing it every frame does not
        // keep the animator awake.
        if (was) Changed(hash);
    }
}

// When two states share a name, the one added first is found.
int Animator::FindState(const Layer& l, int hash) const {
    for (size_t i = 0; i < l.states.size(); ++i)
        if (l.states[i].hash == hash) return int(i);
    return -1;
}

bool Animator::HasState(int layer, int stateHash) const {
    return layer >= 0 && layer < layerCount() && FindState(layers_[size_t(layer)], stateHash) >= 0;
}

int Animator::ResolveLayer(int stateHash, int layer, const char* op) const {
    if (layer < 0) {
        for (int i = 0; i < layerCount(); ++i)
            if (HasState(i, stateHash)) return i;
    } else if (HasState(layer, stateHash)) {
        return layer;
    }
    LogWarning(std::string("animator on '") + object().name() + "': " + op + ": no such state (hash " +
               std::to_string(stateHash) + ")");
    return -1;
}

void Animator::Enter(int layer, int state, float normalizedTime, float fade) {
    Wake();
    Layer& l = layers_[size_t(layer)];
    // Slept time belongs to the state being left, so it must not be added to the new one.
    l.owesSleep = false;
    l.current = state;
    // For a clip of 2 seconds, a normalised time of 0.25 starts at 0.5 seconds; negative times
    // start at 0.
    l.time = std::max(normalizedTime, 0.0f) * l.states[size_t(state)].clip.length;
    l.entered = true;
    l.fadeLeft = std::max(fade, 0.0f);
    // A restart of the same state counts too, so `FireEvents` drops what was left of the old pass.
    ++l.entries;
}

void Animator::Switch(int stateHash, int layer, float normalizedTime, float fade, const char* op) {
    int li = ResolveLayer(stateHash, layer, op);
    if (li < 0) return;
    Layer& l = layers_[size_t(li)];
    int state = FindState(l, stateHash);
    // The exact comparison works because the marker is passed through unchanged. With it, a state
    // already playing keeps its time and fade, and any other starts at 0.
    if (normalizedTime == kKeepTime) {
        if (state == l.current) return;
        normalizedTime = 0;
    }
    Enter(li, state, normalizedTime, fade);
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Switch(ParamId(stateName), layer, normalizedTime, 0, "Play");
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    Switch(stateHash, layer, normalizedTime, 0, "Play");
}

void Animator::BlendTo(std::string_view stateName, float duration, int layer, float normalizedTime) {
    Switch(ParamId(stateName), layer, normalizedTime, duration, "BlendTo");
}

void Animator::BlendTo(int stateHash, float duration, int layer, float normalizedTime) {
    Switch(stateHash, layer, normalizedTime, duration, "BlendTo");
}

const std::string& Animator::GetCurrentStateName(int layer) const {
    if (layer < 0 || layer >= layerCount()) return kNone;
    const Layer& l = layers_[size_t(layer)];
    // Before the first step no state has been entered, so the one `Advance` will start with is
    // reported.
    if (l.current >= 0) return l.states[size_t(l.current)].name;
    return l.states.empty() ? kNone : l.states.front().name;
}

int Animator::GetCurrentStateHash(int layer) const {
    return ParamId(GetCurrentStateName(layer));
}

float Animator::GetCurrentNormalizedTime(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    const Layer& l = layers_[size_t(layer)];
    if (l.current < 0) return 0;
    float len = l.states[size_t(l.current)].clip.length;
    // A paused layer reads as if it had kept running: its slept time is added to the result but
    // not yet to the layer. A clip of length 0 counts as finished, so an exit time of 1 is met at
    // once.
    return len > 0 ? (l.time + SleptTime(l, runtime().clock().time())) / len : 1.0f;
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[size_t(layer)].fadeLeft > 0;
}

int Animator::GetLayerIndex(std::string_view name) const {
    for (int i = 0; i < layerCount(); ++i)
        if (layers_[size_t(i)].name == name) return i;
    return -1;
}

const std::string& Animator::GetLayerName(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[size_t(layer)].name : kNone;
}

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[size_t(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= layerCount()) return;
    // `Idle` ignores the events of a layer at weight 0, so a raised weight can end the reason for
    // pausing.
    Wake();
    layers_[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetRigBone(RigBone bone, Transform* t) {
    // Removing the old entry first keeps at most one per bone; a null transform only removes.
    std::erase_if(bones_, [bone](const auto& b) { return b.first == bone; });
    if (t) bones_.push_back({bone, t->object().id()});
}

Transform* Animator::RigBoneTransform(RigBone bone) const {
    for (const auto& [b, id] : bones_)
        if (b == bone)
            if (SceneObject* o = object().scene().Resolve(id)) return &o->transform();
    return nullptr;
}

// Every condition must hold, and a transition without conditions passes once its exit time allows.
// `l` must be an element of `layers_`, since its index comes from the pointer difference.
bool Animator::Passes(const AnimatorTransition& t, const Layer& l) const {
    if (t.hasExitTime) {
        if (l.current < 0 || l.states[size_t(l.current)].name != t.from) return false;
        if (GetCurrentNormalizedTime(int(&l - layers_.data())) < t.exitTime) return false;
    }
    for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter* p = Find(ParamId(c.parameter));
        if (!p) return false;
        // Each kind is read as a float, with bools and triggers as 1 or 0, so one set of modes
        // serves them all.
        float v = p->type == AnimatorParameterType::Float ? p->floatValue
                  : p->type == AnimatorParameterType::Int ? float(p->intValue)
                                                          : (p->boolValue ? 1.0f : 0.0f);
        bool ok = false;
        switch (c.mode) {
            case AnimatorCondition::Mode::IsSet:
                ok = v != 0;
                break;
            case AnimatorCondition::Mode::IsClear:
                ok = v == 0;
                break;
            case AnimatorCondition::Mode::Above:
                ok = v > c.threshold;
                break;
            case AnimatorCondition::Mode::Below:
                ok = v < c.threshold;
                break;
            case AnimatorCondition::Mode::EqualTo:
                ok = v == c.threshold;
                break;
            case AnimatorCondition::Mode::NotEqualTo:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::ApplyTransitions(int layer) {
    Layer& l = layers_[size_t(layer)];
    const std::string& current = l.current >= 0 ? l.states[size_t(l.current)].name : kNone;
    const AnimatorTransition* chosen = nullptr;
    // Transitions from any state first, then those of the current state, each in added order.
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (const AnimatorTransition& t : l.transitions) {
            bool fromAny = t.from.empty();
            if (fromAny != (pass == 0)) continue;
            // Without the check on `to`, a lasting condition on a transition from any state would
            // restart its target every frame.
            if (fromAny ? t.to == current : t.from != current) continue;
            if (Passes(t, l)) {
                chosen = &t;
                break;
            }
        }
    }
    if (!chosen) return;
    // Looked up before the triggers are cleared, so a missing target spends none.
    int target = FindState(l, ParamId(chosen->to));
    if (target < 0) {
        LogWarning("animator on '" + object().name() + "': transition to missing state '" + chosen->to + "'");
        return;
    }
    // The triggers a transition used are spent.
    for (const AnimatorCondition& c : chosen->conditions) {
        AnimatorParameter* p = Find(ParamId(c.parameter));
        if (p && p->type == AnimatorParameterType::Trigger && p->boolValue) {
            // Cleared at once, so a layer handled later in the same step no longer sees the
            // trigger.
            p->boolValue = false;
            Changed(p->hash);
        }
    }
    Enter(layer, target, 0, chosen->duration);
}

void Animator::FireEvents(int layer, float from, float to) {
    if (!raiseEvents) return;
    Layer& l = layers_[size_t(layer)];
    const State& s = l.states[size_t(l.current)];
    const float len = s.clip.length;
    // Only the first step after entering includes its own start, so an event at 0 is called then
    // and one on a later boundary is not called twice. The flag is cleared before handlers run,
    // because a handler that calls `Play` sets it anew.
    const bool inclusive = l.entered;
    l.entered = false;
    struct Due {
        float at;
        size_t index;
    };
    std::vector<Due> due;
    for (size_t i = 0; i < s.clip.events.size(); ++i) {
        float e = s.clip.events[i].time;
        if (s.clip.loop && len > 0) {
            // Every pass of the event's time inside (from, to].
            float k = std::floor((from - e) / len);
            // This lies at or before `from`. With length 2, an event at 0.5 and a step from 1.9 to
            // 4.6, k is 0: 0.5 is skipped, 2.5 and 4.5 are due, and 6.5 ends the loop.
            float at = e + k * len;
            for (int n = 0; n < kMaxLoopsPerFrame; ++n, at += len) {
                if (at < from || (at == from && !inclusive)) continue;
                if (at > to) break;
                due.push_back({at, i});
            }
        } else if ((e > from || (inclusive && e >= from)) && e <= to && e <= len) {
            // Without looping, an event placed past the clip's length is not called, even though
            // the layer's time runs on.
            due.push_back({e, i});
        }
    }
    if (due.empty()) return;
    // Looped passes were collected event by event, so they are put in time order here; events due
    // at the same time keep the clip's order.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
    // The clip is copied: a handler may add states and move the layer's storage.
    AnimationClip clip = s.clip;
    const uint64_t entries = l.entries;
    for (const Due& d : due) {
        // A handler may destroy the animator or switch the state, and the remaining events belong
        // to the state that was left. The layer is indexed each time because its storage may have
        // moved.
        if (destroyed() || layers_[size_t(layer)].entries != entries) return;
        const AnimationEvent& ev = clip.events[d.index];
        object().CallOnObject(ev.functionName, ev.arg, false);
    }
}

void Animator::Advance(float seconds) {
    // When an owner calls this on a paused animator, the missed time is settled up to now and
    // `seconds` comes on top.
    if (asleep_) {
        Wake();
        PaySleep(runtime().clock().time());
    }
    for (int li = 0; li < layerCount() && !destroyed(); ++li) {
        Layer& l = layers_[size_t(li)];
        if (l.states.empty()) continue;
        if (l.current < 0) Enter(li, 0, 0, 0);
        // Tested on the time the previous step reached, so a clip that crosses its exit time in
        // this step leaves in the next.
        ApplyTransitions(li);
        // Fetched again because spending a trigger calls the listener, which may add a layer and
        // move the storage.
        Layer& now = layers_[size_t(li)];
        const State& s = now.states[size_t(now.current)];
        float from = now.time;
        // A negative speed holds the clip still instead of running it back. The time moves before
        // the events are called, so a handler's `Play` is not overwritten.
        now.time += std::max(seconds * speed * s.speed, 0.0f);
        // The fade runs in the given seconds, whatever the two speeds are.
        now.fadeLeft = std::max(now.fadeLeft - seconds, 0.0f);
        // At weight 0 the events due at the start are given up, so raising the weight later does
        // not call them late.
        if (now.weight > 0)
            FireEvents(li, from, now.time);
        else
            now.entered = false;
    }
}

void Animator::OnFrame() {
    // Paused at 10.0 and back in a frame that ends at 12.0 with a frame time of 0.02, it is paid
    // 1.98 seconds and then advances the last 0.02.
    const Clock& clock = runtime().clock();
    // Asleep it missed the frames before this one; this one it advances now.
    PaySleep(clock.time() - double(clock.frameTime()));
    Advance(clock.frameTime());
    // An event handler may have destroyed the animator during the step.
    if (!destroyed() && Idle()) Sleep();
}

void Animator::OnDeactivate() {
    // Switched off it would not advance: what it slept counts up to now.
    if (!asleep_) return;
    PaySleep(runtime().clock().time());
    Wake();
}

bool Animator::Idle() const {
    for (const Layer& l : layers_) {
        if (l.states.empty()) continue;
        // A first state not yet entered, events due at the start and a running fade each need
        // another step.
        if (l.current < 0 || l.entered || l.fadeLeft > 0) return false;
        const State& s = l.states[size_t(l.current)];
        if (l.weight > 0 && !s.clip.events.empty()) return false;
        for (const AnimatorTransition& t : l.transitions) {
            const bool fromAny = t.from.empty();
            if (fromAny ? t.to == s.name : t.from != s.name) continue;
            // Time alone could still let it pass.
            if (t.hasExitTime && !fromAny && GetCurrentNormalizedTime(int(&l - layers_.data())) < t.exitTime)
                return false;
            // One that passes now is taken in the next step. One that fails on its conditions can
            // only change through a parameter call, and those wake the animator.
            if (Passes(t, l)) return false;
        }
    }
    return true;
}

void Animator::Sleep() {
    asleep_ = true;
    owesSleep_ = true;
    sleptAt_ = runtime().clock().time();
    // `speed` is a public field that can change without a wake, so the value in force at the pause
    // is kept for the missed time.
    sleptSpeed_ = speed;
    // A layer that has not entered a state has no clip time to catch up.
    for (Layer& l : layers_) l.owesSleep = l.current >= 0;
    PauseFrameHook(true);
}

// `owesSleep_` is left set: an animator can be awake and still owe time, which is why there are
// two flags.
void Animator::Wake() {
    if (!asleep_) return;
    asleep_ = false;
    PauseFrameHook(false);
}

float Animator::SleptTime(const Layer& l, double until) const {
    if (!l.owesSleep) return 0;
    // Subtracting as doubles first keeps short spans exact late in a long game. Three seconds at
    // animator speed 2 and state speed 0.5 give 3 seconds of clip; an `until` before the pause
    // gives 0.
    return std::max(float(until - sleptAt_) * sleptSpeed_ * l.states[size_t(l.current)].speed, 0.0f);
}

void Animator::PaySleep(double until) {
    // The time is paid once per pause, so a frame that follows a direct `Advance` adds nothing
    // more.
    if (!owesSleep_) return;
    owesSleep_ = false;
    for (Layer& l : layers_) {
        // Must come before the layer's flag is cleared, since `SleptTime` gives 0 without it.
        l.time += SleptTime(l, until);
        l.owesSleep = false;
    }
}

}  // namespace gh
