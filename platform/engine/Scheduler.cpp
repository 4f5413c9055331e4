/*
 * Runs delayed calls and stepwise routines once a frame, calls first. Calls sit in a queue ordered
 * by due time and then by sequence number, with an index by owner for cancelling and lookups.
 * Cancelling just marks an entry; the queue drops it when it comes due, and its memory returns to
 * a pool. Routines stay in a vector whose slots are removed at the end of the resume phase, so a
 * stop in the middle of a step moves nothing.
 */
#include "platform/engine/Scheduler.h"

#include <algorithm>

#include "platform/engine/Clock.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace gh {

namespace {
// Frame times are sums of floats: a call due at 0.35 s must fire on the frame that reads 0.35.
constexpr double kTimeSlack = 1e-6;
}  // namespace

Scheduler::~Scheduler() {
    while (!queue_.empty()) {
        delete queue_.top().entry;
        queue_.pop();
    }
    for (Entry* e : pool_) delete e;
}

void Scheduler::Push(Entry* e) {
    // Calls due at the same time fire in the order they were scheduled, because the lower number
    // wins the tie. An entry with owner 0 stays out of the index, so no cancel can reach it.
    e->seq = nextSeq_++;
    queue_.push({e->due, e->seq, e});
    if (e->owner) byOwner_[e->owner].push_back(e);
}

void Scheduler::Unindex(Entry* e) {
    if (!e->owner) return;
    auto it = byOwner_.find(e->owner);
    if (it == byOwner_.end()) return;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), e);
    // The last entry fills the gap, so removal shifts nothing and the order within an owner's list
    // carries no meaning.
    if (pos != list.end()) {
        *pos = list.back();
        list.pop_back();
    }
    if (list.empty()) byOwner_.erase(it);
}

void Scheduler::Recycle(Entry* e) {
    // Dropping the function here frees what it captured now, not when the entry is used again.
    e->fn = nullptr;
    e->name.clear();
    pool_.push_back(e);
}

void Scheduler::ScheduleMethod(ComponentId owner, std::string name, float delay, float interval) {
    // A negative delay is accepted with a positive interval and counts as zero: delay -1 with
    // interval 5 is due at once, then five seconds after that.
    if (interval < 0 || (interval == 0 && delay < 0)) {
        LogError("cannot schedule '" + name + "' with a negative delay or interval");
        return;
    }
    Entry* e = pool_.empty() ? new Entry{} : pool_.back();
    if (!pool_.empty()) pool_.pop_back();
    e->due = clock_.time() + double(std::max(delay, 0.0f));
    e->owner = owner;
    e->name = std::move(name);
    e->interval = interval;
    e->fn = nullptr;
    e->cancelled = false;
    Push(e);
}

void Scheduler::ScheduleFunction(ComponentId owner, float delay, std::function<void()> fn) {
    Entry* e = pool_.empty() ? new Entry{} : pool_.back();
    if (!pool_.empty()) pool_.pop_back();
    e->due = clock_.time() + double(std::max(delay, 0.0f));
    e->owner = owner;
    e->name.clear();
    e->interval = 0;
    e->fn = std::move(fn);
    e->cancelled = false;
    Push(e);
}

void Scheduler::CancelMethod(ComponentId owner, const std::string& name) {
    auto it = byOwner_.find(owner);
    if (it == byOwner_.end()) return;
    for (Entry* e : it->second) {
        // Engine callbacks have a function and no name, so they are passed over here; CancelAll
        // does reach them. Skipping marked entries keeps cancelled_ exact, which pendingCount
        // subtracts from the queue's size.
        if (!e->cancelled && !e->fn && e->name == name) {
            e->cancelled = true;
            ++cancelled_;
        }
    }
}

void Scheduler::CancelAll(ComponentId owner) {
    auto it = byOwner_.find(owner);
    if (it == byOwner_.end()) return;
    for (Entry* e : it->second) {
        if (!e->cancelled) {
            e->cancelled = true;
            ++cancelled_;
        }
    }
}

bool Scheduler::IsPending(ComponentId owner, const std::string& name) const {
    auto it = byOwner_.find(owner);
    if (it == byOwner_.end()) return false;
    for (const Entry* e : it->second)
        if (!e->cancelled && !e->fn && e->name == name) return true;
    return false;
}

