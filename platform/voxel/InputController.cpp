#include "platform/voxel/InputController.h"

#include <algorithm>

#include "platform/engine/Input.h"

namespace gh {

const std::vector<std::string>& InputController::KeysOf(InputButton button) {
    static const std::vector<std::string> keys[] = {
        {"Button1", "Mouse0"}, {"Button2", "Mouse1"}, {"Jump", "Space"},  {"Fly", "F"},
        {"Shoot", "Return"},   {"TntAdvert", "T"},    {"FlyAdvert", "G"},
    };
    return keys[int(button)];
}

float InputController::GetVertical() const {
    if (!enabled) return 0;
    float v =
        input_.GetAxis("Vertical") + (input_.GetKey("W") ? 1.0f : 0.0f) - (input_.GetKey("S") ? 1.0f : 0.0f);
    return std::clamp(v, -1.0f, 1.0f);
}

float InputController::GetHorizontal() const {
    if (!enabled) return 0;
    float v = input_.GetAxis("Horizontal") + (input_.GetKey("D") ? 1.0f : 0.0f) -
              (input_.GetKey("A") ? 1.0f : 0.0f);
    return std::clamp(v, -1.0f, 1.0f);
}

float InputController::GetLookX() const {
    return enabled ? input_.GetAxis("Mouse X") : 0.0f;
}
float InputController::GetLookY() const {
    return enabled ? input_.GetAxis("Mouse Y") : 0.0f;
}

bool InputController::ButtonDown(InputButton button) const {
    if (!enabled) return false;
    for (const auto& k : KeysOf(button))
        if (input_.GetKeyDown(k)) return true;
    return false;
}

bool InputController::ButtonHeld(InputButton button) const {
    if (!enabled) return false;
    for (const auto& k : KeysOf(button))
        if (input_.GetKey(k)) return true;
    return false;
}

bool InputController::runHeld() const {
    return enabled && (input_.GetKey("LeftShift") || input_.GetKey("Run"));
}
bool InputController::downHeld() const {
    return enabled && (input_.GetKey("C") || input_.GetKey("FlyDown"));
}
bool InputController::pointerOverScreenElement() const {
    return input_.pointerOverScreenElement();
}

}  // namespace gh
