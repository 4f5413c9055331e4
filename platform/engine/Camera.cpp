/*
 * Finds the main camera, brackets drawing with calls to its object's components, and turns screen
 * points into world directions.
 */
#include "platform/engine/Camera.h"

#include <cmath>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace gh {

Camera* Camera::Primary() {
    for (SceneObject* o : Runtime::Current().scene().FindAllByTag("MainCamera"))
        if (Camera* c = o->GetComponent<Camera>(); c && c->enabled()) return c;
    return nullptr;
}

void Camera::Render(const std::function<void()>& draw) {
    object().CallOnObject("BeforeCameraDraw", {}, false);
    if (draw) draw();
    object().CallOnObject("AfterCameraDraw", {}, false);
}

Vec3 Camera::DirectionThroughScreenPoint(const Vec2& point, const Vec2& screenSize) const {
    if (screenSize.x <= 0 || screenSize.y <= 0) return object().transform().forward();
    const float halfHeight = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = screenSize.x / screenSize.y;
    const Vec2 ndc = point / screenSize * 2.0f - Vec2(1);
    // The view plane lies at z = 1. At 1920 × 1080 and 60 degrees, the middle of the right edge
    // gives x = 0.577 × 1.778 ≈ 1.03, about 46 degrees off forward.
    const Vec3 local(ndc.x * halfHeight * aspect, ndc.y * halfHeight, 1);
    return glm::normalize(object().transform().rotation() * local);
}

}  // namespace gh
