// Delayed calls, repeating calls and stepwise routines in simulated time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Steps a Runtime by hand, a sixtieth of a second per frame, and checks when delayed calls,
// repeating calls and routines run. Recorder notes the clock time at which its named methods run,
// Waiter counts how far its routine has got, and SelfStopper destroys its own object from inside a
// routine. The fixture gives each test its own Runtime and Recorder, and game time moves on when a
// test calls Frames.
constexpr float kFrame = 1.0f / 60.0f;

class Recorder : public Component {
public:
    std::vector<double> fired, other;
    Recorder() {
        // The scheduler is asked for a method by this string, so the name here must match the one
        // the tests pass. What gets recorded is the clock's time at the call, not the time asked
        // for.
        RegisterMethod("AnimStop", [this] { fired.push_back(runtime().clock().time()); });
        RegisterMethod("Other", [this] { other.push_back(runtime().clock().time()); });
    }
};

struct Fixture : ::testing::Test {
    // Order matters: scope and rec are both made from rt, so rt has to be declared first.
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    Recorder& rec = rt.scene().CreateObject("r").AddComponent<Recorder>();
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Step(kFrame);
    }
};

using SchedulerTest = Fixture;

TEST_F(SchedulerTest, DelayedCallFiresOnFirstFrameAtOrAfterItsTime) {
    rec.CallLater("AnimStop", 0.35f);
    Frames(20);
    EXPECT_TRUE(rec.fired.empty());
    Frames(1);  // frame 21 reads 0.35 s
    ASSERT_EQ(rec.fired.size(), 1u);
    EXPECT_NEAR(rec.fired[0], 0.35, 1e-5);
    Frames(60);
    EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(SchedulerTest, RepeatingCallKeepsItsGrid) {
    rec.CallRepeating("AnimStop", 10, 5);
    // 21 s cover the calls due at 10, 15 and 20 s; the next would be due at 25 s.
    Frames(60 * 21);
    ASSERT_EQ(rec.fired.size(), 3u);
    // The tolerance is far below one frame (about 0.0167 s), so a repeat that slipped by a frame
    // each time would fail.
    EXPECT_NEAR(rec.fired[0], 10, 1e-3);
    EXPECT_NEAR(rec.fired[1], 15, 1e-3);
    EXPECT_NEAR(rec.fired[2], 20, 1e-3);
}

TEST_F(SchedulerTest, CancellingOneNameLeavesOthers) {
    rec.CallLater("AnimStop", 1);
    rec.CallRepeating("Other", 0.5f, 0.5f);
    rec.CancelCall("AnimStop");
    EXPECT_FALSE(rec.IsCallPending("AnimStop"));
    EXPECT_TRUE(rec.IsCallPending("Other"));
    Frames(120);
    EXPECT_TRUE(rec.fired.empty());
    // Two seconds hold the calls at 0.5, 1.0, 1.5 and 2.0 s, the last of them on frame 120 itself.
    EXPECT_EQ(rec.other.size(), 4u);
    rec.CancelAllCalls();
    Frames(120);
    EXPECT_EQ(rec.other.size(), 4u);
}

TEST_F(SchedulerTest, RepeatingCallNeedsPositiveInterval) {
    // An interval of 0 is refused outright: nothing is queued, not even the first call at 1 s, and
    // the error names the method.
    rec.CallRepeating("AnimStop", 1, 0);
    EXPECT_FALSE(rec.IsCallPending("AnimStop"));
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "AnimStop"));
}

TEST_F(SchedulerTest, CallsOfADestroyedObjectNeverFire) {
    rec.CallLater("AnimStop", 0.1f);
    rt.scene().Destroy(&rec.object());
    Frames(30);  // the component's memory is gone after the first frame: nothing may touch it
    SUCCEED();
}

class Waiter : public Component {
public:
    int steps = 0;
    bool real = false;
    // The count tells where the routine stands: 1 during the one-second wait, 2 while waiting for
    // the next frame, 3 at its end.
    Routine Run() {
        ++steps;
        if (real)
            co_await WaitRealSeconds(1);
        else
            co_await WaitSeconds(1);
        ++steps;
        co_await NextFrame();
        ++steps;
    }
};

TEST_F(SchedulerTest, RoutineWaitsGameTimeThenFrames) {
    auto& w = rt.scene().CreateObject("w").AddComponent<Waiter>();
    w.StartRoutine(w.Run());
    EXPECT_EQ(w.steps, 1);  // runs to its first wait at once
    // 59 frames come to about 0.983 s, just short of the wait; the 60th completes it.
    Frames(59);
    EXPECT_EQ(w.steps, 1);
    Frames(1);
    EXPECT_EQ(w.steps, 2);
    Frames(1);
    EXPECT_EQ(w.steps, 3);
}

TEST_F(SchedulerTest, TimeScaleZeroFreezesGameWaitsButNotRealWaits) {
    auto& game = rt.scene().CreateObject("g").AddComponent<Waiter>();
    auto& real = rt.scene().CreateObject("r2").AddComponent<Waiter>();
    real.real = true;
    game.StartRoutine(game.Run());
    real.StartRoutine(real.Run());
    rec.CallLater("AnimStop", 0.5f);
    // The scale changes after the waits have begun, so waits already pending must obey it too.
    rt.clock().SetTimeScale(0);
    Frames(120);
    EXPECT_EQ(game.steps, 1);
    EXPECT_TRUE(rec.fired.empty());
    // A lower bound, since the routine may also have taken its next-frame step by now.
    EXPECT_GE(real.steps, 2);
    rt.clock().SetTimeScale(1);
    Frames(61);
    EXPECT_GE(game.steps, 2);
    EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(SchedulerTest, RoutineEndsWithItsObjectOrWhenSwitchedOff) {
    auto& gone = rt.scene().CreateObject("gone").AddComponent<Waiter>();
    auto& off = rt.scene().CreateObject("off").AddComponent<Waiter>();
    gone.StartRoutine(gone.Run());
    off.StartRoutine(off.Run());
    Frames(30);
    off.SetEnabled(false);
    EXPECT_EQ(off.steps, 1);
    rt.scene().Destroy(&gone.object());
    Frames(120);
    EXPECT_EQ(off.steps, 1);
    // The count stands in for gone, whose reference must not be used after Destroy. It also shows
    // that the switched-off routine was dropped, not just held.
    EXPECT_EQ(rt.scheduler().routineCount(), 0u);
}

class SelfStopper : public Component {
public:
    int after = 0;
    Routine Run() {
        co_await NextFrame();
        runtime().scene().Destroy(&object());  // the routine's own object goes mid-step
        // This writes to the component after Destroy, so its memory has to last at least until the
        // routine next suspends.
        ++after;
        co_await WaitSeconds(1);
        ++after;
    }
};

TEST_F(SchedulerTest, RoutineThatDestroysItsOwnObjectStopsSafely) {
    auto& s = rt.scene().CreateObject("s").AddComponent<SelfStopper>();
    s.StartRoutine(s.Run());
    // Two frames are far shorter than the one-second wait, so the routine goes because its object
    // went, not because it ran to its end.
    Frames(2);
    EXPECT_EQ(rt.scheduler().routineCount(), 0u);
}

}  // namespace
}  // namespace gh
