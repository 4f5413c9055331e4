/*
 * Looks the holder up by name on each call and leaves out untouched when there is no position to
 * give.
 */
#include "survival/spawPoint.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

bool spawPoint::FirstPosition(Vec3& out) {
    SceneObject* holder = Runtime::Current().scene().Find(kObjectName);
    spawPoint* points = holder ? holder->GetComponent<spawPoint>() : nullptr;
    if (!points || points->transform.empty()) return false;
    out = points->transform.front();
    return true;
}

}  // namespace gh
