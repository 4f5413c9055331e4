/*
 * Cycles through resting, pursuing and walking home, asking NetworkMob's shared steps for the
 * distance tests, attack timing and movement. PursueInMelee or Disengage ends the pursuit, and
 * ReturnToStart leads back to Idle.
 */
#include "creatures/NetworkCrab.h"

#include "platform/engine/Animator.h"

namespace gh {

namespace {
constexpr float kNoticeDistance = 4;
// Squared, unlike the notice distance: the reach is about 2.83 units.
constexpr float kPinchRange2 = 8;
}  // namespace

NetworkCrab::NetworkCrab() {
    // Must be registered under this name, which AttackIfRested calls.
    RegisterMethod("DamageTarget", [this] { HitTarget(damage); });
    RegisterSoundEvents(nullptr, &attackSoundEffect, &hitSoundEffect, &deathSoundEffect);
}

void NetworkCrab::InitMob() {
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
}

void NetworkCrab::ManageState() {
    switch (mobState) {
        case MobState::Idle:
            if (TakeNearestPlayer(kNoticeDistance)) SwitchState(MobState::EngagingPlayerMelee);
            break;
        case MobState::EngagingPlayerMelee:
            PursueInMelee(0, kPinchRange2, attackDelay, lastAttackTime);
            break;
        case MobState::ReturnToStartPosition:
            ReturnToStart();
            break;
        default:
            break;
    }
}

void NetworkCrab::Disengage(ILivingEntity* entity) {
    if (ReleaseTarget(entity)) SwitchState(MobState::ReturnToStartPosition);
}

}  // namespace gh
