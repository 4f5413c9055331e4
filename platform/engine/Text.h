#pragma once
// A line or block of text on the screen. Rich-text colour tags are kept as written.
#include <string>

#include "platform/engine/ScreenVisual.h"

namespace gh {

enum class Align {
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    Center,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};

class Text : public ScreenVisual {
public:
    std::string text;
    int fontSize = 14;
    Align alignment = Align::TopLeft;
    bool fitToRect = false;  // shrink or grow between the sizes below to fill the rectangle
    int minFontSize = 10, maxFontSize = 40;
    bool colourTags = true;
};

}  // namespace gh
