#pragma once
// Sets the scene's fog for the drawing of one camera only, and puts it back afterwards.
#include "platform/engine/Component.h"

namespace gh {

class NoFogOnCamera : public Component {
public:
    bool AllowFog = false;  // setting: the fog while this camera draws
    bool FogOn = false;     // the scene's fog to restore

    NoFogOnCamera();
};

}  // namespace gh
