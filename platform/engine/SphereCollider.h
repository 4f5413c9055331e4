/*
 * Declares a ball-shaped collider whose world shape is computed from its pose and radius.
 */
#pragma once
#include "platform/engine/Collider.h"

namespace gh {

class SphereCollider : public Collider {
public:
    ShapeValue<float> radius{this, 0.5f};
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return radius; }
};

}  // namespace gh
