#pragma once
#include <algorithm>

#include "platform/engine/Collider.h"

namespace gh {

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // axis of the object: 0 x, 1 y, 2 z
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return std::max(height * 0.5f, radius); }
    glm::vec4 Dimensions() const override { return glm::vec4(radius, height, float(direction), 0); }
};

}  // namespace gh
