#pragma once
// What a component learns when its object's collider first touches another.
#include "platform/engine/Math.h"

namespace gh {

class Collider;
class PhysicsBody;

struct Contact {
    Collider* collider = nullptr;  // the other one; null for the terrain
    PhysicsBody* body = nullptr;   // the other one's body, if any
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};            // points from the other collider towards this one
    Vec3 relativeVelocity{0, 0, 0};  // this body's velocity minus the other's, at first touch
};

}  // namespace gh
