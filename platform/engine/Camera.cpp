#include "platform/engine/Camera.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

Camera* Camera::Primary() {
    for (SceneObject* o : Runtime::Current().scene().FindAllByTag("MainCamera"))
        if (Camera* c = o->GetComponent<Camera>(); c && c->enabled()) return c;
    return nullptr;
}

}  // namespace gh
