/*
 * Adds up the turn in `angle` and overwrites the transform's angles with it each frame.
 */
#include "frontend/rotate2.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"

namespace gh {

void rotate2::OnBegin() {
    angle = transform().angles();
}

void rotate2::OnFrame() {
    angle.z += 25 * runtime().clock().frameTime();
    transform().SetAngles(angle);
}

}  // namespace gh
