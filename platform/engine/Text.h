#pragma once
// A line or block of text on the screen. Rich-text colour tags are kept as written.
#include <string>

#include "platform/engine/Graphic.h"

namespace gh {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bestFit = false;  // shrink or grow between the sizes below to fill the rectangle
    int minSize = 10, maxSize = 40;
    bool richText = true;
};

}  // namespace gh
