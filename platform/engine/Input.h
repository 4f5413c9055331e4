#pragma once
// Input state of one frame: keys and buttons held, pressed and released this frame, named axes,
// touches and the pointer. The app (or a test) writes it before a frame; the frame reads it.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

enum class TouchStage { Down, Moving, Still, Up, Lost };

struct Touch {
    int finger = 0;
    Vec2 position{0, 0};
    Vec2 motion{0, 0};
    TouchStage stage = TouchStage::Down;
};

class Input {
public:
    // Keys and buttons share one name space: "W", "Space", "Escape", "Mouse0" ...
    void Press(const std::string& key);
    void Release(const std::string& key);
    bool KeyHeld(const std::string& key) const { return held_.count(key) > 0; }
    bool KeyPressed(const std::string& key) const { return pressed_.count(key) > 0; }
    bool KeyReleased(const std::string& key) const { return released_.count(key) > 0; }
    bool anyKeyPressed() const { return !pressed_.empty(); }

    void SetAxis(const std::string& name, float value) { axes_[name] = value; }
    float AxisValue(const std::string& name) const;

    void SetTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }
    const std::vector<Touch>& touches() const { return touches_; }

    void SetPointer(const Vec2& position) { pointer_ = position; }
    const Vec2& pointer() const { return pointer_; }
    // Set by the screen-element model when the pointer lies over an element that takes input.
    void SetPointerOverScreenElement(bool over) { pointerOverScreenElement_ = over; }
    bool pointerOverScreenElement() const { return pointerOverScreenElement_; }

    // Whether the pointer shows and moves freely (menus) or is held for looking (play). The
    // game says which; a graphical client follows it.
    void SetPointerFree(bool free) { pointerFree_ = free; }
    bool pointerFree() const { return pointerFree_; }

    // Ends a frame: pressed and released flags last one frame; touches that ended are dropped.
    void EndFrame();

private:
    std::set<std::string> held_, pressed_, released_;
    std::unordered_map<std::string, float> axes_;
    std::vector<Touch> touches_;
    Vec2 pointer_{0, 0};
    bool pointerOverScreenElement_ = false;
    bool pointerFree_ = true;
};

}  // namespace gh
