/*
 * Turns anchors and offsets into a rectangle by asking up the tree: area() needs parentRect(),
 * which asks the nearest ancestor with a rectangle or canvas, until a canvas supplies its area or
 * the ancestors run out.
 */
#include "platform/engine/ScreenRect.h"

#include "platform/engine/SceneObject.h"

namespace gh {

void ScreenRect::SetPositionFromAnchors(const Vec2& p) {
    Vec2 shift = p - positionFromAnchors();
    lowOffset += shift;
    highOffset += shift;
}

void ScreenRect::SetSizeBeyondAnchors(const Vec2& s) {
    Vec2 grow = s - sizeBeyondAnchors();
    // Grows around the pivot so that it stays put: at pivot 0.5, going from 100 to 140 moves
    // offsets -50 and 50 to -70 and 70.
    lowOffset -= grow * pivot;
    highOffset += grow * (Vec2(1, 1) - pivot);
}

void ScreenRect::Stretch() {
    lowAnchor = {0, 0};
    highAnchor = {1, 1};
    lowOffset = highOffset = {0, 0};
}

Rect ScreenRect::parentRect() const {
    if (const Canvas* own = object().GetComponent<Canvas>()) return own->area();
    for (const SceneObject* p = object().parent(); p; p = p->parent()) {
        if (const ScreenRect* rt = p->GetComponent<ScreenRect>()) return rt->area();
        if (const Canvas* c = p->GetComponent<Canvas>()) return c->area();
    }
    return {};
}

Rect ScreenRect::area() const {
    if (const Canvas* own = object().GetComponent<Canvas>()) return own->area();
    Rect parent = parentRect();
    Vec2 size = parent.size();
    return {parent.min + lowAnchor * size + lowOffset, parent.min + highAnchor * size + highOffset};
}

}  // namespace gh
