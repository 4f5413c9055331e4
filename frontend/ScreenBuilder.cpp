/*
 * Lays out screen elements by creating a scene object for each and attaching the components it
 * needs. Buttons, labels, fields and sliders all start from Box, which fixes a rectangle about the
 * parent's centre, while canvases and panels stretch instead. The returned references point at
 * what was made in the scene, so callers can adjust it after the call.
 */
#include "frontend/ScreenBuilder.h"

#include "platform/engine/Button.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"

namespace gh {

namespace {

const Vec4 kButtonColour{0.13f, 0.36f, 0.47f, 0.92f};
const Vec4 kFieldColour{0.95f, 0.93f, 0.86f, 1};

}  // namespace

SceneObject& ScreenBuilder::Canvas(const std::string& name, int drawOrder) {
    SceneObject& o = scene_.CreateObject(name);
    // The gh:: is needed because inside the class the plain name Canvas means this method.
    o.AddComponent<gh::Canvas>().drawOrder = drawOrder;
    o.AddComponent<ScreenRect>().Stretch();
    o.AddComponent<ScreenPicker>();
    return o;
}

SceneObject& ScreenBuilder::Panel(const std::string& name, SceneObject& parent, Vec4 colour) {
    SceneObject& o = scene_.CreateObject(name, &parent);
    o.AddComponent<ScreenRect>().Stretch();
    // With an alpha of 0, the default, no Image is added, so the panel has nothing to draw.
    if (colour.w > 0) o.AddComponent<Image>().color = colour;
    return o;
}

SceneObject& ScreenBuilder::Box(const std::string& name, SceneObject& parent, Vec2 centre, Vec2 size) {
    SceneObject& o = scene_.CreateObject(name, &parent);
    ScreenRect& r = o.AddComponent<ScreenRect>();
    r.lowAnchor = r.highAnchor = Vec2(0.5f, 0.5f);
    // Both anchors sit at the parent's middle, so the offsets are pixels from there: centre (0,
    // 100) with size (420, 72) gives corners (-210, 64) and (210, 136).
    r.lowOffset = centre - size * 0.5f;
    r.highOffset = centre + size * 0.5f;
    return o;
}

Button& ScreenBuilder::AddButton(SceneObject& parent, const std::string& name, const std::string& label,
                                 Vec2 centre, std::function<void()> onPress, Vec2 size) {
    SceneObject& o = Box(name, parent, centre, size);
    o.AddComponent<Image>().color = kButtonColour;
    Button& button = o.AddComponent<Button>();
    // An empty function adds no listener; the caller can still attach one through the returned
    // button.
    if (onPress) button.onPress.Listen(std::move(onPress));
    Text& text = scene_.CreateObject("Label", &o).AddComponent<Text>();
    text.object().AddComponent<ScreenRect>().Stretch();
    text.text = label;
    text.alignment = Align::Center;
    text.fontSize = 30;
    // The label must not take the press from its button.
    text.takesPointer = false;
    return button;
}

Text& ScreenBuilder::AddLabel(SceneObject& parent, const std::string& name, const std::string& text,
                              Vec2 centre, Vec2 size, int fontSize) {
    SceneObject& o = Box(name, parent, centre, size);
    Text& t = o.AddComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = Align::Center;
    t.takesPointer = false;
    return t;
}

TextField& ScreenBuilder::AddField(SceneObject& parent, const std::string& name, Vec2 centre, Vec2 size) {
    SceneObject& o = Box(name, parent, centre, size);
    o.AddComponent<Image>().color = kFieldColour;
    return o.AddComponent<TextField>();
}

Slider& ScreenBuilder::AddSlider(SceneObject& parent, const std::string& name, Vec2 centre, float maxValue) {
    SceneObject& o = Box(name, parent, centre, {420, 36});
    o.AddComponent<Image>().color = kFieldColour;
    Slider& s = o.AddComponent<Slider>();
    s.minValue = 0;
    s.maxValue = maxValue;
    // A maxValue of 3 therefore offers 0, 1, 2 and 3.
    s.wholeValuesOnly = true;
    return s;
}

}  // namespace gh
