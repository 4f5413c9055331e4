#include "platform/engine/Camera.h"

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

}  // namespace gh
