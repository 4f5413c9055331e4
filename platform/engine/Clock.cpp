/*
 * Game time grows by the scaled step, so a zero scale freezes it while real time runs on.
 */
#include "platform/engine/Clock.h"

namespace gh {

void Clock::Advance(float frameTime, float realTime) {
    realFrameTime_ = frameTime;
    frameTime_ = frameTime * timeScale_;
    time_ += frameTime_;
    realTime_ += realTime;
    ++frameNumber_;
}

}  // namespace gh
