#pragma once
#include "platform/engine/Collider.h"

namespace gh {

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return radius; }
    glm::vec4 Dimensions() const override { return glm::vec4(radius, 0, 0, 0); }
};

}  // namespace gh
