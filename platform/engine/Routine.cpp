/*
 * Each co_await on a wait type records in the promise when to wake, then suspends; the scheduler
 * can read that record through Routine::wake().
 */
#include "platform/engine/Routine.h"

#include "platform/engine/Runtime.h"

namespace gh {

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    wake = {WakeKind::GameTime, Runtime::Current().clock().time() + double(w.seconds)};
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
    wake = {WakeKind::RealTime, Runtime::Current().clock().realTime() + double(w.seconds)};
    return {};
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    // Awaited in frame 10, it is due at frame 11.
    wake = {WakeKind::Frame, double(Runtime::Current().clock().frameNumber() + 1)};
    return {};
}

}  // namespace gh
