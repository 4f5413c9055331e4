#pragma once
#include <algorithm>

#include "platform/engine/Collider.h"

namespace gh {

class CapsuleCollider : public Collider {
public:
    ShapeValue<float> radius{this, 0.5f};
    ShapeValue<float> height{this, 2};   // end to end, caps included
    ShapeValue<int> direction{this, 1};  // axis of the object: 0 x, 1 y, 2 z
    ColliderShape WorldShape() const override;

protected:
    float Reach() const override { return std::max(height * 0.5f, radius.get()); }
};

}  // namespace gh
