/*
 * A box collider whose reach is half its diagonal: size (1, 1, 1) gives about 0.87.
 */
#pragma once
#include "platform/engine/Collider.h"

namespace gh {

class BoxCollider : public Collider {
public:
    ShapeValue<Vec3> size{this, Vec3(1, 1, 1)};
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return glm::length(size.get()) * 0.5f; }
};

}  // namespace gh
