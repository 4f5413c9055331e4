#pragma once
// Game time (scaled) and real time of one runtime, advanced once per frame.
#include <cstdint>

namespace gh {

class Clock {
public:
    // Starts a frame: game time grows by frameTime × timeScale, real time by realTime.
    void Advance(float frameTime, float realTime);

    double time() const { return time_; }
    double realTime() const { return realTime_; }
    float frameTime() const { return frameTime_; }
    float realFrameTime() const { return realFrameTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    uint64_t frameNumber() const { return frameNumber_; }

private:
    double time_ = 0;
    double realTime_ = 0;
    float frameTime_ = 0;
    float realFrameTime_ = 0;
    float timeScale_ = 1;
    uint64_t frameNumber_ = 0;
};

}  // namespace gh
