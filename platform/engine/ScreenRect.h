#pragma once
// Layout of a screen element within its parent's rectangle: anchors as fractions of the parent,
// offsets in pixels from the anchored corners, and a pivot for position and size.
#include "platform/engine/Canvas.h"
#include "platform/engine/Component.h"

namespace gh {

class ScreenRect : public Component {
public:
    Vec2 lowAnchor{0.5f, 0.5f};
    Vec2 highAnchor{0.5f, 0.5f};
    Vec2 lowOffset{-50, -50};  // bottom left corner from the lowAnchor point
    Vec2 highOffset{50, 50};   // top right corner from the highAnchor point
    Vec2 pivot{0.5f, 0.5f};

    // Position of the pivot from the anchors' reference point, and size beyond the anchors.
    Vec2 positionFromAnchors() const { return lowOffset + sizeBeyondAnchors() * pivot; }
    Vec2 sizeBeyondAnchors() const { return highOffset - lowOffset; }
    void SetPositionFromAnchors(const Vec2& p);
    void SetSizeBeyondAnchors(const Vec2& s);
    // Stretches over the whole parent.
    void Stretch();

    // The element's rectangle on the screen, from its parent's (or its canvas's) rectangle.
    Rect area() const;
    // The rectangle this element lays itself out in.
    Rect parentRect() const;
};

}  // namespace gh
