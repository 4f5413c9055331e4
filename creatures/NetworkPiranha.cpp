/*
 * Splits the fish into decisions and movement, joined by destination. ManageState picks the
 * nearest player and lets Chase either bite or set a new goal, while OnFrame swims towards that
 * goal in the states other than Idle. When the target is dead, gone or released, the goal becomes
 * the starting point, and the fish is removed on reaching it.
 */
#include "creatures/NetworkPiranha.h"

#include <algorithm>

#include "platform/engine/Animator.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kBiteRange2 = 8;
constexpr float kStopShort = 2;
constexpr float kShallowDepth = 2;
constexpr float kHomeDistance2 = 3;
}  // namespace

NetworkPiranha::NetworkPiranha() {
    // The lambda reads damage when the method is called by name, so a later change of the field
    // still counts.
    RegisterMethod("DamageTarget", [this] { HitTarget(damage); });
    RegisterSoundEvents(&attackSoundEffect, nullptr, &hitSoundEffect, &deathSoundEffect);
}

void NetworkPiranha::InitMob() {
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
}

void NetworkPiranha::ManageState() {
    switch (mobState) {
        case MobState::Idle: {
            WorldState* world = WorldState::instance();
            NetworkPlayer* player = world ? world->GetNearestPlayer(transform().position()) : nullptr;
            if (!player) {
                RemoveEverywhere();
                return;
            }
            target = player;
            SwitchState(MobState::EngagingPlayerMelee);
            break;
        }
        case MobState::EngagingPlayerMelee:
            Chase();
            break;
        case MobState::ReturnToStartPosition: {
            destination = initialPosition;
            Vec3 d = destination - transform().position();
            // Squared as well: within about 1.73 units of the start counts as home.
            if (glm::dot(d, d) < kHomeDistance2) RemoveEverywhere();
            break;
        }
        default:
            break;
    }
}

void NetworkPiranha::Chase() {
    ILivingEntity* t = target.get();
    if (!t || !t->isAlive()) {
        SwitchState(MobState::ReturnToStartPosition);
        return;
    }
    Vec3 at = t->GetTransform().position();
    Vec3 away = transform().position() - at;
    float s = glm::dot(away, away);
    if (s > maxEngageDistance * maxEngageDistance) {
        RemoveEverywhere();
        return;
    }
    // 8 is a squared distance, about 2.83 units. Returning here also keeps a zero-length vector
    // from the normalize below.
    if (s < kBiteRange2) {
        AttackIfRested(attackDelay, lastAttackTime);
        return;
    }
    // The goal lies 2 units from the target on the fish's side, still within biting reach: with
    // the target at x = 0 and the fish at x = 10, it is x = 2.
    destination = at + glm::normalize(away) * kStopShort;
    if (!env) return;
    destination.y = std::min(destination.y, float(env->waterLevel()));
    // The point is kept even in shallow water: the piranha swims on towards it when it next chases.
    if (env->GetWaterDepth(env->ToVoxel(destination)) <= kShallowDepth) SwitchState(MobState::Idle);
}

void NetworkPiranha::OnFrame() {
    // Idle holds the fish still until ManageState has found a target again.
    if (!isReady || !isAlive() || mobState == MobState::Idle) return;
    float dt = runtime().clock().frameTime();
    SteerTowards(destination - transform().position(), steerSpeed * dt);
    // Moves along the nose, not straight to the goal, so turns are arcs: at 0.02 seconds a frame
    // it swims 0.2 units and turns by up to 0.4 degrees.
    transform().SetPosition(transform().position() + transform().forward() * speed * dt);
}

void NetworkPiranha::Disengage(ILivingEntity* entity) {
    if (ReleaseTarget(entity)) SwitchState(MobState::ReturnToStartPosition);
}

}  // namespace gh
