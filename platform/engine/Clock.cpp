#include "platform/engine/Clock.h"

namespace gh {

void Clock::Advance(float frameTime, float realTime) {
    unscaledDeltaTime_ = frameTime;
    deltaTime_ = frameTime * timeScale_;
    time_ += deltaTime_;
    realTime_ += realTime;
    ++frameCount_;
}

}  // namespace gh
