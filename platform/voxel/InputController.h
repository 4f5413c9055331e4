#pragma once
// The player's controls as the game reads them: movement axes and named buttons pressed this
// frame, from keys, the mouse and on-screen touch buttons. On-screen buttons press the key of
// their own name ("Fly", "Jump", ...) in the engine's input. Switched off, it reads as idle.
#include <string>
#include <vector>

namespace gh {

class Input;

enum class InputButton { Button1, Button2, Jump, Fly, Shoot, TntAdvert, FlyAdvert };

class InputController {
public:
    explicit InputController(Input& input) : input_(input) {}

    bool enabled = true;

    // Forward/back and right/left in -1..1: the axes "Vertical" and "Horizontal", or W/S, D/A.
    float GetVertical() const;
    float GetHorizontal() const;
    // Mouse or touch look, in degrees for this frame.
    float GetLookX() const;
    float GetLookY() const;
    bool ButtonDown(InputButton button) const;
    bool ButtonHeld(InputButton button) const;
    // Held keys the controller itself uses: running and flying down.
    bool runHeld() const;
    bool downHeld() const;
    bool pointerOverScreenElement() const;

    // The keys of a button; the first is the button's own name.
    static const std::vector<std::string>& KeysOf(InputButton button);

private:
    Input& input_;
};

}  // namespace gh
