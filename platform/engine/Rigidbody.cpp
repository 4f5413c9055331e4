/*
 * Collects what game code asks of a body until physics steps it. Lasting pushes add up in force_
 * and torque_, instant ones change the velocities directly, and a move target waits for the step.
 * Each request that has an effect also wakes the body, and enabling or disabling it registers it
 * with physics or takes it out.
 */
#include "platform/engine/Rigidbody.h"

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
float Inertia(const Rigidbody& body) {
    Aabb box;
    bool any = false;
    for (Collider* c : body.object().GetComponentsInChildren<Collider>()) {
        Aabb b = c->bounds();
        box = any ? Aabb{glm::min(box.min, b.min), glm::max(box.max, b.max)} : b;
        any = true;
    }
    // Without colliders the radius is 0.5, so a mass of 1 gives 0.4 × 1 × 0.25 = 0.1. The lower
    // limits on radius and mass keep the result above zero for the divisions in AddTorque.
    Vec3 e = any ? box.extents() : Vec3(0.5f);
    float r = std::max((e.x + e.y + e.z) / 3.0f, 0.05f);
    return 0.4f * std::max(body.mass, 1e-4f) * r * r;
}

}  // namespace

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
    float m = std::max(mass, 1e-4f);
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            // force_ holds force, so an acceleration is scaled by the mass to share the sum.
            force_ += f * m;
            break;
        case ForceMode::Impulse:
            velocity += f / m;
            break;
        case ForceMode::VelocityChange:
            velocity += f;
            break;
    }
    if (NonZero(f)) WakeUp();
}

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
    // Leaving early spares the walk over the colliders in Inertia and lets a sleeping body sleep
    // on.
    if (!NonZero(t)) return;
    switch (mode) {
        case ForceMode::Force:
            torque_ += t / Inertia(*this);
            break;
        case ForceMode::Acceleration:
            torque_ += t;
            break;
        case ForceMode::Impulse:
            angularVelocity += t / Inertia(*this);
            break;
        case ForceMode::VelocityChange:
            angularVelocity += t;
            break;
    }
    WakeUp();
}

void Rigidbody::MovePosition(const Vec3& p) {
    // A later call before the step replaces the target.
    hasMoveTarget_ = true;
    moveTarget_ = p;
    WakeUp();
}

void Rigidbody::WakeUp() {
    sleeping_ = false;
    sleepTimer_ = 0;
}

Vec3 Rigidbody::position() const {
    return transform().position();
}

void Rigidbody::OnEnable() {
    // Starts from the present place, so that a move made while disabled is not taken for speed.
    lastPosition_ = transform().position();
    runtime().physics().Register(*this);
}

void Rigidbody::OnDisable() {
    runtime().physics().Unregister(*this);
}

}  // namespace gh
