#pragma once
// A noise creatures may react to (a gunshot, a blast): where it was made and by whom. Handed
// to a creature's method "NotifyLoudSound".
#include "platform/engine/Math.h"
#include "world/LivingRef.h"

namespace gh {

struct LoudSound {
    Vec3 position{0, 0, 0};
    LivingRef shooter;  // may be absent
};

}  // namespace gh
