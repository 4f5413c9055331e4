#include "world/DedicatedServerMessage.h"

#include <cstdio>

#include "platform/engine/Canvas.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/Image.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Text.h"

namespace gh {

namespace {
void Anchor(RectTransform& rect, Vec2 min, Vec2 max) {
    rect.anchorMin = min;
    rect.anchorMax = max;
    rect.offsetMin = Vec2(0, 0);
    rect.offsetMax = Vec2(0, 0);
}
}  // namespace

void DedicatedServerMessage::Start() {
    Scene& scene = runtime().scene();
    SceneObject& canvasObject = scene.CreateObject("DedicatedServerMessageCanvas");
    canvasObject.AddComponent<Canvas>().renderMode = RenderMode::ScreenSpaceOverlay;
    canvasObject.AddComponent<RectTransform>().Stretch();
    // The overlay takes no input.
    canvasObject.AddComponent<GraphicRaycaster>().SetEnabled(false);

    SceneObject& panel = scene.CreateObject("DedicatedServerMessage", &canvasObject);
    Anchor(panel.AddComponent<RectTransform>(), {0.01f, 0.01f}, {0.99f, 0.2f});
    panel.AddComponent<Image>().color = Vec4(0, 0, 0, 1);

    SceneObject& label = scene.CreateObject("MessageText", &panel);
    Anchor(label.AddComponent<RectTransform>(), {0.02f, 0.02f}, {0.98f, 0.98f});
    Text& text = label.AddComponent<Text>();
    text.alignment = TextAnchor::MiddleCenter;
    text.color = Vec4(1, 1, 1, 1);
    text.bestFit = true;
    text.text = kText;

    if (runtime().headless()) {
        std::printf("%s\n", kText);
        std::fflush(stdout);
    }
}

}  // namespace gh
