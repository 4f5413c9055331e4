// Animator parameters, states, transitions and clip events in simulated time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Records the animation events that reach its object, with the state time they came at.
class EventLog : public Component {
public:
    std::vector<std::string> calls;
    std::vector<double> times;
    std::vector<int> args;
    EventLog() {
        for (const char* name : {"AttackStartEvent", "AttackHitEvent", "Step", "DeathEvent"})
            RegisterMethod(name, [this, name](const MethodArg& arg) {
                calls.push_back(name);
                times.push_back(runtime().clock().time());
                args.push_back(arg.has_value() ? std::any_cast<int>(arg) : -1);
            });
    }
    int Count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }
};

// Counts the frames the scene gives it, to show when it sleeps.
class CountingAnimator : public Animator {
public:
    int frames = 0;
    void OnFrame() override {
        ++frames;
        Animator::OnFrame();
    }
};

struct AnimatorTest : ::testing::Test {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    SceneObject& obj = rt.scene().CreateObject("Character");
    EventLog& log = obj.AddComponent<EventLog>();
    Animator& anim = obj.AddComponent<Animator>();

    // Idle (looping, a footstep at 0.25 of 1 s), Attack (0.5 s, events at 0.1 and 0.3) after the
    // "Attack" trigger, back to Idle when it ends; Death from any state on "Death".
    void BuildCharacter() {
        anim.AddParameter("Speed", AnimatorParameterType::Float);
        anim.AddParameter("Weapon", AnimatorParameterType::Int);
        anim.AddParameter("Swimming", AnimatorParameterType::Bool);
        anim.AddParameter("Attack", AnimatorParameterType::Trigger);
        anim.AddParameter("Death", AnimatorParameterType::Trigger);
        AnimationClip idle{"idle", 1, true, {}};
        idle.AddEvent("Step", 0.25f);
        AnimationClip attack{"attack", 0.5f, false, {}};
        attack.AddEvent("AttackStartEvent", 0.1f, 7).AddEvent("AttackHitEvent", 0.3f);
        AnimationClip death{"death", 1, false, {}};
        death.AddEvent("DeathEvent", 0);
        anim.AddState(0, "Idle", idle);
        anim.AddState(0, "Attack", attack);
        anim.AddState(0, "Death", death);
        anim.AddTransition(0, {"Idle", "Attack", {{AnimatorCondition::Mode::IsSet, "Attack"}}});
        anim.AddTransition(0, {"Attack", "Idle", {}, true, 1});
        anim.AddTransition(0, {"", "Death", {{AnimatorCondition::Mode::IsSet, "Death"}}});
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Step(kFrame);
    }
};

TEST_F(AnimatorTest, HashIsStableFnv1a) {
    // Fixed values: peers and later runs must agree on them.
    static_assert(Animator::ParamId("") == int(2166136261u));
    EXPECT_EQ(Animator::ParamId("a"), int(0xe40c292cu));
    EXPECT_EQ(Animator::ParamId("Speed"), Animator::ParamId(std::string("Speed")));
    EXPECT_NE(Animator::ParamId("Attack"), Animator::ParamId("attack"));
}

TEST_F(AnimatorTest, ParametersByNameOrHashAndTheChangeHook) {
    BuildCharacter();
    std::vector<int> changed;
    anim.onParameterChanged = [&](int h) { changed.push_back(h); };
    const int speed = Animator::ParamId("Speed");
    const uint64_t before = anim.valueChanges();
    anim.SetFloat(speed, 0.5f);
    anim.SetFloat("Speed", 0.5f);  // unchanged: no call
    anim.SetInt("Weapon", 3);
    anim.SetBool("Swimming", true);
    anim.SetTrigger("Attack");
    // Values that moved count; the same value again and triggers do not.
    EXPECT_EQ(anim.valueChanges(), before + 3);
    EXPECT_FLOAT_EQ(anim.GetFloat("Speed"), 0.5f);
    EXPECT_EQ(anim.GetInt(Animator::ParamId("Weapon")), 3);
    EXPECT_TRUE(anim.GetBool("Swimming"));
    EXPECT_TRUE(anim.GetBool("Attack"));
    anim.ResetTrigger("Attack");
    EXPECT_FALSE(anim.GetBool("Attack"));
    // A watcher counts every time a trigger is set, also while it was still set.
    anim.SetTrigger("Death");
    anim.SetTrigger("Death");
    EXPECT_EQ(anim.TriggerCount("Death"), 2u);
    EXPECT_EQ(anim.TriggerCount("Attack"), 1u);
    EXPECT_EQ(anim.TriggerCount("Swimming"), 0u);
    EXPECT_EQ(changed, (std::vector<int>{speed, Animator::ParamId("Weapon"), Animator::ParamId("Swimming"),
                                         Animator::ParamId("Attack"), Animator::ParamId("Attack"),
                                         Animator::ParamId("Death"), Animator::ParamId("Death")}));
    // Unknown names and wrong kinds are refused, with one warning each.
    anim.SetFloat("Sped", 1);
    anim.SetFloat("Sped", 2);
    anim.SetInt("Speed", 1);
    EXPECT_EQ(anim.GetFloat("Sped"), 0);
    EXPECT_FLOAT_EQ(anim.GetFloat("Speed"), 0.5f);
    EXPECT_EQ(rt.log().Count(LogLevel::Warning), 2);
    ASSERT_EQ(anim.parameters().size(), 5u);
    EXPECT_EQ(anim.parameters()[1].name, "Weapon");
}

