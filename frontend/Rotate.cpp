/*
 * Adds 100 to the object's y angle per second of frame time, whatever the frame rate.
 */
#include "frontend/Rotate.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"

namespace gh {

void Rotate::OnBegin() {
    angle = transform().angles();
}

void Rotate::OnFrame() {
    angle.y += 100 * runtime().clock().frameTime();
    transform().SetAngles(angle);
}

}  // namespace gh
