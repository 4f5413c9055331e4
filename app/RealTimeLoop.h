#pragma once
// Paces frames at a fixed 60 a second in real time until the frame says stop, the runtime asks
// to quit, or the process gets SIGINT, SIGTERM or SIGHUP.
#include <functional>
#include <optional>

namespace gh {

class Runtime;

class RealTimeLoop {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    // Installs the SIGINT, SIGTERM and SIGHUP handlers; the loop then ends at the next frame
    // boundary.
    static void InstallSignalHandlers();
    static bool stopRequested();
    static void RequestStop();

    // Returns when stopped, when keepGoing (checked after each frame) says no, or after
    // maxSeconds when given (0: at once, without a frame).
    static void Run(Runtime& runtime, std::optional<double> maxSeconds = std::nullopt,
                    const std::function<bool()>& keepGoing = {});
    // The pacing alone: `frame` gets the real seconds since the previous frame and returns whether
    // to go on.
    static void RunFrames(const std::function<bool(float realTime)>& frame);
};

}  // namespace gh
