#pragma once
// A view into the scene: what it clears to, its clip planes and field of view. The graphical
// build draws through it; headless processes keep only its settings.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

enum class CameraClear { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    CameraClear clearFlags = CameraClear::Skybox;
    Vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1};
    float nearClipPlane = 0.1f;
    float farClipPlane = 1000;
    float fieldOfView = 60;

    // The enabled camera on an object tagged "MainCamera", or null.
    static Camera* main();
};

}  // namespace gh
