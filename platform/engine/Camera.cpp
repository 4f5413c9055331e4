#include "platform/engine/Camera.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

Camera* Camera::main() {
    for (SceneObject* o : Runtime::Current().scene().FindAllWithTag("MainCamera"))
        if (Camera* c = o->GetComponent<Camera>(); c && c->enabled()) return c;
    return nullptr;
}

}  // namespace gh
