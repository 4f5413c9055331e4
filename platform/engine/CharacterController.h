#pragma once
// An upright capsule moved by its owner: it slides along walls, steps up ledges no higher than
// stepHeight, and stops at colliders and the terrain. It does not fall by itself; the owner
// applies gravity through Move. It is also a collider: rays, bodies and triggers meet it.
#include "platform/engine/Collider.h"

namespace gh {

enum MoveContacts { TouchedNothing = 0, TouchedSides = 1, TouchedAbove = 2, TouchedBelow = 4 };

class CharacterController : public Collider {
public:
    ShapeValue<float> radius{this, 0.5f};
    ShapeValue<float> height{this, 2};
    float stepHeight = 0.3f;
    float maxSlope = 45;  // degrees; steeper ground is a wall
    float contactGap = 0.02f;

    // Moves by `motion` (world space) as far as the world allows.
    MoveContacts Move(const Vec3& motion);
    bool onGround() const { return (flags_ & TouchedBelow) != 0; }
    // Distance actually moved by the last Move over the frame time.
    Vec3 velocity() const { return velocity_; }
    MoveContacts contacts() const { return flags_; }

    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return height * 0.5f > radius ? height * 0.5f : radius; }
    bool FollowsRotationAndScale() const override { return false; }

private:
    MoveContacts flags_ = TouchedNothing;
    Vec3 velocity_{0, 0, 0};
};

}  // namespace gh
