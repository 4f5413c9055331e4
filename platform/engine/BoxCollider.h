#pragma once
#include "platform/engine/Collider.h"

namespace gh {

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return glm::length(size) * 0.5f; }
    glm::vec4 Dimensions() const override { return glm::vec4(size, 0); }
};

}  // namespace gh
