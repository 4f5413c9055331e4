#pragma once
// A body that physics moves: gravity, forces and contacts change its velocity. It moves its
// object's transform; the colliders on the object and its children are its shape.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody : public Component {
public:
    float mass = 1;
    Vec3 velocity{0, 0, 0};
    Vec3 angularVelocity{0, 0, 0};  // radians per second about a world axis
    bool useGravity = true;
    // Moved only by its owner (MovePosition or the transform); pushes bodies, never pushed.
    bool isKinematic = false;
    // Sweeps its motion so a fast body does not pass through thin colliders.
    bool continuousCollision = false;
    float drag = 0, angularDrag = 0.05f;
    bool freezeRotation = false;

    // Force and Acceleration act over the next physics step; Impulse and VelocityChange at once.
    void AddForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    // Moves the body to a world position in the next physics step (a kinematic body pushes what
    // lies in its way).
    void MovePosition(const Vec3& p);
    bool IsSleeping() const { return sleeping_; }
    void WakeUp();
    Vec3 position() const;

    void OnEnable() final;
    void OnDisable() final;

private:
    friend class Physics;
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
