#pragma once
// A body that physics moves: gravity, forces and contacts change its velocity. It moves its
// object's transform; the colliders on the object and its children are its shape.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

enum class Push { Force, Impulse, Velocity, Acceleration };

class PhysicsBody : public Component {
public:
    float mass = 1;
    Vec3 velocity{0, 0, 0};
    Vec3 angularVelocity{0, 0, 0};  // radians per second about a world axis
    bool affectedByGravity = true;
    // Moved only by its owner (MoveTo or the transform); pushes bodies, never pushed.
    bool kinematic = false;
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
    int physicsIndex_ = -1;
    bool sleeping_ = false;
    float sleepTimer_ = 0;
    Vec3 sleepPosition_{0, 0, 0};
    Vec3 force_{0, 0, 0};   // accumulated acceleration × mass for the next step
    Vec3 torque_{0, 0, 0};  // accumulated angular acceleration for the next step
    bool hasMoveTarget_ = false;
    Vec3 moveTarget_{0, 0, 0};
    Vec3 lastPosition_{0, 0, 0};  // where the last step left it, to see a kinematic body's speed
    Aabb sleepBounds_;            // its colliders' bounds when it fell asleep
};

}  // namespace gh
