#pragma once
// A coloured rectangle, optionally showing a sprite or a material by name. A panel is an object
// with an Image.
#include <string>

#include "platform/engine/ScreenVisual.h"

namespace gh {

class Image : public ScreenVisual {
public:
    std::string sprite;
    std::string material;
    float fillAmount = 1;  // share shown, for bars
};

}  // namespace gh
