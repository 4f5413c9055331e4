#pragma once
// What a creature is doing; its state machine ticks on the server only.
#include <cstdint>

namespace gh {

enum class MobState : int32_t {
    Idle = 0,
    EngagingPlayerMelee = 1,  // also the state every creature enters when damaged
    EngagingPlayerRange = 2,
    ReturnToStartPosition = 3,
    Flying = 4,
    Hunting = 5,
    Fleeing = 6,
};

struct MobStateExtensions {
    static bool InCombat(MobState state) {
        return state == MobState::EngagingPlayerMelee || state == MobState::EngagingPlayerRange;
    }
};

}  // namespace gh
