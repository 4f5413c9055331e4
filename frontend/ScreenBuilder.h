#pragma once
// Builds screens of screen elements: panels, buttons with labels, text, fields and sliders,
// each placed by its centre and size in pixels from its parent's centre.
#include <functional>
#include <string>

#include "platform/engine/Math.h"

namespace gh {

class Button;
class Scene;
class SceneObject;
class Slider;
class Text;
class TextField;

class ScreenBuilder {
public:
    explicit ScreenBuilder(Scene& scene) : scene_(scene) {}

    SceneObject& Canvas(const std::string& name, int drawOrder = 0);
    // Covers its parent; with a colour it is drawn, otherwise it only groups.
    SceneObject& Panel(const std::string& name, SceneObject& parent, Vec4 colour = Vec4(0, 0, 0, 0));
    // A rectangle of `size` pixels whose centre lies `centre` pixels from the parent's centre.
    SceneObject& Box(const std::string& name, SceneObject& parent, Vec2 centre, Vec2 size);
    Button& AddButton(SceneObject& parent, const std::string& name, const std::string& label, Vec2 centre,
                      std::function<void()> onPress, Vec2 size = kButtonSize);
    Text& AddLabel(SceneObject& parent, const std::string& name, const std::string& text, Vec2 centre,
                   Vec2 size = kButtonSize, int fontSize = 28);
    TextField& AddField(SceneObject& parent, const std::string& name, Vec2 centre, Vec2 size = kButtonSize);
    Slider& AddSlider(SceneObject& parent, const std::string& name, Vec2 centre, float maxValue);

    static constexpr Vec2 kButtonSize{420, 72};

private:
    Scene& scene_;
};

}  // namespace gh
