/*
 * Keeps a target point moving round a circle and steers the body after it. ManageState passes from
 * Idle straight to Flying, where Fly stores the direction to the current circle point in
 * flyDirection. OnFrame turns the body towards that direction and moves it along its own forward
 * axis, so between two calls of Fly the bird goes on by the last direction stored.
 */
#include "creatures/NetworkParrot.h"

#include <cmath>

#include "platform/engine/Animator.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
constexpr float kAltitudeCheckSeconds = 3;
}  // namespace

NetworkParrot::NetworkParrot() {
    RegisterSoundEvents(nullptr, nullptr, &hitSoundEffect, &deathSoundEffect);
}

void NetworkParrot::InitMob() {
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
}

void NetworkParrot::ManageState() {
    switch (mobState) {
        case MobState::Idle:
            SwitchState(MobState::Flying);
            if (Animator* a = thisAnimator.get()) a->SetFloat("Speed", 0);
            break;
        case MobState::Flying:
            Fly();
            break;
        default:
            break;
    }
}

void NetworkParrot::Fly() {
    float now = float(runtime().clock().time());
    // The ground is looked up again after more than 3 seconds; in between, the circle keeps its
    // last height.
    if (now - lastAltitudeCheckTime > kAltitudeCheckSeconds && env) {
        lastAltitudeCheckTime = now;
        targetAltitude = env->GetTerrainHeight(env->ToVoxel(transform().position()), true) + maxAltitude;
    }
    // Once around the spawn point every 360 seconds.
    float angle = glm::radians(std::fmod(now, 360.0f));
    Vec3 circlePoint(initialPosition.x + std::cos(angle) * flyRadius, targetAltitude,
                     initialPosition.z + std::sin(angle) * flyRadius);
    Vec3 toward = circlePoint - transform().position();
    // A zero vector can't be normalised, so a bird exactly on the point keeps its old direction.
    if (glm::dot(toward, toward) > 1e-12f) flyDirection = glm::normalize(toward);
    if (Animator* a = thisAnimator.get()) a->SetFloat("Speed", 1);
}

void NetworkParrot::OnFrame() {
    if (!isReady || !isAlive()) return;
    float dt = runtime().clock().frameTime();
    SteerTowards(flyDirection, steerSpeed * dt);
    Vec3 f = transform().forward();
    // Climb has its own speed: with the nose 30 degrees up, f.y is 0.5, giving 0.5 * 20 = 10 units
    // per second upwards and about 0.87 * 60 = 52 forwards.
    transform().SetPosition(transform().position() +
                            Vec3(f.x * flySpeed, f.y * ascendSpeed, f.z * flySpeed) * dt);
}

}  // namespace gh
