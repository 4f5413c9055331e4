#include "creatures/NetworkPanther.h"

#include "platform/engine/Animator.h"
#include "platform/voxel/NavAgent.h"

namespace gh {

namespace {
constexpr float kRestingSpeed = 3.5f;
constexpr float kSprintSpeed = 20;
constexpr float kSprintTurnSpeed = 200;
}  // namespace

void NetworkPanther::SetRestingPace() {
    if (NavAgent* a = agent.get()) a->speed = kRestingSpeed;
}

// The sprint lasts until the next accepted state change puts the agent back to its walk.
void NetworkPanther::SetChasingPace() {
    NavAgent* a = agent.get();
    if (!a || a->speed == kSprintSpeed) return;
    a->speed = kSprintSpeed;
    a->turnSpeed = kSprintTurnSpeed;
    if (Animator* animator = thisAnimator.get()) animator->SetFloat("Speed", 1);
}

void NetworkPanther::NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) {
    if (!isServer()) {
        NetworkMob::NotifyLoudSound(soundSourcePosition, shooter);
        return;
    }
    ChargeAtLoudSound(soundSourcePosition, shooter);
}

}  // namespace gh
