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
    // How the sprite's texture lies on the rectangle: repeats across it and shift, per image.
    Vec2 textureScale{1, 1};
    Vec2 textureOffset{0, 0};
};

}  // namespace gh
