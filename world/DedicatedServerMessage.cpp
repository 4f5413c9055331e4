/*
 * Builds a text overlay when the component begins, as a canvas holding a black panel that holds
 * the label, and prints the same text when the runtime is headless.
 */
#include "world/DedicatedServerMessage.h"

#include <cstdio>

#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Text.h"

namespace gh {

namespace {
// With both offsets at zero, the edges are set by the anchors alone and follow the size of the
// parent.
void Anchor(ScreenRect& rect, Vec2 min, Vec2 max) {
    rect.lowAnchor = min;
    rect.highAnchor = max;
    rect.lowOffset = Vec2(0, 0);
    rect.highOffset = Vec2(0, 0);
}
}  // namespace

void DedicatedServerMessage::OnBegin() {
    Scene& scene = runtime().scene();
    SceneObject& canvasObject = scene.CreateObject("DedicatedServerMessageCanvas");
    canvasObject.AddComponent<Canvas>().placement = CanvasPlacement::OverScreen;
    canvasObject.AddComponent<ScreenRect>().Stretch();
    // The overlay takes no input.
    canvasObject.AddComponent<ScreenPicker>().SetEnabled(false);

    SceneObject& panel = scene.CreateObject("DedicatedServerMessage", &canvasObject);
    // Spans 0.01 to 0.99 one way and 0.01 to 0.2 the other, a strip of 98% by 19%.
    Anchor(panel.AddComponent<ScreenRect>(), {0.01f, 0.01f}, {0.99f, 0.2f});
    panel.AddComponent<Image>().color = Vec4(0, 0, 0, 1);

    SceneObject& label = scene.CreateObject("MessageText", &panel);
    Anchor(label.AddComponent<ScreenRect>(), {0.02f, 0.02f}, {0.98f, 0.98f});
    Text& text = label.AddComponent<Text>();
    text.alignment = Align::Center;
    text.color = Vec4(1, 1, 1, 1);
    text.fitToRect = true;
    text.text = kText;

    if (runtime().headless()) {
        std::printf("%s\n", kText);
        // Pushes the line out at once, even when the output is a pipe or a log file.
        std::fflush(stdout);
    }
}

}  // namespace gh
