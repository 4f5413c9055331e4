#pragma once
// A decorative menu object that spins about z at 25° a second from the angles it started with.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class rotate2 : public Component {
public:
    Vec3 angle{0, 0, 0};
    void OnBegin() override;
    void OnFrame() override;
};

}  // namespace gh
