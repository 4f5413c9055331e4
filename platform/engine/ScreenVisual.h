#pragma once
// Base of the visible screen elements: a colour and whether it takes the pointer.
#include "platform/engine/Canvas.h"
#include "platform/engine/Component.h"

namespace gh {

class ScreenRect;

class ScreenVisual : public Component {
public:
    Vec4 color{1, 1, 1, 1};  // RGBA
    bool takesPointer = true;

    Canvas* canvas() const;
    ScreenRect* screenRect() const;
};

}  // namespace gh
