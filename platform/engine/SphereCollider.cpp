/*
 * Places the sphere in the world, scaling its radius by the largest absolute axis scale: 0.5 at
 * scale (1, -3, 2) gives 1.5.
 */
#include "platform/engine/SphereCollider.h"

#include <cmath>

#include "platform/engine/Geometry.h"

namespace gh {

ColliderShape SphereCollider::WorldShape() const {
    Vec3 p, s;
    Quat q;
    WorldPose(p, q, s);
    float k = std::max(std::abs(s.x), std::max(std::abs(s.y), std::abs(s.z)));
    ColliderShape shape = geometry::SphereShape(p, radius * k);
    shape.rotation = q;
    return shape;
}

}  // namespace gh
