/*
 * Builds the subsystems of one runtime and drives them through each frame in a fixed order. The
 * thread-local current pointer is how engine code finds its runtime; RuntimeScope sets it during
 * construction, stepping and destruction and puts the former one back, so several runtimes can
 * take turns on a thread. Hooks and destroyed objects are only marked during a frame and are
 * cleared away near its end.
 */
#include "platform/engine/Runtime.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/engine/Input.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"

namespace gh {

namespace {
double ThreadMilliseconds() {
    // Processor time, not wall time: waiting or sleeping does not count.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
}  // namespace

namespace {
thread_local Runtime* current = nullptr;
}

RuntimeSlots& CurrentRuntimeSlots() {
    return Runtime::Current().slots();
}

size_t NewRuntimeSlotKey() {
    // The counter is shared by all runtimes, so a key means the same slot in each of them while
    // the values stay separate.
    static size_t next = 1;
    return next++;
}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)), log_(options_.name), random_(options_.seed) {
    // Lets constructors below call Current(). A subsystem can be reached only once its own line
    // has run.
    RuntimeScope scope(*this);
    log_.SetTerminal(options_.logToTerminal);
    if (!options_.logPath.empty() && !log_.OpenFile(options_.logPath))
        log_.Write(LogLevel::Warning, "cannot open the log file " + options_.logPath);
    settings_ = std::make_unique<StoredSettings>(options_.settingsPath);
    settings_->SetReadOnly(options_.settingsReadOnly);
    scene_ = std::make_unique<Scene>(*this);
    scheduler_ = std::make_unique<Scheduler>(clock_, *scene_);
    templates_ = std::make_unique<TemplateRegistry>(*scene_);
    physics_ = std::make_unique<Physics>(*scene_);
    input_ = std::make_unique<Input>();
}

Runtime::~Runtime() {
    // OnDeactivate and OnRemove run during Clear and may call Current().
    RuntimeScope scope(*this);
    // Components may still reach every subsystem while they are destroyed.
    scene_->Clear();
    hooks_.clear();
    // Saved after the scene is cleared, so settings written by components on their way out are
    // kept.
    settings_->Save();
    // The scheduler was built on the scene, so it goes first.
    scheduler_.reset();
    scene_.reset();
}

Runtime& Runtime::Current() {
    if (!current) {
        std::fprintf(stderr, "fatal: engine code ran with no current runtime\n");
        std::abort();
    }
    return *current;
}

Runtime* Runtime::CurrentOrNull() {
    return current;
}

int Runtime::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    int id = nextHook_++;
    hooks_.push_back({id, phase, std::move(hook)});
    return id;
}

void Runtime::RemoveFrameHook(int id) {
    // Emptied rather than erased, since RunHooks may be walking the list by index; Step erases it
    // later.
    for (auto& h : hooks_)
        if (h.id == id) h.fn = nullptr;
}

void Runtime::RunHooks(FramePhase phase) {
    // The size is read anew each round, so a hook added for this phase by another hook still runs
    // in this pass.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
        auto fn = hooks_[i].fn;  // a hook may add or remove hooks
        fn();
    }
}

void Runtime::Step(float frameTime) {
    Step(frameTime, frameTime);
}

void Runtime::Step(float frameTime, float realTime) {
    RuntimeScope scope(*this);
    const bool timed = options_.timePhases;
    double mark = timed ? ThreadMilliseconds() : 0;
    // Time since the mark, added to a phase, and a new mark.
    auto took = [&](double& phase) {
        if (!timed) return;
        const double now = ThreadMilliseconds();
        phase = now - mark;
        mark = now;
    };
    clock_.Advance(frameTime, realTime);
    RunHooks(FramePhase::Receive);
    took(frameCost_.receive);
    scene_->RunFrame();
    took(frameCost_.update);
    scheduler_->RunDue();
    took(frameCost_.delayed);
    // Physics gets the clock's frame time, not the argument.
    physics_->Step(clock_.frameTime());
    took(frameCost_.physics);
    scene_->RunAfterFrame();
    took(frameCost_.afterFrame);
    RunHooks(FramePhase::Send);
    took(frameCost_.send);
    if (!options_.headless) RunHooks(FramePhase::Draw);
    // Freed after the last phase, so pointers held during the frame stay readable until here.
    scene_->CollectDestroyed();
    std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
    input_->EndFrame();
    // At most one save a second: values that change every frame must not cost a disk flush each.
    if (settings_->dirty() && clock_.realTime() - lastSettingsSave_ >= 1.0) {
        settings_->Save();
        lastSettingsSave_ = clock_.realTime();
    }
    // Drawing, freeing and saving all fall under rest, as the last mark was taken after Send.
    took(frameCost_.rest);
}

void Runtime::StepFor(float seconds, float frameTime) {
    // The small allowance keeps rounding from costing an extra frame: 0.5 seconds at 0.25 of game
    // time a frame ends after two. A time scale of 0 ends the loop, as the target would never be
    // reached.
    double until = clock_.time() + double(seconds) - 1e-9;
    do {
        Step(frameTime);
    } while (clock_.time() < until && clock_.timeScale() > 0);
}

// Scopes nest: each remembers the one it replaced, so they must end in reverse order.
RuntimeScope::RuntimeScope(Runtime& runtime) : previous_(current) {
    current = &runtime;
}

RuntimeScope::~RuntimeScope() {
    current = previous_;
}

}  // namespace gh
