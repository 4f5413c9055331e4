/*
 * Swaps the global fog switch around one camera's drawing, through two methods called by name.
 */
#include "survival/NoFogOnCamera.h"

#include "platform/engine/Camera.h"

namespace gh {

NoFogOnCamera::NoFogOnCamera() {
    RegisterMethod("BeforeCameraDraw", [this] {
        FogOn = Camera::fogOn;
        Camera::fogOn = AllowFog;
    });
    RegisterMethod("AfterCameraDraw", [this] { Camera::fogOn = FogOn; });
}

}  // namespace gh
