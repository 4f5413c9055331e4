/*
 * Keeps templates by name, owning them, and by optional resource path, pointing at the same
 * templates. Spawn creates the object, poses it, and lets the template's builder fill it in, all
 * between the scene's BeginBuild and EndBuild. Each spawned object keeps a pointer to its
 * template, so a template must outlive what it built.
 */
#include "platform/engine/TemplateRegistry.h"

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace gh {

const Template& TemplateRegistry::Register(std::string name, std::function<void(SceneObject&)> build,
                                           std::string resourcePath) {
    auto& slot = byName_[name];
    // Drops the old path first, so a template registered again under another path is no longer
    // found by the former one.
    if (slot && !slot->resourcePath.empty()) byPath_.erase(slot->resourcePath);
    // Keep the address stable: objects made earlier still point at their template.
    if (!slot) slot = std::make_unique<Template>();
    // name has served as the map key above and can be moved from now.
    slot->name = std::move(name);
    slot->resourcePath = std::move(resourcePath);
    slot->build = std::move(build);
    if (!slot->resourcePath.empty()) byPath_[slot->resourcePath] = slot.get();
    return *slot;
}

const Template* TemplateRegistry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const Template* TemplateRegistry::FindByPath(const std::string& resourcePath) const {
    auto it = byPath_.find(resourcePath);
    return it == byPath_.end() ? nullptr : it->second;
}

SceneObject* TemplateRegistry::Spawn(const Template& t, const Vec3& position, const Quat& rotation,
                                     SceneObject* parent) {
    scene_.BeginBuild();
    SceneObject& obj = scene_.CreateObject(t.name, parent);
    obj.template_ = &t;
    obj.transform().SetPose(position, rotation);
    if (t.build) t.build(obj);
    scene_.EndBuild();
    return &obj;
}

SceneObject* TemplateRegistry::Spawn(const std::string& name, const Vec3& position, const Quat& rotation) {
    const Template* t = Find(name);
    if (!t) {
        LogError("no template named '" + name + "'");
        return nullptr;
    }
    return Spawn(*t, position, rotation);
}

}  // namespace gh
