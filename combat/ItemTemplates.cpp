/*
 * Registers the recipes from which item pickups, hand models and loot chests are built. Register
 * runs once per runtime with the content's catalogue and stores a builder under each template
 * name; the builders run later, when an object is made, and look up the voxel world at that
 * moment. They therefore capture names, types and shared tables by value and hold no reference to
 * Register's locals.
 */
#include "combat/ItemTemplates.h"

#include <memory>

#include "combat/LootContent.h"
#include "combat/NetworkChest.h"
#include "combat/NetworkItem.h"
#include "combat/Weapon.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Appearance.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/BoxCollider.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/PlayerTemplate.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr const char* kArrowItem = "Arrow";
constexpr const char* kArrowImpactSound = "arrow_impact";
constexpr const char* kChestBox = "ChestBox";

// Without a WorldState the pickups fall back to layer 8.
int PickupsLayer() {
    WorldState* world = WorldState::instance();
    return world ? world->pickupsLayer : 8;
}

// Weapons that are neither pistol nor musket get the appearance alone, with no tip object to look
// for.
void BuildHandModel(SceneObject& o, WeaponType type) {
    o.AddComponent<Appearance>();
    // The muzzle, where shots and their flash start.
    if (WeaponTypeExtensions::IsPistol(type))
        o.scene().CreateObject("PistolTip", &o).transform().SetLocalPosition(Vec3(0, 0.05f, 0.3f));
    else if (WeaponTypeExtensions::IsMusket(type))
        o.scene().CreateObject("MusketTip", &o).transform().SetLocalPosition(Vec3(0, 0.05f, 0.9f));
}

void BuildChest(SceneObject& o, const std::shared_ptr<LootContent>& tables) {
    o.AddComponent<NetObject>();
    o.AddComponent<TransformSync>();
    Animator& animator = o.AddComponent<Animator>();
    animator.AddParameter("Open", AnimatorParameterType::Trigger);
    animator.AddParameter("Close", AnimatorParameterType::Trigger);
    o.AddComponent<AnimatorSync>();
    // The volume on the chest's own object: touches are told to the object that holds it.
    BoxCollider& volume = o.AddComponent<BoxCollider>();
    // Larger than the solid box below by 0.3 on every side, for example (1.6 - 1) / 2 along x, so
    // a body is inside the volume before it is stopped by the chest.
    volume.size = Vec3(1.6f, 1.4f, 1.2f);
    volume.isVolume = true;
    o.scene().CreateObject(kChestBox, &o).AddComponent<BoxCollider>().size = Vec3(1, 0.8f, 0.6f);
    NetworkChest& chest = o.AddComponent<NetworkChest>();
    // The loot is resolved against the current world's content; a chest built without a world or
    // tables keeps its default loot.
    if (VoxelWorld* world = VoxelWorld::instance(); world && tables)
        chest.loot = tables->Table(ItemTemplates::kChestLoot, world->content());
}
}  // namespace

// Register and whoever asks for a hand model must both go through this name; a worldTemplate of
// "Axe" gives "Axe/Hand".
std::string ItemTemplates::HandModelName(const ItemDef& item) {
    return item.worldTemplate + "/Hand";
}

void ItemTemplates::BuildPickup(SceneObject& o, const std::string& itemName) {
    o.SetLayer(PickupsLayer());
    o.AddComponent<NetObject>();
    o.AddComponent<TransformSync>();
    o.AddComponent<PhysicsBody>();
    o.AddComponent<SphereCollider>().radius = kBodyRadius;
    o.AddComponent<Appearance>();
    if (itemName == kArrowItem)
        o.AddComponent<AudioSource>().clip = std::make_shared<AudioClip>(AudioClip{kArrowImpactSound, 0.5f});
    // The trigger is a child with a layer of its own, so the pairs ignored in Register affect it
    // and leave the solid body sphere on the pickups layer free to land on the ground.
    SceneObject& trigger = o.scene().CreateObject(kTriggerName, &o);
    trigger.SetLayer(kTriggerLayer);
    SphereCollider& sphere = trigger.AddComponent<SphereCollider>();
    sphere.radius = kTriggerRadius;
    sphere.isVolume = true;
    // Starts disabled, so a new pickup can't be collected until something enables the trigger.
    sphere.SetEnabled(false);
    NetworkItem& pickup = o.AddComponent<NetworkItem>();
    // An empty name, as the voxel pickup passes, leaves itemDef for the spawning code to fill.
    if (VoxelWorld* world = VoxelWorld::instance(); world && !itemName.empty())
        pickup.itemDef = world->FindItem(itemName);
}

void ItemTemplates::Register(Runtime& runtime, const Content& content) {
    // The trigger meets players only, so a heap of pickups never tests their triggers on each other.
    Physics& physics = runtime.physics();
    for (int layer = 0; layer < 32; ++layer)
        if (layer != PlayerTemplate::kPlayersLayer) physics.IgnoreLayerPair(kTriggerLayer, layer);
    TemplateRegistry& templates = runtime.templates();
    for (const ItemDef* item : content.catalogue()) {
        // An item without a world template gets neither a pickup nor a hand model.
        if (item->worldTemplate.empty()) continue;
        const std::string name = item->name;
        templates.Register(item->worldTemplate, [name](SceneObject& o) { BuildPickup(o, name); });
        const WeaponType type = Weapon::GetWeaponType(item);
        templates.Register(HandModelName(*item), [type](SceneObject& o) { BuildHandModel(o, type); });
    }
    templates.Register(kVoxelPickup, [](SceneObject& o) { BuildPickup(o, ""); });
    // The chest builder's copy of this pointer keeps the tables alive after Register returns.
    std::shared_ptr<LootContent> tables = LootContent::ForFolder(content.folder());
    templates.Register(kChest, [tables](SceneObject& o) { BuildChest(o, tables); });
}

}  // namespace gh
