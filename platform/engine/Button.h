#pragma once
// A pressable element; its look is the Image on the same object.
#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace gh {

class Button : public Component {
public:
    bool acceptsInput = true;
    UiEvent<> onPress;

    // A press by the player (or a test): runs onPress when the button can be used. Returns
    // whether it ran.
    bool Press();
};

}  // namespace gh
