/*
 * Turns anchors and offsets into screen rectangles by climbing to the nearest ancestor with a
 * rectangle or canvas, recursively. Nothing is cached, so a change above shows at the next call.
 */
#include "platform/engine/RectTransform.h"

#include "platform/engine/SceneObject.h"

namespace gh {

void RectTransform::SetAnchoredPosition(const Vec2& p) {
    Vec2 shift = p - anchoredPosition();
    offsetMin += shift;
    offsetMax += shift;
}

void RectTransform::SetSizeDelta(const Vec2& s) {
    // Growth is split by the pivot, which stays put: 20 wider at pivot 0.25 moves the left edge by
    // -5 and the right by +15.
    Vec2 grow = s - sizeDelta();
    offsetMin -= grow * pivot;
    offsetMax += grow * (Vec2(1, 1) - pivot);
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    offsetMin = offsetMax = {0, 0};
}

Rect RectTransform::parentRect() const {
    if (const Canvas* own = object().GetComponent<Canvas>()) return own->screenRect();
    for (const SceneObject* p = object().parent(); p; p = p->parent()) {
        if (const RectTransform* rt = p->GetComponent<RectTransform>()) return rt->screenRect();
        if (const Canvas* c = p->GetComponent<Canvas>()) return c->screenRect();
    }
    // Without a canvas or rectangle above, layout starts from a default Rect.
    return {};
}

Rect RectTransform::screenRect() const {
    if (const Canvas* own = object().GetComponent<Canvas>()) return own->screenRect();
    Rect parent = parentRect();
    Vec2 size = parent.size();
    return {parent.min + anchorMin * size + offsetMin, parent.min + anchorMax * size + offsetMax};
}

}  // namespace gh
