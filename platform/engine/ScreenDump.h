#pragma once
// The screen-element tree of a scene as JSON, for tools and tests: per element its name, kind,
// whether it shows, its rectangle on the screen, and its text or value.
#include <nlohmann/json.hpp>

namespace gh {

class Scene;
class SceneObject;

class ScreenDump {
public:
    // Every canvas of the scene with its elements, in creation order.
    static nlohmann::json Of(const Scene& scene);
    static nlohmann::json Of(const SceneObject& element);
};

}  // namespace gh
