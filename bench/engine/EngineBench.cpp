// Costs of a frame: per-frame hooks, routines, delayed calls, and physics with many bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine/BoxCollider.h"
#include "platform/engine/Component.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/SphereCollider.h"

namespace gh {
namespace {

// Each step advances the simulation by a sixtieth of a second, however long it takes to compute.
constexpr float kFrame = 1.0f / 60.0f;

RuntimeOptions Quiet() {
    RuntimeOptions o;
    o.logToTerminal = false;
    return o;
}

// Seconds per item, shown by the benchmark library as ns (or us) per component, call or body.
benchmark::Counter PerItem(benchmark::State& state, double itemsPerIteration) {
    // The rate flag divides the items by the measured time and the invert flag turns that over.
    // With 100 iterations of 10000 items in 2 s, that is 500000 items a second, shown as 2 us per
    // item.
    return benchmark::Counter(double(state.iterations()) * itemsPerIteration,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Does next to nothing per frame, so the figure is mostly the cost of reaching the hook and
// reading the clock.
class Ticker : public Component {
public:
    float sum = 0;
    void OnFrame() override { sum += runtime().clock().frameTime(); }
};

void BM_FrameOf10000Updates(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    for (int i = 0; i < 10000; ++i) rt.scene().CreateObject("t").AddComponent<Ticker>();
    rt.Step(kFrame);  // OnBegin runs once
    for (auto _ : state) rt.Step(kFrame);
    state.counters["per_component"] = PerItem(state, 10000);
}
BENCHMARK(BM_FrameOf10000Updates);

// The loop never returns, so the number of live routines stays the same for the whole run and each
// step resumes them all.
class Looper : public Component {
public:
    int frames = 0;
    Routine Run() {
        for (;;) {
            ++frames;
            co_await NextFrame();
        }
    }
};

void BM_FrameOf10000Routines(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    for (int i = 0; i < 10000; ++i) {
        auto& l = rt.scene().CreateObject("l").AddComponent<Looper>();
        l.StartRoutine(l.Run());
    }
    // Untimed, so the first step after the routines are started stays out of the figure.
    rt.Step(kFrame);
    for (auto _ : state) rt.Step(kFrame);
    state.counters["per_routine"] = PerItem(state, 10000);
}
BENCHMARK(BM_FrameOf10000Routines);

// The constructor registers the name that CallLater is given below; the two strings must match.
class Callee : public Component {
public:
    int calls = 0;
    Callee() {
        RegisterMethod("AnimStop", [this] { ++calls; });
    }
};

// Schedules 100 000 calls by name, spread over a second, and steps until every one has fired.
void BM_ScheduleAndFire100000DelayedCalls(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    std::vector<Callee*> callees;
    for (int i = 0; i < 1000; ++i) callees.push_back(&rt.scene().CreateObject("c").AddComponent<Callee>());
    rt.Step(kFrame);
    for (auto _ : state) {
        // Delays run from 0 to 996/997 s. The 100000 calls go round 1000 objects, 100 each, and
        // since 997 differs from 1000 an object's calls don't share one delay: object 0 gets 0,
        // 3/997, 6/997 and so on. Draining the queue afterwards lets the next iteration start with
        // none pending, and the cost of those frame steps is part of the figure per call.
        for (int i = 0; i < 100000; ++i)
            callees[size_t(i % 1000)]->CallLater("AnimStop", float(i % 997) / 997.0f);
        while (rt.scheduler().pendingCount() > 0) rt.Step(kFrame);
    }
    state.counters["per_call"] = PerItem(state, 100000);
}
BENCHMARK(BM_ScheduleAndFire100000DelayedCalls)->Unit(benchmark::kMillisecond);

// 1000 bodies, half spheres and half boxes, on a 32 × 32 grid over a ground box.
std::vector<PhysicsBody*> Drop1000(Runtime& rt, float height) {
    SceneObject& ground = rt.scene().CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    // One unit thick and centred half a unit down, so its top lies at y = 0.
    ground.AddComponent<BoxCollider>().size = {200, 1, 200};
    std::vector<PhysicsBody*> bodies;
    for (int i = 0; i < 1000; ++i) {
        SceneObject& o = rt.scene().CreateObject("b");
        // Columns and rows are 1.5 apart, from -24 to 22.5, and seven start heights stagger the
        // landings. Body 33 is in column 1, row 1: x and z are -22.5, and it starts 1.5 above the
        // given height.
        o.transform().SetPosition(
            {float(i % 32) * 1.5f - 24, height + float(i % 7) * 0.3f, float(i / 32) * 1.5f - 24});
        if (i % 2)
            o.AddComponent<SphereCollider>();
        else
            o.AddComponent<BoxCollider>();
        bodies.push_back(&o.AddComponent<PhysicsBody>());
    }
    return bodies;
}

// Every body resting on the ground and kept awake: contacts solved each frame.
void BM_PhysicsFrame1000AwakeBodies(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    auto bodies = Drop1000(rt, 0.5f);
    // Half a second of settling, outside the timing.
    for (int i = 0; i < 30; ++i) rt.physics().Step(kFrame);
    for (auto _ : state) {
        for (PhysicsBody* b : bodies) b->ApplyForce({0, -1, 0});  // keeps it from sleeping
        rt.physics().Step(kFrame);
    }
    state.counters["per_body"] = PerItem(state, 1000);
}
BENCHMARK(BM_PhysicsFrame1000AwakeBodies)->Unit(benchmark::kMicrosecond);

// Bodies falling from 5 m through their first two seconds: landing, contacts, going to sleep.
void BM_PhysicsFirstTwoSecondsOf1000FallingBodies(benchmark::State& state) {
    for (auto _ : state) {
        // A fall can be measured only once, so each iteration builds a new runtime. Building and
        // tearing it down are kept off the clock, and the timer must run again by the end of the
        // pass because the next one starts by pausing it.
        state.PauseTiming();
        auto rt = std::make_unique<Runtime>(Quiet());
        RuntimeScope scope(*rt);
        Drop1000(*rt, 5);
        state.ResumeTiming();
        for (int i = 0; i < 120; ++i) rt->physics().Step(kFrame);
        state.PauseTiming();
        rt.reset();
        state.ResumeTiming();
    }
    // Divided by bodies and steps: 120000 body steps per iteration.
    state.counters["per_body_frame"] = PerItem(state, 1000 * 120);
}
BENCHMARK(BM_PhysicsFirstTwoSecondsOf1000FallingBodies)->Unit(benchmark::kMillisecond);

void BM_PhysicsFrame1000SleepingBodies(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    Drop1000(rt, 0.5f);
    // Two seconds for the bodies to come to rest. The timed loop applies no force, unlike the
    // awake case, so nothing there wakes them.
    for (int i = 0; i < 120; ++i) rt.physics().Step(kFrame);
    for (auto _ : state) rt.physics().Step(kFrame);
    state.counters["per_body"] = PerItem(state, 1000);
}
BENCHMARK(BM_PhysicsFrame1000SleepingBodies)->Unit(benchmark::kMicrosecond);

// Physics is never stepped here, so the bodies stay at their starting heights. The rays start at
// 48 different x positions, -24 to 23, and slope down along z: from y = 10 at z = -30 they reach y
// = 0 at about z = 3.3, passing over the nearer rows first.
void BM_CastRayAmong1000Colliders(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    Drop1000(rt, 0.5f);
    RayHit hit;
    int n = 0;
    for (auto _ : state) {
        float x = float(n++ % 48) - 24;
        // The result goes to DoNotOptimize so that the compiler can't drop the cast as unused.
        benchmark::DoNotOptimize(rt.physics().CastRay({x, 10, -30}, {0, -0.3f, 1}, 100, hit));
    }
}
BENCHMARK(BM_CastRayAmong1000Colliders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gh
