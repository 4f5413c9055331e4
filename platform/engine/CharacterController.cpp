#include "platform/engine/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Geometry.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"

namespace gh {

namespace {

constexpr int kSlideIterations = 4;

struct Sweeper {
    const std::vector<ColliderShape>& obstacles;
    float skin;

    // Moves `shape` along delta until it is skin away from the first obstacle.
    bool Sweep(const ColliderShape& shape, const Vec3& delta, float& fraction, geometry::Contact& hit) const {
        Aabb from = shape.bounds;
        Aabb swept{glm::min(from.min, from.min + delta) - Vec3(skin),
                   glm::max(from.max, from.max + delta) + Vec3(skin)};
        fraction = 1;
        bool any = false;
        for (const ColliderShape& o : obstacles) {
            if (!(o.bounds.min.x <= swept.max.x && o.bounds.max.x >= swept.min.x &&
                  o.bounds.min.y <= swept.max.y && o.bounds.max.y >= swept.min.y &&
                  o.bounds.min.z <= swept.max.z && o.bounds.max.z >= swept.min.z))
                continue;
            float f;
            geometry::Contact c;
            if (geometry::SweepShape(shape, delta, o, skin, f, c) && f < fraction) {
                fraction = f;
                hit = c;
                any = true;
            }
        }
        return any;
    }
};

}  // namespace

ColliderShape CharacterController::WorldShape() const {
    // Always upright, whatever the object's rotation; scale does not change it.
    Vec3 c = transform().position() + center.get();
    float half = std::max(height * 0.5f - radius, 0.0f);
    return geometry::CapsuleShape(c - math::Up * half, c + math::Up * half, radius);
}

MoveContacts CharacterController::Move(const Vec3& motion) {
    if (!isLive()) return TouchedNothing;
    Physics& physics = runtime().physics();
    const Vec3 start = transform().position();
    const float skin = std::max(contactGap, 1e-3f);

    ColliderShape shape = WorldShape();
    float reach = glm::length(motion) + std::max(stepHeight, 0.0f) + skin + 0.1f;
    std::vector<ColliderShape> obstacles;
    physics.CollectObstacles(*this, {shape.bounds.min - Vec3(reach), shape.bounds.max + Vec3(reach)},
                             obstacles);
    Sweeper sweeper{obstacles, skin};

    // Out of anything it was put into (spawned inside, or a body moved into it).
    Vec3 offset(0);
    for (int it = 0; it < 4; ++it) {
        bool clear = true;
        for (const ColliderShape& o : obstacles) {
            geometry::Contact c = geometry::ShapeContact(shape, o);
            if (c.separation < -1e-4f) {
                Vec3 push = c.normal * (-c.separation + skin * 0.5f);
                geometry::Translate(shape, push);
                offset += push;
                clear = false;
            }
        }
        if (clear) break;
    }
    const float feet = shape.a.y - shape.radius;
    const float cosLimit = std::cos(glm::radians(std::clamp(maxSlope, 0.0f, 90.0f)));

    Vec3 side(motion.x, 0, motion.z);
    const float up = std::max(motion.y, 0.0f), down = std::max(-motion.y, 0.0f);

    // One try at the move, with or without stepping up first. Returns false when the step
    // landed on something higher than stepHeight above the feet: the caller then moves again
    // without the step.
    auto attempt = [&](bool step, ColliderShape& at, Vec3& moved, int& result) {
        auto moveBy = [&](const Vec3& d, float& fraction, geometry::Contact& hit) {
            bool blocked = sweeper.Sweep(at, d, fraction, hit);
            geometry::Translate(at, d * fraction);
            moved += d * fraction;
            return blocked;
        };
        float stepUp = step ? std::max(stepHeight, 0.0f) : 0.0f;

        // Up: the rise asked for plus the step height, so low ledges pass beneath.
        float lifted = 0;
        if (up + stepUp > 0) {
            float f;
            geometry::Contact hit;
            float want = up + stepUp;
            if (moveBy({0, want, 0}, f, hit) && f * want < up - 1e-5f) result |= TouchedAbove;
            lifted = std::max(f * want - up, 0.0f);
        }

        // Side: slide along what blocks. Steep faces, and anything touched above the step
        // height, are walls; walkable slopes are climbed.
        Vec3 remaining = side;
        for (int it = 0; it < kSlideIterations && glm::length(remaining) > 1e-6f; ++it) {
            float f;
            geometry::Contact hit;
            if (!moveBy(remaining, f, hit)) break;
            remaining *= 1 - f;
            Vec3 n = hit.normal;
            bool walkable = n.y >= cosLimit && hit.point.y - feet <= stepHeight + 1e-3f;
            if (walkable) {
                result |= TouchedBelow;
            } else {
                result |= n.y < -0.5f ? TouchedAbove : TouchedSides;
                Vec3 flat(n.x, 0, n.z);
                if (glm::length(flat) > 1e-4f) n = glm::normalize(flat);
            }
            remaining -= n * glm::dot(remaining, n);
            if (glm::dot(remaining, side) <= 0) break;  // pushed back: stuck in a corner
        }

        // Down: the fall asked for plus the step taken; anything beneath holds it.
        float fall = down + lifted;
        if (fall <= 0) return true;
        Vec3 d(0, -fall, 0);
        for (int it = 0; it < kSlideIterations && glm::length(d) > 1e-6f; ++it) {
            float f;
            geometry::Contact hit;
            if (!moveBy(d, f, hit)) break;
            if (hit.normal.y > 0.05f) {
                if (step && hit.point.y - feet > stepHeight + 1e-3f) return false;
                result |= TouchedBelow;
                break;
            }
            d *= 1 - f;
            d -= hit.normal * glm::dot(d, hit.normal);
            result |= TouchedSides;
        }
        return true;
    };

    bool step = glm::length(side) > 1e-6f && stepHeight > 0;
    ColliderShape at = shape;
    Vec3 moved(0);
    int result = TouchedNothing;
    if (!attempt(step, at, moved, result)) {
        moved = Vec3(0);
        result = TouchedNothing;
        at = shape;
        attempt(false, at, moved, result);
    }
    offset += moved;
    transform().SetPosition(start + offset);
    float dt = runtime().clock().frameTime();
    velocity_ = dt > 0 ? offset / dt : Vec3(0);
    flags_ = MoveContacts(result);
    return flags_;
}

}  // namespace gh
