/*
 * Registers two builder callbacks, one for the flying arrow and one for the bomb pickup, and each
 * fits the object it is given with components and settings. The arrow's builder looks up its
 * pickup and blood templates inside the callback, so the lookups happen when an arrow is built and
 * not at registration.
 */
#include "combat/ProjectileTemplates.h"

#include "combat/BombExploder.h"
#include "combat/EffectLifetime.h"
#include "combat/ItemTemplates.h"
#include "combat/NetworkArrow.h"
#include "platform/engine/CapsuleCollider.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"

namespace gh {

namespace {
constexpr float kArrowRadius = 0.03f;
constexpr float kArrowLength = 0.75f;
constexpr const char* kBombItem = "Bomb";
constexpr int kBombLayer = 0;
constexpr const char* kExplosionSound = "explosion";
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
        // The shaft starts out disabled, and the arrow gets a pointer to it so that the component
        // can reach it later.
        shaft.SetEnabled(false);
        arrow.thisCollider = &shaft;
        TemplateRegistry& registry = o.runtime().templates();
        arrow.ArrowPickup = registry.Find(kArrowPickup);
        arrow.BloodParticles = registry.Find(EffectLifetime::kBloodParticles);
    });
    // The bomb item's pickup, which can also explode.
    templates.Register(kBomb, [](SceneObject& o) {
        // The pickup parts go on first, so the layer set afterwards is the one that stays.
        ItemTemplates::BuildPickup(o, kBombItem);
        // Unlike other pickups a bomb meets characters: bumping into one sets it off.
        o.SetLayer(kBombLayer);
        BombExploder& bomb = o.AddComponent<BombExploder>();
        bomb.model = &o.scene().CreateObject("Model", &o);
        bomb.sparks = &o.scene().CreateObject("Sparks", &o);
        bomb.explosionSound = kExplosionSound;
    });
}

}  // namespace gh
