#pragma once
// On a canvas: lets its elements take the pointer. The hit test tells which elements lie under a
// screen point, so the app can set Input's pointer-over-element flag before a frame.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class ScreenVisual;
class Runtime;
class Scene;

class ScreenPicker : public Component {
public:
    // Elements of this canvas under the point, topmost first.
    std::vector<ScreenVisual*> Pick(const Vec2& screenPoint) const;

    // Elements of every canvas with a switched-on picker under the point, topmost first.
    static std::vector<ScreenVisual*> PickAll(const Scene& scene, const Vec2& screenPoint);
    static bool IsPointerOverElement(const Scene& scene, const Vec2& screenPoint);
    // Sets the runtime's Input flag from its pointer and touches.
    static void UpdatePointerOverElement(Runtime& runtime);
};

}  // namespace gh
