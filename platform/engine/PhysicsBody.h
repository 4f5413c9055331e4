#pragma once
// A body that physics moves: gravity, forces and contacts change its velocity. It moves its
// object's transform; the colliders on the object and its children are its shape.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

enum class Push { Force, Impulse, Velocity, Acceleration };

class PhysicsBody;

// The kinematic switch of a body. Physics hears when it flips, so it never has to look at the
// kinematic bodies that stand still.
class KinematicSwitch {
public:
    explicit KinematicSwitch(PhysicsBody* owner) : owner_(owner) {}
    KinematicSwitch(const KinematicSwitch&) = delete;
    KinematicSwitch& operator=(const KinematicSwitch&) = delete;

    operator bool() const { return on_; }  // NOLINT: reads like the flag
    KinematicSwitch& operator=(bool on);

private:
    PhysicsBody* owner_;
    bool on_ = false;
};

// A velocity of a body. Physics hears when one is set on a sleeping body, so it never has to
// pass over the sleeping bodies to find one.
class BodyVelocity {
public:
    explicit BodyVelocity(PhysicsBody* owner) : owner_(owner) {}
    BodyVelocity(const BodyVelocity&) = delete;
    BodyVelocity& operator=(const BodyVelocity&) = delete;

    const Vec3& get() const { return value_; }
    operator const Vec3&() const { return value_; }  // NOLINT: reads like the vector
    BodyVelocity& operator=(const Vec3& v) { return Set(v); }
    BodyVelocity& operator+=(const Vec3& v) { return Set(value_ + v); }
    BodyVelocity& operator-=(const Vec3& v) { return Set(value_ - v); }
    BodyVelocity& operator/=(float by) { return Set(value_ / by); }

private:
    BodyVelocity& Set(const Vec3& v);
    PhysicsBody* owner_;
    Vec3 value_{0, 0, 0};
};

class PhysicsBody : public Component {
public:
    float mass = 1;
    BodyVelocity velocity{this};
    BodyVelocity angularVelocity{this};  // radians per second about a world axis
    bool affectedByGravity = true;
    // Moved only by its owner (MoveTo or the transform); pushes bodies, never pushed.
    KinematicSwitch kinematic{this};
    // Sweeps its motion so a fast body does not pass through thin colliders.
    bool continuousCollision = false;
    float linearDamping = 0, angularDamping = 0.05f;
    bool lockRotation = false;

    // Force and Acceleration act over the next physics step; Impulse and Velocity at once.
    void ApplyForce(const Vec3& f, Push mode = Push::Force);
    void ApplyTorque(const Vec3& t, Push mode = Push::Force);
    // Moves the body to a world position in the next physics step (a kinematic body pushes what
    // lies in its way).
    void MoveTo(const Vec3& p);
    bool asleep() const { return sleeping_; }
    void Wake();
    Vec3 position() const;

    void OnActivate() final;
    void OnDeactivate() final;

private:
    friend class Physics;
    friend class PhysicsStepState;
    friend class KinematicSwitch;
    friend class BodyVelocity;
    // Tells physics that the body sleeps, wakes or flips, or must take part in the next step.
    void Refile();
    void Nudge();
    int physicsIndex_ = -1;
    bool sleeping_ = false;
    float sleepTimer_ = 0;
    Vec3 sleepPosition_{0, 0, 0};
    Vec3 force_{0, 0, 0};   // accumulated acceleration × mass for the next step
    Vec3 torque_{0, 0, 0};  // accumulated angular acceleration for the next step
    bool hasMoveTarget_ = false;
    Vec3 moveTarget_{0, 0, 0};
    Vec3 lastPosition_{0, 0, 0};  // where the last step left it, to see a kinematic body's speed
};

inline BodyVelocity& BodyVelocity::Set(const Vec3& v) {
    value_ = v;
    if (owner_->sleeping_ && glm::dot(v, v) > 0) owner_->Nudge();
    return *this;
}

}  // namespace gh
