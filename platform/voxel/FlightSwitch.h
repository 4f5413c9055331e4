#pragma once
// Base of the game's fly-mode component. It holds the shared request `flymode`: raised, the
// first-person controller toggles flight once on its next update and clears it (one value per
// runtime).
#include "platform/engine/Component.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class FlightSwitch : public Component {
public:
    static inline PerRuntime<bool> flymode{false};
};

}  // namespace gh
