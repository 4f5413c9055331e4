#pragma once
// Named factories that build an object tree with its components and settings. Registered by
// name and, optionally, by resource path; networked objects are spawned on peers by name.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/Math.h"

namespace gh {

class Scene;
class SceneObject;

struct Template {
    std::string name;
    std::string resourcePath;
    std::function<void(SceneObject&)> build;
};

class TemplateRegistry {
public:
    explicit TemplateRegistry(Scene& scene) : scene_(scene) {}

    // Replaces a template of the same name.
    const Template& Register(std::string name, std::function<void(SceneObject&)> build,
                             std::string resourcePath = "");
    const Template* Find(const std::string& name) const;
    const Template* FindByPath(const std::string& resourcePath) const;

    // Builds an instance at a world position and rotation. OnCreate runs once the whole tree exists.
    SceneObject* Spawn(const Template& t, const Vec3& position = {0, 0, 0},
                       const Quat& rotation = math::Identity(), SceneObject* parent = nullptr);
    SceneObject* Spawn(const std::string& name, const Vec3& position = {0, 0, 0},
                       const Quat& rotation = math::Identity());

private:
    Scene& scene_;
    std::map<std::string, std::unique_ptr<Template>> byName_;
    std::map<std::string, const Template*> byPath_;
};

}  // namespace gh