TEST_F(AnimatorTest, TriggerPlaysTheAttackOnceAndItsEventsFireOnce) {
    BuildCharacter();
    Frames(1);
    EXPECT_EQ(anim.GetCurrentStateName(), "Idle");
    anim.SetTrigger("Attack");
    Frames(1);
    EXPECT_EQ(anim.GetCurrentStateName(), "Attack");
    EXPECT_FALSE(anim.GetBool("Attack"));             // spent by the transition
    const double start = rt.clock().time() - kFrame;  // the frame that entered Attack began here
    Frames(60);
    EXPECT_EQ(anim.GetCurrentStateName(), "Idle");
    ASSERT_EQ(log.Count("AttackStartEvent"), 1);
    ASSERT_EQ(log.Count("AttackHitEvent"), 1);
    auto at = [&](const char* name) {
        for (size_t i = 0; i < log.calls.size(); ++i)
            if (log.calls[i] == name) return i;
        return size_t(0);
    };
    // Each on the first frame whose state time reaches the event's time.
    EXPECT_NEAR(log.times[at("AttackStartEvent")] - start, 0.1, kFrame + 1e-4);
    EXPECT_GE(log.times[at("AttackStartEvent")] - start, 0.1 - 1e-4);
    EXPECT_NEAR(log.times[at("AttackHitEvent")] - start, 0.3, kFrame + 1e-4);
    EXPECT_EQ(log.args[at("AttackStartEvent")], 7);
    EXPECT_EQ(log.args[at("AttackHitEvent")], -1);
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventOncePerPass) {
    BuildCharacter();
    rt.StepFor(3.2f);
    EXPECT_EQ(log.Count("Step"), 3);  // 0.25, 1.25 and 2.25 s of the state
    rt.StepFor(0.1f);
    ASSERT_EQ(log.Count("Step"), 4);  // and 3.25
    for (size_t i = 1; i < log.times.size(); ++i)
        EXPECT_NEAR(log.times[i] - log.times[i - 1], 1, kFrame + 1e-4);
}

TEST_F(AnimatorTest, BigFramesAndSpeedStillFireEveryPass) {
    BuildCharacter();
    anim.speed = 2;
    for (int i = 0; i < 3; ++i) rt.Step(0.75f);  // 4.5 s of state time
    EXPECT_EQ(log.Count("Step"), 5);             // 0.25 ... 4.25
    anim.SetLayerWeight(0, 0);
    rt.Step(1);
    EXPECT_EQ(log.Count("Step"), 5);  // a silent layer raises nothing
}

TEST_F(AnimatorTest, PlayAndCrossFadeByName) {
    BuildCharacter();
    Frames(1);
    anim.Play("Death");
    EXPECT_EQ(anim.GetCurrentStateHash(), Animator::ParamId("Death"));
    Frames(1);
    EXPECT_EQ(log.Count("DeathEvent"), 1);  // an event at 0 fires on entering
    // Playing the current state again goes on; with a time it starts there.
    for (int i = 0; i < 30; ++i) {
        anim.Play("Death");
        Frames(1);
    }
    EXPECT_EQ(log.Count("DeathEvent"), 1);
    EXPECT_GT(anim.GetCurrentNormalizedTime(), 0.5f);
    anim.Play("Death", 0, 0);
    Frames(1);
    EXPECT_EQ(log.Count("DeathEvent"), 2);
    anim.BlendTo("Idle", 0.25f);
    EXPECT_TRUE(anim.IsInTransition(0));
    Frames(20);
    EXPECT_FALSE(anim.IsInTransition(0));
    EXPECT_TRUE(anim.IsInState(0, "Idle"));
    anim.Play("Dance");
    EXPECT_TRUE(anim.IsInState(0, "Idle"));
    EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "Play: no such state"));
}

TEST_F(AnimatorTest, LayersKeepTheirOwnStates) {
    BuildCharacter();
    int upper = anim.AddLayer("Upper", 0.5f);
    anim.AddState(upper, "Bow_Idle", {"bow idle", 1, true, {}});
    anim.AddState(upper, "Bow_Attack_Shoot", {"bow shot", 0.4f, false, {}});
    anim.AddTransition(upper, {"Bow_Attack_Shoot", "Bow_Idle", {}, true, 1});
    EXPECT_EQ(anim.GetLayerIndex("Upper"), 1);
    anim.Play("Bow_Attack_Shoot");  // found on the layer that has it
    EXPECT_EQ(anim.GetCurrentStateName(upper), "Bow_Attack_Shoot");
    EXPECT_EQ(anim.GetCurrentStateName(0), "Idle");
    rt.StepFor(0.5f);
    EXPECT_EQ(anim.GetCurrentStateName(upper), "Bow_Idle");
    EXPECT_FLOAT_EQ(anim.GetLayerWeight(upper), 0.5f);
}

