#pragma once
// States by name on layers, each playing a clip in game time; parameters by a stable hash of
// their name; transitions on parameter conditions or at the end of a clip; clip events that call
// a method by name on this object's components.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/AnimationClip.h"
#include "platform/engine/Component.h"

namespace gh {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float floatValue = 0;
    int intValue = 0;
    bool boolValue = false;  // bool and trigger
    uint32_t timesSet = 0;   // trigger: how often it was set, so a watcher sees each one
};

struct AnimatorCondition {
    enum class Mode { IsSet, IsClear, Above, Below, EqualTo, NotEqualTo };
    Mode mode = Mode::IsSet;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string from;  // empty: from any state (never to the state itself)
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // normalised time of `from` at which the transition may happen
    float duration = 0;  // seconds of cross-fade
};

enum class RigBone { Hips, Spine, Chest, Neck, Head, LeftHand, RightHand };

class Animator : public Component {
public:
    // FNV-1a of the name: the same on every run and every peer.
    static constexpr int ParamId(std::string_view name) {
        uint32_t h = 2166136261u;
        for (char c : name) {
            h ^= uint8_t(c);
            h *= 16777619u;
        }
        return int(h);
    }

    Animator();

    // Building the controller (a template does this).
    void AddParameter(std::string name, AnimatorParameterType type);
    int AddLayer(std::string name, float weight = 1);
    // The first state of a layer is where it starts.
    void AddState(int layer, std::string name, AnimationClip clip, float speed = 1);
    void AddTransition(int layer, AnimatorTransition transition);

    // Parameters; an unknown name or a kind that does not match is refused with a warning.
    void SetFloat(int hash, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(ParamId(name), value); }
    float GetFloat(int hash) const;
    float GetFloat(std::string_view name) const { return GetFloat(ParamId(name)); }
    void SetInt(int hash, int value);
    void SetInt(std::string_view name, int value) { SetInt(ParamId(name), value); }
    int GetInt(int hash) const;
    int GetInt(std::string_view name) const { return GetInt(ParamId(name)); }
    void SetBool(int hash, bool value);
    void SetBool(std::string_view name, bool value) { SetBool(ParamId(name), value); }
    bool GetBool(int hash) const;
    bool GetBool(std::string_view name) const { return GetBool(ParamId(name)); }
    // A trigger stays set until a transition uses it or it is reset.
    void SetTrigger(int hash);
    void SetTrigger(std::string_view name) { SetTrigger(ParamId(name)); }
    void ResetTrigger(int hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(ParamId(name)); }
    bool HasParameter(int hash) const { return Find(hash) != nullptr; }
    // How often the trigger was set since the animator was made; 0 for any other parameter.
    uint32_t TriggerCount(std::string_view name) const;
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    // Rises whenever a float, int or bool parameter takes another value (triggers aside), so a
    // watcher reads the parameters again only when one of them moved.
    uint64_t valueChanges() const { return valueChanges_; }
    // Called after a parameter changed (a trigger: whenever it is set or reset), for replication.
    std::function<void(int hash)> onParameterChanged;
    // Called whenever valueChanges() rises: a watcher may sleep until then.
    std::function<void()> onValueChange;

    // States. Layer -1 means the first layer that has the state. Without a normalised time a
    // state that is already playing goes on; otherwise it starts there.
    static constexpr float kKeepTime = -1e30f;
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
    void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
    void BlendTo(std::string_view stateName, float duration, int layer = -1,
                 float normalizedTime = kKeepTime);
    void BlendTo(int stateHash, float duration, int layer = -1, float normalizedTime = kKeepTime);
    const std::string& GetCurrentStateName(int layer = 0) const;
    int GetCurrentStateHash(int layer = 0) const;
    bool IsInState(int layer, std::string_view stateName) const {
        return GetCurrentStateName(layer) == stateName;
    }
    // Time in the current state over its clip's length (past 1 for a clip that looped).
    float GetCurrentNormalizedTime(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    bool HasState(int layer, int stateHash) const;

    int layerCount() const { return int(layers_.size()); }
    int GetLayerIndex(std::string_view name) const;
    const std::string& GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    // Events of a layer with weight 0 are not raised.
    void SetLayerWeight(int layer, float weight);

    float speed = 1;
    bool clipsMoveObject = true;
    // Off: clips play without calling their events' methods (a menu's show characters).
    bool raiseEvents = true;

    void SetRigBone(RigBone bone, Transform* t);
    Transform* RigBoneTransform(RigBone bone) const;

    // Advances every layer by the frame's game time. An animator whose layers can only let time
    // pass (no states, or looping on a state without events, fades or transitions that could be
    // taken) leaves the frame phase until a parameter, state, layer or weight changes; its time
    // catches up then, at the `speed` it had when it paused.
    void OnFrame() override;
    void OnDeactivate() override;
    // Advances by `seconds` now (tests, or an owner that drives the animator itself).
    void Advance(float seconds);

private:
    struct State {
        std::string name;
        int hash;
        AnimationClip clip;
        float speed;
    };
    struct Layer {
        std::string name;
        float weight;
        std::vector<State> states;
        std::vector<AnimatorTransition> transitions;
        int current = -1;
        float time = 0;        // seconds in the current state
        bool entered = false;  // events at time 0 are still due
        float fadeLeft = 0;
        uint64_t entries = 0;    // counts state changes, so events stop when a handler switches
        bool owesSleep = false;  // in the state it paused in: the slept time is still to add
    };
    AnimatorParameter* Find(int hash);
    const AnimatorParameter* Find(int hash) const;
    AnimatorParameter* Expect(int hash, AnimatorParameterType type, const char* op);
    void Changed(int hash);
    void CountValueChange();
    int FindState(const Layer& l, int hash) const;
    void Enter(int layer, int state, float normalizedTime, float fade);
    void Switch(int stateHash, int layer, float normalizedTime, float fade, const char* op);
    bool Passes(const AnimatorTransition& t, const Layer& l) const;
    void ApplyTransitions(int layer);
    void FireEvents(int layer, float from, float to);
    int ResolveLayer(int stateHash, int layer, const char* op) const;
    // Whether the coming frames could do anything but let time pass.
    bool Idle() const;
    void Sleep();
    // Back in the frame phase; the time it slept is added before it next advances.
    void Wake();
    // Adds the time from the pause to `until` to the layers still in the state they paused in.
    void PaySleep(double until);
    float SleptTime(const Layer& l, double until) const;

    std::vector<AnimatorParameter> parameters_;
    uint64_t valueChanges_ = 0;
    std::vector<Layer> layers_;
    std::vector<std::pair<RigBone, uint64_t>> bones_;  // object ids, read as absent once destroyed
    std::vector<int> warned_;                          // hashes already warned about
    bool asleep_ = false;
    bool owesSleep_ = false;  // some layer still waits for its slept time
    double sleptAt_ = 0;      // game time
    float sleptSpeed_ = 1;
};

}  // namespace gh
