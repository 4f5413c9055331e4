#pragma once
// Shared fly-mode state. The survival layer's fly-mode logic raises `flymode` to ask the
// first-person controller to toggle flight once; the controller clears it when it does. The
// survival layer builds its component on this class (one value per runtime).
#include "platform/engine/Component.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class FlyControl : public Component {
public:
    static inline PerRuntime<bool> flymode{false};
};

}  // namespace gh
