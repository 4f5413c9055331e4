/*
 * Combines the engine's axes, keys and on-screen buttons into the readings the game uses.
 * ButtonDown and ButtonHeld both look up their keys through KeysOf. While `enabled` is off the
 * readings are zero or false, except pointerOverScreenElement, which still answers.
 */
#include "platform/voxel/InputController.h"

#include <algorithm>

#include "platform/engine/Input.h"

namespace gh {

const std::vector<std::string>& InputController::KeysOf(InputButton button) {
    // The rows follow the order of InputButton, since the button's number is the index: Fly is 3
    // and gets "Fly" and "F". A new button needs its row at the matching place.
    static const std::vector<std::string> keys[] = {
        // The mouse attacks (left) and builds (right); Shoot and the advert buttons are on-screen
        // buttons only, so T, G and Enter stay free for the console, throwing and text.
        {"Button1", "Mouse0"}, {"Button2", "Mouse1"}, {"Jump", "Space"}, {"Fly", "F"}, {"Shoot"},
        {"TntAdvert"},         {"FlyAdvert"},
    };
    return keys[int(button)];
}

float InputController::GetVertical() const {
    if (!enabled) return 0;
    float v = input_.AxisValue("Vertical") + (input_.KeyHeld("W") ? 1.0f : 0.0f) -
              (input_.KeyHeld("S") ? 1.0f : 0.0f);
    // Axis and keys add up, so a stick at 0.6 with W held gives 1.6, cut to 1; W and S together
    // cancel out.
    return std::clamp(v, -1.0f, 1.0f);
}

float InputController::GetHorizontal() const {
    if (!enabled) return 0;
    float v = input_.AxisValue("Horizontal") + (input_.KeyHeld("D") ? 1.0f : 0.0f) -
              (input_.KeyHeld("A") ? 1.0f : 0.0f);
    return std::clamp(v, -1.0f, 1.0f);
}

float InputController::GetLookX() const {
    return enabled ? input_.AxisValue("Mouse X") : 0.0f;
}
float InputController::GetLookY() const {
    return enabled ? input_.AxisValue("Mouse Y") : 0.0f;
}

bool InputController::ButtonDown(InputButton button) const {
    if (!enabled) return false;
    for (const auto& k : KeysOf(button))
        if (input_.KeyPressed(k)) return true;
    return false;
}

bool InputController::ButtonHeld(InputButton button) const {
    if (!enabled) return false;
    for (const auto& k : KeysOf(button))
        if (input_.KeyHeld(k)) return true;
    return false;
}

bool InputController::runHeld() const {
    return enabled && (input_.KeyHeld("LeftShift") || input_.KeyHeld("Run"));
}
bool InputController::downHeld() const {
    return enabled && (input_.KeyHeld("C") || input_.KeyHeld("FlyDown"));
}
bool InputController::pointerOverScreenElement() const {
    return input_.pointerOverScreenElement();
}

}  // namespace gh
