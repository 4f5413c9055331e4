#include "combat/ProjectileTemplates.h"

#include "combat/EffectLifetime.h"
#include "combat/NetworkArrow.h"
#include "platform/engine/CapsuleCollider.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"

namespace gh {

namespace {
constexpr float kArrowRadius = 0.03f;
constexpr float kArrowLength = 0.75f;
}  // namespace

void ProjectileTemplates::Register(TemplateRegistry& templates) {
    templates.Register(NetworkArrow::kTemplate, [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<TransformSync>();
        NetworkArrow& arrow = o.AddComponent<NetworkArrow>();
        CapsuleCollider& shaft = o.AddComponent<CapsuleCollider>();
        shaft.direction = 2;
        shaft.radius = kArrowRadius;
        shaft.height = kArrowLength;
        shaft.SetEnabled(false);
        arrow.thisCollider = &shaft;
        TemplateRegistry& registry = o.runtime().templates();
        arrow.ArrowPickup = registry.Find(kArrowPickup);
        arrow.BloodParticles = registry.Find(EffectLifetime::kBloodParticles);
    });
}

}  // namespace gh
