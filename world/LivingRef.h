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
    LivingRef(ILivingEntity* entity) {  // NOLINT: stands in for a pointer
        if (auto* component = dynamic_cast<Component*>(entity)) {
            entity_ = entity;
            scene_ = &component->object().scene();
            id_ = component->id();
        }
    }

    ILivingEntity* get() const { return scene_ && scene_->ResolveComponent(id_) ? entity_ : nullptr; }
    ILivingEntity* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ILivingEntity* other) const { return get() == other; }

private:
    ILivingEntity* entity_ = nullptr;
    Scene* scene_ = nullptr;
    ComponentId id_ = 0;
};

}  // namespace gh
