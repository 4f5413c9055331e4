/*
 * Runs the state machine its derived species share. ManageState is called on each tick and again
 * right after an accepted state change, so a case can run sooner than the next tick. Players are
 * looked for first in both Idle and Hunting, and the bite itself is left to PursueInMelee in the
 * base class.
 */
#include "creatures/Hunter.h"

#include <string>

#include "platform/engine/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"

namespace gh {

namespace {
constexpr float kHuntingNoticeDistance = 15;
// Squared: a hunt ends within 3 units of its destination.
constexpr float kArrivedDistance2 = 9;
constexpr int kLeastHunger = 5;
constexpr int kMostHunger = 49;
}  // namespace

Hunter::Hunter() {
    // AttackIfRested calls this by name. The damage is read at the moment of the hit, so a value
    // set after construction counts.
    RegisterMethod("DamageTarget", [this] { HitTarget(damage); });
    RegisterSoundEvents(&attackSoundEffect, nullptr, &hitSoundEffect, &deathSoundEffect);
}

void Hunter::InitMob() {
    // The navigation agent moves the creature, so the clips must not move it too.
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
    if (!huntBiome) LogWarning(std::string("Hunt biome not set for ") + SpeciesWord());
    DrawNextHunger();
}

void Hunter::DrawNextHunger() {
    nextHunger = float(runtime().random().Between(kLeastHunger, kMostHunger));
}

void Hunter::ManageState() {
    switch (mobState) {
        // The steps after the player check run even when it has just switched to the chase: the
        // hunt destination then goes to the agent although the switch to Hunting is refused.
        case MobState::Idle:
            SetRestingPace();
            FindPlayer(NoticeDistance());
            hunger += 1;
            // With hunger starting at 0 and a first draw of 5, the sixth idle pass starts the
            // hunt.
            if (hunger > nextHunger) {
                GetRandomHuntTarget();
                SwitchState(MobState::Hunting);
            }
            break;
        case MobState::EngagingPlayerMelee:
            if (!targetIsValid()) break;
            SetChasingPace();
            PursueInMelee(0, BiteReach2(), attackDelay, lastAttackTime);
            break;
        case MobState::ReturnToStartPosition:
            ReturnToStart();
            break;
        case MobState::Hunting: {
            FindPlayer(kHuntingNoticeDistance);
            Vec3 d = destination - transform().position();
            if (glm::dot(d, d) < kArrivedDistance2) {
                // Drawn before the switch, because an accepted switch runs the Idle case at once,
                // and that compares hunger with the new threshold.
                DrawNextHunger();
                SwitchState(MobState::Idle);
            }
            break;
        }
        default:
            break;
    }
}

void Hunter::FindPlayer(float distance) {
    if (TakeNearestPlayer(distance)) SwitchState(MobState::EngagingPlayerMelee);
}

void Hunter::GetRandomHuntTarget() {
    if (PickPointInBiome(huntBiome, destination)) MoveTo(destination);
}

void Hunter::Disengage(ILivingEntity* entity) {
    if (!ReleaseTarget(entity)) return;
    DrawNextHunger();
    SwitchState(MobState::ReturnToStartPosition);
}

}  // namespace gh
