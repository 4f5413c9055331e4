#pragma once
// An upright capsule moved by its owner: it slides along walls, steps up ledges no higher than
// stepOffset, and stops at colliders and the terrain. It does not fall by itself; the owner
// applies gravity through Move. It is also a collider: rays, bodies and triggers meet it.
#include "platform/engine/Collider.h"

namespace gh {

enum CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };

class CharacterController : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    float stepOffset = 0.3f;
    float slopeLimit = 45;  // degrees; steeper ground is a wall
    float skinWidth = 0.02f;

    // Moves by `motion` (world space) as far as the world allows.
    CollisionFlags Move(const Vec3& motion);
    bool isGrounded() const { return (flags_ & Below) != 0; }
    // Distance actually moved by the last Move over the frame time.
    Vec3 velocity() const { return velocity_; }
    CollisionFlags collisionFlags() const { return flags_; }

    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return height * 0.5f > radius ? height * 0.5f : radius; }
    bool FollowsRotationAndScale() const override { return false; }

private:
    CollisionFlags flags_ = None;
    Vec3 velocity_{0, 0, 0};
};

}  // namespace gh