TEST_F(AnimatorTest, EventHandlerMayDestroyTheObject) {
    BuildCharacter();
    // Counts outside the object, which is gone by the time the test looks.
    class Destroyer : public Component {
    public:
        explicit Destroyer(int& hits) {
            RegisterMethod("AttackStartEvent", [this] { object().scene().Destroy(&object()); });
            RegisterMethod("AttackHitEvent", [&hits] { ++hits; });
        }
    };
    int hits = 0;
    obj.AddComponent<Destroyer>(hits);
    anim.SetTrigger("Attack");
    Frames(60);
    EXPECT_EQ(rt.scene().Find("Character"), nullptr);
    EXPECT_EQ(hits, 0);
}

TEST_F(AnimatorTest, TimeScaleZeroHoldsTheClip) {
    BuildCharacter();
    anim.SetTrigger("Attack");
    Frames(2);
    rt.clock().SetTimeScale(0);
    for (int i = 0; i < 120; ++i) rt.Step(kFrame);
    EXPECT_EQ(anim.GetCurrentStateName(), "Attack");
    EXPECT_EQ(log.Count("AttackHitEvent"), 0);
}

TEST_F(AnimatorTest, AnIdleAnimatorSleepsAndStillTakesItsTransitionsAndFiresItsEventsOnAChange) {
    using Mode = AnimatorCondition::Mode;
    SceneObject& o = rt.scene().CreateObject("Sleeper");
    EventLog& events = o.AddComponent<EventLog>();
    CountingAnimator& a = o.AddComponent<CountingAnimator>();
    a.AddParameter("Speed", AnimatorParameterType::Float);
    a.AddParameter("Attack", AnimatorParameterType::Trigger);
    a.AddState(0, "Idle", {"idle", 1, true, {}});
    AnimationClip attack{"attack", 0.5f, false, {}};
    attack.AddEvent("AttackHitEvent", 0.3f);
    a.AddState(0, "Attack", attack);
    a.AddState(0, "Run", {"run", 1, true, {}});
    a.AddTransition(0, {"Idle", "Attack", {{Mode::IsSet, "Attack"}}});
    a.AddTransition(0, {"Attack", "Idle", {}, true, 1});
    a.AddTransition(0, {"Idle", "Run", {{Mode::Above, "Speed", 0.5f}}});
    Frames(2);
    const int awake = a.frames;
    Frames(120);
    EXPECT_EQ(a.frames, awake);  // looping where nothing is due: no frames
    EXPECT_NEAR(a.GetCurrentNormalizedTime(), 122 * kFrame, 1e-3);
    a.SetTrigger("Attack");
    const double set = rt.clock().time();
    Frames(1);
    EXPECT_TRUE(a.IsInState(0, "Attack"));
    EXPECT_NEAR(a.GetCurrentNormalizedTime(), kFrame / 0.5f, 1e-4);  // the slept time stays with Idle
    Frames(60);
    ASSERT_EQ(events.Count("AttackHitEvent"), 1);
    EXPECT_NEAR(events.times[0] - set, 0.3, kFrame + 1e-4);
    EXPECT_TRUE(a.IsInState(0, "Idle"));  // back at the clip's end
    Frames(60);
    a.SetFloat("Speed", 1);
    Frames(1);
    EXPECT_TRUE(a.IsInState(0, "Run"));
    // Played by name while asleep, a state starts at once.
    Frames(60);
    a.Play("Attack");
    Frames(30);
    EXPECT_EQ(events.Count("AttackHitEvent"), 2);
}

TEST_F(AnimatorTest, NoStatesOrASilentLayerSleepUntilAStateComesOrTheWeightRises) {
    SceneObject& o = rt.scene().CreateObject("Creature");
    EventLog& events = o.AddComponent<EventLog>();
    CountingAnimator& a = o.AddComponent<CountingAnimator>();
    a.AddParameter("Speed", AnimatorParameterType::Float);
    Frames(30);
    EXPECT_EQ(a.frames, 1);
    a.SetFloat("Speed", 2);  // wakes it for a frame: still nothing to play
    Frames(30);
    EXPECT_EQ(a.frames, 2);
    AnimationClip walk{"walk", 1, true, {}};
    walk.AddEvent("Step", 0.25f);
    a.AddState(0, "Walk", walk);
    Frames(30);
    EXPECT_EQ(events.Count("Step"), 1);
    EXPECT_EQ(a.frames, 32);  // a clip with events keeps it awake
    a.SetLayerWeight(0, 0);
    Frames(120);
    EXPECT_EQ(a.frames, 33);
    EXPECT_EQ(events.Count("Step"), 1);
    a.SetLayerWeight(0, 1);  // 2.5 s into the clip: the next step is at 3.25
    Frames(40);
    EXPECT_EQ(events.Count("Step"), 1);
    Frames(10);
    EXPECT_EQ(events.Count("Step"), 2);
}

}  // namespace
}  // namespace gh
