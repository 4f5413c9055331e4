/*
 * Finds a graphic's canvas and rectangle through its object on each call, keeping neither pointer
 * between calls.
 */
#include "platform/engine/Graphic.h"

#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"

namespace gh {

Canvas* Graphic::canvas() const {
    return object().GetComponentInParent<Canvas>();
}

RectTransform* Graphic::rectTransform() const {
    return object().GetComponent<RectTransform>();
}

}  // namespace gh
