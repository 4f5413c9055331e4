#pragma once
// Delayed and repeating calls by method name, engine callbacks after a delay, and the stepwise
// routines of all components, in game time (routines may also wait in real time).
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Routine.h"

namespace gh {

class Clock;
class Scene;
using ComponentId = uint64_t;

class Scheduler {
public:
    Scheduler(Clock& clock, Scene& scene) : clock_(clock), scene_(scene) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls the component's method `name` after `delay` seconds, then every `interval` seconds
    // when interval > 0.
    void ScheduleMethod(ComponentId owner, std::string name, float delay, float interval = 0);
    // Calls fn after `delay` seconds, unless `owner` (0 for none) is gone by then.
    void ScheduleFunction(ComponentId owner, float delay, std::function<void()> fn);
    void CancelMethod(ComponentId owner, const std::string& name);
    void CancelAll(ComponentId owner);
    bool IsPending(ComponentId owner, const std::string& name) const;
    size_t pendingCount() const { return queue_.size() - cancelled_; }

    RoutineId StartRoutine(ComponentId owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(ComponentId owner);
    size_t routineCount() const { return routines_.size(); }

    // The frame's phase for calls and routines: fires every call due by now, then resumes
    // every routine whose wait is over.
    void RunDue();

private:
    struct Entry {
        double due;
        uint64_t seq;
        ComponentId owner;
        std::string name;  // empty for engine callbacks
        float interval;
        std::function<void()> fn;
        bool cancelled = false;
    };
    // The key is kept beside the pointer so ordering the queue touches no entry.
    struct Queued {
        double due;
        uint64_t seq;
        Entry* entry;
    };
    struct Later {
        bool operator()(const Queued& a, const Queued& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct RoutineSlot {
        RoutineId id;
        ComponentId owner;
        Routine routine;
        bool stop = false;
    };

    void Push(Entry* e);
    void Unindex(Entry* e);
    void Recycle(Entry* e);
    bool Due(const Routine::Wake& wake) const;
    void FireCalls();
    void ResumeRoutines();
    void RunStep(RoutineId id, Routine::Handle h);

    Clock& clock_;
    Scene& scene_;
    std::priority_queue<Queued, std::vector<Queued>, Later> queue_;
    std::vector<Entry*> pool_;
    // Queued entries by owner, for cancel and pending lookups.
    std::unordered_map<ComponentId, std::vector<Entry*>> byOwner_;
    size_t cancelled_ = 0;
    uint64_t nextSeq_ = 1;
    std::vector<RoutineSlot> routines_;
    RoutineId nextRoutine_ = 1;
    std::vector<RoutineId> running_;  // routines inside their step, innermost last
    bool deferredStop_ = false;
};

}  // namespace gh
