#include "app/BotWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gh {

namespace {
// Held up this long after jumping, a bot steps sideways for a while.
constexpr float kHeldBeforeSidestep = 0.6f;
constexpr float kSidestepSeconds = 0.8f;
// A walk that has come no nearer by kProgress in kNoProgressSeconds goes off at an angle.
constexpr float kProgress = 1;
constexpr double kNoProgressSeconds = 2.5;
constexpr double kDetourSeconds = 1.5;
constexpr float kDetourDegrees = 60;

}  // namespace

void BotWalk::Stop() {
    heldSeconds_ = sidestepSeconds_ = 0;
    since_ = -1;
}

BotWalk::Step BotWalk::Towards(const Vec3& here, const Vec3& target, double now, float frameTime,
                               bool detours) {
    Step s;
    const float apart = math::FlatLength(target - here);
    if (since_ < 0) {
        since_ = nearerAt_ = now;
        nearest_ = apart;
        detourUntil_ = 0;
    }
    const Vec3 moved = here - last_;
    const bool held = now - since_ > 0.2 && moved.x * moved.x + moved.z * moved.z < 1e-4f;
    s.jump = held;
    heldSeconds_ = held ? heldSeconds_ + frameTime : 0;
    if (heldSeconds_ > kHeldBeforeSidestep) {
        sidestepSeconds_ = kSidestepSeconds;
        sidestepRight_ = !sidestepRight_;
        heldSeconds_ = 0;
    }
    sidestepSeconds_ = std::max(0.0f, sidestepSeconds_ - frameTime);
    s.right = sidestepSeconds_ > 0 ? (sidestepRight_ ? 1.0f : -1.0f) : 0.0f;
    last_ = here;
    if (apart < nearest_ - kProgress) {
        nearest_ = apart;
        nearerAt_ = now;
    }
    if (detours && now >= detourUntil_ && now - nearerAt_ > kNoProgressSeconds) {
        ++detours_;
        detourUntil_ = now + kDetourSeconds;
        nearerAt_ = detourUntil_;
        nearest_ = std::numeric_limits<float>::max();  // the way on counts from where it ends
    }
    s.detour = now < detourUntil_;
    s.face = target;
    if (s.detour) {
        // 60 degrees to one side, then the other, then 120 to each, and round again.
        const float wide = float((detours_ - 1) / 2 % 2);
        const float angle = (detours_ % 2 ? 1.0f : -1.0f) * kDetourDegrees * (1 + wide);
        const Vec3 turned =
            math::RotationAbout(angle, math::Up) * Vec3(target.x - here.x, 0, target.z - here.z);
        s.face = Vec3(here.x + turned.x, target.y, here.z + turned.z);
    }
    return s;
}

}  // namespace gh
