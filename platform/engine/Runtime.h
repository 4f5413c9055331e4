#pragma once
// One simulated process: its scene, clock, scheduler, stored settings, physics, input, log and
// random source. The program has one; an integration test steps several in turn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/RuntimeSlots.h"

namespace gh {

class Scene;
class Scheduler;
class StoredSettings;
class TemplateRegistry;
class Physics;
class Input;

struct RuntimeOptions {
    std::string name;               // shown in log lines when several runtimes share a terminal
    uint64_t seed = 1;              // of the random source
    std::string settingsPath;       // empty: kept in memory only
    bool settingsReadOnly = false;  // read, but never written (another process owns them)
    std::string logPath;            // empty: no log file
    bool logToTerminal = true;
    bool headless = true;     // nothing is drawn
    bool timePhases = false;  // measure what each phase of every frame costs (frameCost())
};

// Processor time of this thread in each phase of one frame, in milliseconds.
struct FrameCost {
    double receive = 0, update = 0, delayed = 0, physics = 0, afterFrame = 0, send = 0, rest = 0;
    double total() const { return receive + update + delayed + physics + afterFrame + send + rest; }
};

// Hooks that the layers above the engine put into the frame.
enum class FramePhase { Receive, Send, Draw };

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime being stepped (or poked by a test) on this thread.
    static Runtime& Current();
    static Runtime* CurrentOrNull();

    // One frame: receive, per-frame hooks, delayed calls and routines, physics, after-update
    // hooks, send, draw; then destroyed objects are freed and changed settings saved.
    void Step(float frameTime);
    void Step(float frameTime, float realTime);
    // Steps fixed frames until `seconds` of game time have passed (at least one frame).
    void StepFor(float seconds, float frameTime = 1.0f / 60.0f);

    int AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(int id);

    const RuntimeOptions& options() const { return options_; }
    // The last frame's cost by phase, when the options ask for it.
    const FrameCost& frameCost() const { return frameCost_; }
    bool headless() const { return options_.headless; }
    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    Log& log() { return log_; }
    Clock& clock() { return clock_; }
    Random& random() { return random_; }
    RuntimeSlots& slots() { return slots_; }
    Scene& scene() { return *scene_; }
    Scheduler& scheduler() { return *scheduler_; }
    StoredSettings& settings() { return *settings_; }
    TemplateRegistry& templates() { return *templates_; }
    Physics& physics() { return *physics_; }
    Input& input() { return *input_; }

private:
    struct Hook {
        int id;
        FramePhase phase;
        std::function<void()> fn;
    };
    void RunHooks(FramePhase phase);

    RuntimeOptions options_;
    Log log_;
    Clock clock_;
    Random random_;
    RuntimeSlots slots_;
    std::unique_ptr<StoredSettings> settings_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<TemplateRegistry> templates_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Input> input_;
    std::vector<Hook> hooks_;
    int nextHook_ = 1;
    double lastSettingsSave_ = 0;
    bool quitRequested_ = false;
    FrameCost frameCost_;
};

// Makes a runtime current for the life of the scope.
class RuntimeScope {
public:
    explicit RuntimeScope(Runtime& runtime);
    ~RuntimeScope();
    RuntimeScope(const RuntimeScope&) = delete;
    RuntimeScope& operator=(const RuntimeScope&) = delete;

private:
    Runtime* previous_;
};

}  // namespace gh
