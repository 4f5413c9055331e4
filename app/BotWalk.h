#pragma once
// How a bot walks at a point, frame by frame, as a player would get there: a ledge or trunk in
// the way is jumped, then stepped round sideways; and, when asked, a walk that comes no nearer for
// a while (a pit, a cleft between trunks) goes off at a widening angle to either side in turn.
#include "platform/engine/Math.h"

namespace gh {

class BotWalk {
public:
    struct Step {
        Vec3 face{0, 0, 0};  // the point to head for (its height is the target's)
        float right = 0;     // the sideways axis, -1..1
        bool jump = false;
        bool detour = false;  // heading off at an angle rather than at the target
    };

    Step Towards(const Vec3& here, const Vec3& target, double now, float frameTime, bool detours);
    // The walk has ended: the next one starts afresh.
    void Stop();

private:
    double since_ = -1;
    Vec3 last_{0, 0, 0};
    float heldSeconds_ = 0, sidestepSeconds_ = 0;
    bool sidestepRight_ = false;
    float nearest_ = 0;  // the nearest the walk has come to its target, and when
    double nearerAt_ = 0;
    double detourUntil_ = 0;
    int detours_ = 0;
};

}  // namespace gh
