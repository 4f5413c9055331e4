/*
 * Scales a capsule's length by its own axis and its radius by the larger of the other two.
 */
#include "platform/engine/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Geometry.h"

namespace gh {

ColliderShape CapsuleCollider::WorldShape() const {
    Vec3 p, s;
    Quat q;
    WorldPose(p, q, s);
    int axis = std::clamp(direction.get(), 0, 2);
    Vec3 local(0);
    local[axis] = 1;
    float along = std::abs(s[axis]);
    float across = std::max(std::abs(s[(axis + 1) % 3]), std::abs(s[(axis + 2) % 3]));
    float r = radius * across;
    // With radius 0.5, height 2, along 3 and across 2, r is 1 and half is 2; a capsule too short
    // for its caps becomes a sphere.
    float half = std::max(height * along * 0.5f - r, 0.0f);
    Vec3 dir = q * local;
    ColliderShape shape = geometry::CapsuleShape(p - dir * half, p + dir * half, r);
    shape.rotation = q;
    return shape;
}

}  // namespace gh
