#pragma once
// A kept reference to a living being (attacker, target, registry entry): it reads as absent
// once the being's component is destroyed, so no holder touches a removed player or creature.
#include "platform/engine/Component.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "world/ILivingEntity.h"

namespace gh {

class LivingRef {
public:
    LivingRef() = default;
    LivingRef(ILivingEntity* entity)  // NOLINT: stands in for a pointer
        : component_(dynamic_cast<Component*>(entity)), entity_(component_ ? entity : nullptr) {
        if (component_) {
            scene_ = &component_->object().scene();
            id_ = component_->id();
        }
    }

    ILivingEntity* get() const { return scene_ && scene_->ResolveComponent(id_) ? entity_ : nullptr; }
    ILivingEntity* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ILivingEntity* other) const { return get() == other; }

private:
    Component* component_ = nullptr;
    ILivingEntity* entity_ = nullptr;
    Scene* scene_ = nullptr;
    ComponentId id_ = 0;
};

}  // namespace gh
