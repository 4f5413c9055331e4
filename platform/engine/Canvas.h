#pragma once
// The root of a screen: its elements are laid out in a rectangle of screenSize pixels, origin at
// the bottom left.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

enum class CanvasPlacement { OverScreen, BeforeCamera, InWorld };

struct Rect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(const Vec2& p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

class Canvas : public Component {
public:
    CanvasPlacement placement = CanvasPlacement::OverScreen;
    Vec2 screenSize{1920, 1080};
    int drawOrder = 0;  // higher is drawn over lower, and takes the pointer first

    Rect area() const { return {{0, 0}, screenSize}; }
};

}  // namespace gh
