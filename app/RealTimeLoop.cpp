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
}

bool RealTimeLoop::stopRequested() {
    return stopFlag.load();
}

void RealTimeLoop::RequestStop() {
    stopFlag.store(true);
}

void RealTimeLoop::Run(Runtime& runtime, double maxSeconds, const std::function<bool()>& keepGoing) {
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameTime));
    const auto start = Clock::now();
    auto next = start;
    auto last = start;
    while (!stopFlag.load() && !runtime.quitRequested()) {
        auto now = Clock::now();
        float real = std::chrono::duration<float>(now - last).count();
        last = now;
        // The game clock advances by the fixed frame; real time by what really passed.
        runtime.Step(kFrameTime, real);
        if (keepGoing && !keepGoing()) break;
        if (maxSeconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= maxSeconds)
            break;
        next += frame;
        now = Clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else if (now - next > frame * 10)
            next = now;  // fell far behind: do not try to catch up
    }
}

}  // namespace gh
