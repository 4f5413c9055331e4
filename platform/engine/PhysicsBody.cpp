/*
 * Turns calls on a body into state that the physics step picks up: lasting pushes add up in force_
 * and torque_, sudden ones change a velocity at once, and a move only records its target. A push
 * that is not zero, or a move, wakes the body and nudges physics so that the next step looks at
 * it. Word reaches physics only while the body is registered, that is, while physicsIndex_ is not
 * negative.
 */
#include "platform/engine/PhysicsBody.h"

#include <algorithm>

#include "platform/engine/Collider.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace gh {

namespace {

bool NonZero(const Vec3& v) {
    return glm::dot(v, v) > 0;
}

// A solid sphere as big as the colliders' bounds: enough for torque to feel like mass.
float Inertia(const PhysicsBody& body) {
    // Without colliders the extents count as 0.5 each, so mass 1 gives 0.4 * 1 * 0.25 = 0.1. The
    // floors on radius and mass keep the result above zero, since torque is divided by it.
    Aabb box;
    bool any = false;
    for (Collider* c : body.object().FindAllInChildren<Collider>()) {
        Aabb b = c->bounds();
        box = any ? Aabb{glm::min(box.min, b.min), glm::max(box.max, b.max)} : b;
        any = true;
    }
    Vec3 e = any ? box.extents() : Vec3(0.5f);
    float r = std::max((e.x + e.y + e.z) / 3.0f, 0.05f);
    return 0.4f * std::max(body.mass, 1e-4f) * r * r;
}

}  // namespace

void PhysicsBody::ApplyForce(const Vec3& f, Push mode) {
    float m = std::max(mass, 1e-4f);
    switch (mode) {
        case Push::Force:
            force_ += f;
            break;
        case Push::Acceleration:
            // force_ holds mass times acceleration, so acceleration 3 on mass 2 is stored as 6.
            force_ += f * m;
            break;
        case Push::Impulse:
            velocity += f / m;
            break;
        case Push::Velocity:
            velocity += f;
            break;
    }
    if (NonZero(f)) Wake();
    Nudge();
}

void PhysicsBody::ApplyTorque(const Vec3& t, Push mode) {
    if (!NonZero(t)) return;
    switch (mode) {
        case Push::Force:
            // Unlike force_, torque_ holds plain acceleration, so here it is the Force mode that
            // needs converting.
            torque_ += t / Inertia(*this);
            break;
        case Push::Acceleration:
            torque_ += t;
            break;
        case Push::Impulse:
            angularVelocity += t / Inertia(*this);
            break;
        case Push::Velocity:
            angularVelocity += t;
            break;
    }
    Wake();
    Nudge();
}

void PhysicsBody::MoveTo(const Vec3& p) {
    hasMoveTarget_ = true;
    moveTarget_ = p;
    Wake();
    Nudge();
}

void PhysicsBody::Wake() {
    const bool was = sleeping_;
    sleeping_ = false;
    sleepTimer_ = 0;
    if (was) Refile();
}

void PhysicsBody::Refile() {
    if (physicsIndex_ >= 0) runtime().physics().Refile(*this);
}

void PhysicsBody::Nudge() {
    if (physicsIndex_ >= 0) runtime().physics().Nudge(*this);
}

KinematicSwitch& KinematicSwitch::operator=(bool on) {
    if (on == on_) return *this;
    // Set before Refile, which reads this flag to choose the body's list.
    on_ = on;
    owner_->Refile();
    return *this;
}

Vec3 PhysicsBody::position() const {
    return transform().position();
}

void PhysicsBody::OnActivate() {
    lastPosition_ = transform().position();
    runtime().physics().Register(*this);
}

void PhysicsBody::OnDeactivate() {
    runtime().physics().Unregister(*this);
}

}  // namespace gh
