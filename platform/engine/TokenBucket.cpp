/*
 * Counts tokens lazily: nothing runs between calls, and Take adds what the elapsed time has earned
 * before spending one.
 */
#include "platform/engine/TokenBucket.h"

#include <algorithm>

namespace gh {

TokenBucket::TokenBucket(double perSecond, double burst)
    : perSecond_(std::max(0.0, perSecond)), burst_(std::max(1.0, burst)), tokens_(burst_) {}

void TokenBucket::Refill(double now) {
    // At 2 per second and burst 5, 1 token becomes 4 after 1.5 seconds. A clock that steps back
    // adds nothing.
    if (at_ >= 0 && now > at_) tokens_ = std::min(burst_, tokens_ + (now - at_) * perSecond_);
    if (at_ < 0 || now > at_) at_ = now;
}

bool TokenBucket::Take(double now) {
    Refill(now);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void TokenBucket::Refund() {
    tokens_ = std::min(burst_, tokens_ + 1);
}

bool TokenBucket::Full(double now) const {
    if (at_ < 0) return true;
    double t = now > at_ ? tokens_ + (now - at_) * perSecond_ : tokens_;
    return t >= burst_;
}

}  // namespace gh
