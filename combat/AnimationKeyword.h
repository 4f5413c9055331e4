#pragma once
// The ids of the animator parameters the game drives, computed once from their names.
#include "platform/engine/Animator.h"

namespace gh {

class AnimationKeyword {
public:
    static constexpr int Speed = Animator::ParamId("Speed");               // float
    static constexpr int Weapon = Animator::ParamId("Weapon");             // int, a WeaponAnimationId
    static constexpr int Jump = Animator::ParamId("Jump");                 // trigger
    static constexpr int JumpInPlace = Animator::ParamId("Jump_InPlace");  // not set by the game
    static constexpr int Attack = Animator::ParamId("Attack");             // trigger
    static constexpr int Attack2 = Animator::ParamId("Attack2");           // not set by the game
    static constexpr int Hit = Animator::ParamId("Hit");                   // trigger
    static constexpr int Death = Animator::ParamId("Death");               // trigger
    static constexpr int Swimming = Animator::ParamId("Swimming");         // bool
    static constexpr int Open = Animator::ParamId("Open");                 // trigger, loot chests
    static constexpr int Close = Animator::ParamId("Close");               // trigger, loot chests
    static constexpr int Respawn = Animator::ParamId("Respawn");           // trigger
};

}  // namespace gh
