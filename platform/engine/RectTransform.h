#pragma once
// Layout of a screen element within its parent's rectangle: anchors as fractions of the parent,
// offsets in pixels from the anchored corners, and a pivot for position and size.
#include "platform/engine/Canvas.h"
#include "platform/engine/Component.h"

namespace gh {

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 offsetMin{-50, -50};  // bottom left corner from the anchorMin point
    Vec2 offsetMax{50, 50};    // top right corner from the anchorMax point
    Vec2 pivot{0.5f, 0.5f};

    // Position of the pivot from the anchors' reference point, and size beyond the anchors.
    Vec2 anchoredPosition() const { return offsetMin + sizeDelta() * pivot; }
    Vec2 sizeDelta() const { return offsetMax - offsetMin; }
    void SetAnchoredPosition(const Vec2& p);
    void SetSizeDelta(const Vec2& s);
    // Stretches over the whole parent.
    void Stretch();

    // The element's rectangle on the screen, from its parent's (or its canvas's) rectangle.
    Rect screenRect() const;
    // The rectangle this element lays itself out in.
    Rect parentRect() const;
};

}  // namespace gh
