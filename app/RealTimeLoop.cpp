/*
 * Runs frames against the steady clock until the frame callback returns false or a process-wide
 * stop flag is set. The flag is raised by a signal handler or by RequestStop and read between
 * frames, so a frame already begun is finished. Nothing here clears it: once it is set, later runs
 * return without a frame.
 */
#include "app/RealTimeLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/engine/Runtime.h"

namespace gh {

namespace {
std::atomic<bool> stopFlag{false};

extern "C" void OnStopSignal(int) {
    stopFlag.store(true);
}
}  // namespace

void RealTimeLoop::InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool RealTimeLoop::stopRequested() {
    return stopFlag.load();
}

void RealTimeLoop::RequestStop() {
    stopFlag.store(true);
}

void RealTimeLoop::RunFrames(const std::function<bool(float realTime)>& frame) {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameTime));
    auto next = Clock::now();
    auto last = next;
    while (!stopFlag.load()) {
        auto now = Clock::now();
        float real = std::chrono::duration<float>(now - last).count();
        last = now;
        if (!frame(real)) break;
        // The deadline moves on by a fixed period, not from the present, so a frame that ends 5 ms
        // late is followed by a shorter sleep and the average rate holds. Lag of up to ten
        // periods, about 167 ms, is made up by frames without sleep.
        next += period;
        now = Clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else if (now - next > period * 10)
            next = now;  // fell far behind: do not try to catch up
    }
}

void RealTimeLoop::Run(Runtime& runtime, std::optional<double> maxSeconds,
                       const std::function<bool()>& keepGoing) {
    if (maxSeconds && *maxSeconds <= 0) return;
    const auto start = std::chrono::steady_clock::now();
    RunFrames([&](float real) {
        // The game clock advances by the fixed frame; real time by what really passed.
        runtime.Step(kFrameTime, real);
        if (runtime.quitRequested() || (keepGoing && !keepGoing())) return false;
        return !maxSeconds ||
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < *maxSeconds;
    });
}

}  // namespace gh
