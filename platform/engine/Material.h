#pragma once
// A material that several models share: changing its main texture changes every model that
// draws with it. The graphical build draws it; headless processes keep only its settings.
#include <string>

#include "platform/engine/Math.h"

namespace gh {

struct Material {
    std::string name;
    std::string mainTexture;
    Vec4 color{1, 1, 1, 1};
};

}  // namespace gh
