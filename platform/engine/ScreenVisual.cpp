/*
 * Looks up an element's canvas and rectangle through the object tree on each call, caching neither
 * pointer.
 */
#include "platform/engine/ScreenVisual.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/ScreenRect.h"

namespace gh {

Canvas* ScreenVisual::canvas() const {
    return object().FindInParents<Canvas>();
}

ScreenRect* ScreenVisual::screenRect() const {
    return object().GetComponent<ScreenRect>();
}

}  // namespace gh