void Scheduler::FireCalls() {
    const double now = clock_.time() + kTimeSlack;
    // Calls scheduled while firing wait for the next frame, so a zero interval cannot spin.
    const uint64_t lastSeq = nextSeq_ - 1;
    std::vector<Entry*> deferred;
    while (!queue_.empty() && queue_.top().due <= now) {
        Entry* e = queue_.top().entry;
        queue_.pop();
        if (e->seq > lastSeq) {
            deferred.push_back(e);
            continue;
        }
        // The entry leaves the queue here, so it must leave the cancelled count too.
        if (e->cancelled) {
            --cancelled_;
            Unindex(e);
            Recycle(e);
            continue;
        }
        Component* owner = e->owner ? scene_.ResolveComponent(e->owner) : nullptr;
        // The owner was destroyed while the call waited, so the call is dropped without a message.
        if (e->owner && !owner) {
            Unindex(e);
            Recycle(e);
            continue;
        }
        if (e->fn) {
            Unindex(e);
            // The function is moved out before the entry is recycled, because running it may
            // schedule a new call that takes this same entry from the pool.
            auto fn = std::move(e->fn);
            Recycle(e);
            fn();
            continue;
        }
        bool repeat = e->interval > 0;
        if (repeat) {
            // Keep to the grid of the first call (10, 15, 20 ...), not to the frame that fired.
            e->due += double(e->interval);
            std::string name = e->name;
            // The new number is above lastSeq, so a repeat fires at most once a frame. Due at 1.0
            // with interval 0.1 and a clock at 1.35, it fires once, and the call for 1.1 waits for
            // the next frame. Queuing it before the call lets the method cancel its own
            // repetition.
            e->seq = nextSeq_++;
            queue_.push({e->due, e->seq, e});
            owner->CallMethod(name);
        } else {
            // A single call is no longer pending while its method runs, so the method may schedule
            // itself again.
            Unindex(e);
            std::string name = std::move(e->name);
            Recycle(e);
            owner->CallMethod(name);
        }
    }
    // These go back without Push, which would give them new numbers and index them a second time.
    for (Entry* e : deferred) queue_.push({e->due, e->seq, e});
}

RoutineId Scheduler::StartRoutine(ComponentId owner, Routine routine) {
    // Ids start at 1, so 0 can tell the caller that nothing was started.
    if (!routine.valid()) return 0;
    RoutineId id = nextRoutine_++;
    Routine::Handle h = routine.handle();
    routines_.push_back({id, owner, std::move(routine)});
    // A started routine runs to its first wait at once.
    RunStep(id, h);
    return id;
}

void Scheduler::RunStep(RoutineId id, Routine::Handle h) {
    running_.push_back(id);
    h.resume();
    running_.pop_back();
    if (!deferredStop_) return;
    // A step may start another routine, so steps nest. If routine 3 starts 4 and 4 stops 3, then 3
    // is still running when 4 returns: the flag stays set, and 3 is reset after its own step ends.
    deferredStop_ = !running_.empty();
    for (auto& slot : routines_)
        if (slot.stop && std::find(running_.begin(), running_.end(), slot.id) == running_.end())
            slot.routine.Reset();
}

void Scheduler::StopRoutine(RoutineId id) {
    for (auto& slot : routines_) {
        if (slot.id != id) continue;
        // The slot itself stays in the vector until ResumeRoutines erases it, since loops further
        // up the stack may be going through the slots.
        slot.stop = true;
        // A routine inside its step is destroyed once the step returns.
        if (std::find(running_.begin(), running_.end(), id) == running_.end())
            slot.routine.Reset();
        else
            deferredStop_ = true;
    }
}

void Scheduler::StopRoutines(ComponentId owner) {
    for (auto& slot : routines_)
        if (slot.owner == owner) StopRoutine(slot.id);
}

// The slack applies to the two waits in seconds; frame numbers are whole and compare exactly.
bool Scheduler::Due(const Routine::Wake& wake) const {
    switch (wake.kind) {
        case Routine::WakeKind::Now:
            return true;
        case Routine::WakeKind::GameTime:
            return clock_.time() + kTimeSlack >= wake.at;
        case Routine::WakeKind::RealTime:
            return clock_.realTime() + kTimeSlack >= wake.at;
        case Routine::WakeKind::Frame:
            return double(clock_.frameNumber()) >= wake.at;
    }
    return true;
}

void Scheduler::ResumeRoutines() {
    // Routines started during this phase wait for the next frame; the vector only grows here,
    // so indices stay valid while a routine runs.
    const size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        if (routines_[i].routine.done() || routines_[i].stop) continue;
        Component* owner = scene_.ResolveComponent(routines_[i].owner);
        // An owner that is no longer live ends the routine for good; it is not paused.
        if (!owner || !owner->isLive()) {
            routines_[i].routine.Reset();
            continue;
        }
        if (!Due(routines_[i].routine.wake())) continue;
        // The slot is looked up by index each time, as a step may start routines and move the
        // vector's storage.
        RunStep(routines_[i].id, routines_[i].routine.handle());
    }
    std::erase_if(routines_, [](const RoutineSlot& s) { return s.stop || s.routine.done(); });
}

void Scheduler::RunDue() {
    // A routine started by one of these calls is already in the list when the next phase counts
    // it, so it can take a second step this frame if its wait is over.
    FireCalls();
    ResumeRoutines();
}

}  // namespace gh
