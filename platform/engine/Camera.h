#pragma once
// A view into the scene: what it clears to, its clip planes and field of view. The graphical
// build draws through it; headless processes keep only its settings.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

enum class CameraBackground { Sky, Colour, Depth, Keep };

class Camera : public Component {
public:
    CameraBackground background = CameraBackground::Sky;
    Vec4 backgroundColour{0.19f, 0.3f, 0.47f, 1};
    float nearDistance = 0.1f;
    float farDistance = 1000;
    float fieldOfView = 60;

    // The enabled camera on an object tagged "MainCamera", or null.
    static Camera* Primary();

    // The scene's fog switch, read while a camera draws; one per runtime.
    static inline PerRuntime<bool> fogOn{true};

    // Draws this camera's view through `draw`. The components of its object hear of it just
    // before and just after, by the method names "BeforeCameraDraw" and "AfterCameraDraw".
    void Render(const std::function<void()>& draw);

    // The direction from the camera through a point of a screen of screenSize pixels (origin at
    // the bottom left), in scene space.
    Vec3 DirectionThroughScreenPoint(const Vec2& point, const Vec2& screenSize) const;
};

}  // namespace gh
