/*
 * Builds the world box from half the size times the absolute scale, so mirrored objects keep
 * positive extents.
 */
#include "platform/engine/BoxCollider.h"

#include "platform/engine/Geometry.h"

namespace gh {

ColliderShape BoxCollider::WorldShape() const {
    Vec3 p, s;
    Quat q;
    WorldPose(p, q, s);
    return geometry::BoxShape(p, size.get() * 0.5f * glm::abs(s), q);
}

}  // namespace gh
