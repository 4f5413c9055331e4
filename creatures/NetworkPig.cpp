/*
 * Runs the pig as a state machine whose moves away from danger go through FleeToRandomPosition,
 * which picks a point, enters Fleeing and sends the agent off. A near player or a heard noise sets
 * target first, because Fleeing measures the danger by it. While a living target stays within 50
 * units the pig runs from point to point; otherwise the state changes to ReturnToStartPosition.
 */
#include "creatures/NetworkPig.h"

#include "platform/engine/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/Transform.h"
#include "platform/voxel/NavAgent.h"

namespace gh {

namespace {
constexpr float kNoticeDistance = 4;
constexpr float kNewPointDistance2 = 9;
constexpr float kSafeDistance = 50;
}  // namespace

NetworkPig::NetworkPig() {
    RegisterSoundEvents(nullptr, nullptr, &hitSoundEffect, &deathSoundEffect);
}

void NetworkPig::InitMob() {
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
    if (!huntBiome) LogWarning("Hunt biome not set for pig");
}

void NetworkPig::ManageState() {
    switch (mobState) {
        case MobState::Idle:
            FindPlayer(kNoticeDistance);
            break;
        // A hurt pig runs on to the point it was running to; one that was not running to a flee
        // point (never fled yet, or walking home) takes a new one, or it would stand still.
        case MobState::EngagingPlayerMelee:
            if (RunningToDestination())
                SwitchState(MobState::Fleeing);
            else
                FleeToRandomPosition();
            break;
        case MobState::ReturnToStartPosition:
            ReturnToStart();
            break;
        case MobState::Fleeing: {
            Vec3 d = destination - transform().position();
            // The limit is squared: less than 3 units from the point counts as arrived, and the
            // next one is chosen.
            if (glm::dot(d, d) < kNewPointDistance2) FleeToRandomPosition();
            ILivingEntity* t = target.get();
            if (t && t->isAlive() &&
                glm::distance(t->GetTransform().position(), transform().position()) <= kSafeDistance)
                break;
            SwitchState(MobState::ReturnToStartPosition);
            break;
        }
        default:
            break;
    }
}

bool NetworkPig::RunningToDestination() const {
    const NavAgent* a = agent.get();
    // The agent's own goal is compared, since it may be moving towards something other than the
    // flee point. The half unit allows for a goal slightly off the point asked for.
    return a && a->moving() && glm::distance(a->destination(), destination) < 0.5f;
}

void NetworkPig::FindPlayer(float distance) {
    if (TakeNearestPlayer(distance)) FleeToRandomPosition();
}

void NetworkPig::FleeToRandomPosition() {
    // When no point is found, the state and the agent's walk stay as they were.
    if (!PickPointInBiome(huntBiome, destination)) return;
    SwitchState(MobState::Fleeing);
    MoveTo(destination);
}

void NetworkPig::NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) {
    // Off the server the base class handles the call; target and state are changed here on the
    // server.
    if (!isServer()) {
        NetworkMob::NotifyLoudSound(soundSourcePosition, shooter);
        return;
    }
    if (!HearsPlayerNoise(soundSourcePosition, shooter)) return;
    target = shooter;
    FleeToRandomPosition();
}

}  // namespace gh
