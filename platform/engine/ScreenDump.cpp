/*
 * Describes the scene's user interface as JSON. Roots with a Canvas are the starting points, and
 * each element nests its children by recursion. Inactive elements found on the way are included,
 * with their state in "active".
 */
#include "platform/engine/ScreenDump.h"

#include "platform/engine/Button.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"

namespace gh {

namespace {

const char* KindOf(const SceneObject& o) {
    // The first match wins, so the order matters: an object with both a Button and an Image is a
    // "button".
    if (o.GetComponent<Canvas>()) return "canvas";
    if (o.GetComponent<Button>()) return "button";
    if (o.GetComponent<Slider>()) return "slider";
    if (o.GetComponent<TextField>()) return "field";
    if (o.GetComponent<Text>()) return "text";
    if (o.GetComponent<Image>()) return "image";
    return "panel";
}

}  // namespace

nlohmann::json ScreenDump::Of(const SceneObject& element) {
    nlohmann::json e{{"name", element.name()}, {"kind", KindOf(element)}, {"active", element.activeInTree()}};
    if (const ScreenRect* rect = element.GetComponent<ScreenRect>()) {
        Rect r = rect->area();
        // Position, then size: a corner at (10, 20) and a size of 100 by 40 give [10, 20, 100,
        // 40].
        e["rect"] = {r.min.x, r.min.y, r.size().x, r.size().y};
    }
    if (const Text* t = element.GetComponent<Text>()) e["text"] = t->text;
    // Comes after Text, so the field's content wins when an element has both.
    if (const TextField* f = element.GetComponent<TextField>()) e["text"] = f->text();
    if (const Slider* s = element.GetComponent<Slider>()) e["value"] = s->value();
    nlohmann::json children = nlohmann::json::array();
    // A child without a ScreenRect is left out together with everything below it.
    for (const Transform* child : element.transform().children())
        if (child->object().GetComponent<ScreenRect>()) children.push_back(Of(child->object()));
    if (!children.empty()) e["children"] = std::move(children);
    return e;
}

nlohmann::json ScreenDump::Of(const Scene& scene) {
    // Starts as an array, so a scene without canvases gives an empty list and not null.
    nlohmann::json out = nlohmann::json::array();
    for (const SceneObject* root : scene.Roots())
        if (root->GetComponent<Canvas>()) out.push_back(Of(*root));
    return out;
}

}  // namespace gh
