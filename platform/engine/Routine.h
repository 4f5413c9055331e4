#pragma once
// Stepwise routines written as C++20 coroutines:
//     Routine Blink() { co_await WaitSeconds(1); ...; co_await NextFrame(); }
// started with Component::StartRoutine and resumed by the scheduler each frame.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace gh {

// Waits in game time: a time scale of 0 holds it.
struct WaitSeconds {
    float seconds;
};
// Waits in real time, whatever the time scale.
struct WaitRealSeconds {
    float seconds;
};
// Resumes in the next frame.
struct NextFrame {};

class Routine {
public:
    enum class WakeKind { Now, GameTime, RealTime, Frame };
    struct Wake {
        WakeKind kind = WakeKind::Now;
        double at = 0;  // time or frame number
    };

    struct promise_type {
        Wake wake;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(NextFrame);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return bool(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    // Runs the routine up to its next wait.
    void Resume() {
        if (handle_ && !handle_.done()) handle_.resume();
    }
    const Wake& wake() const { return handle_.promise().wake; }
    Handle handle() const { return handle_; }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

private:
    Handle handle_;
};

using RoutineId = uint64_t;

}  // namespace gh
