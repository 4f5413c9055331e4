/*
 * Turns a settings record into a working creature. Build attaches the shared components first,
 * AddSpecies then picks one concrete component by comparing the species string, and the settings
 * common to all creatures are written through the NetworkMob pointer it returns. Optional settings
 * pass through Apply, so a value the template omits leaves the species' default standing. Biome,
 * item and loot names are resolved through the live VoxelWorld, so that world has to exist before
 * Build runs. A species string that matches no branch leaves the object with the shared components
 * but without creature logic, loot or hit zones.
 */
#include "creatures/CreatureTemplate.h"

#include <optional>

#include "combat/LootContent.h"
#include "creatures/CreatureContent.h"
#include "creatures/NetworkCannibal.h"
#include "creatures/NetworkCrab.h"
#include "creatures/NetworkGator.h"
#include "creatures/NetworkPanther.h"
#include "creatures/NetworkParrot.h"
#include "creatures/NetworkPig.h"
#include "creatures/NetworkPiranha.h"
#include "creatures/NetworkSkeleton.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/ItemDef.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/PlayerTemplate.h"

namespace gh {

namespace {

// The names must match the strings used by the code that drives them: NetworkMob::SwitchState
// writes "Speed", AttackIfRested fires "Attack", and ReceiveDamage fires "Hit" or "Death".
void BuildAnimator(SceneObject& model) {
    Animator& a = model.AddComponent<Animator>();
    using P = AnimatorParameterType;
    for (auto [name, type] :
         {std::pair{"Speed", P::Float}, std::pair{"Attack", P::Trigger}, std::pair{"Hit", P::Trigger},
          std::pair{"Death", P::Trigger}, std::pair{"Weapon", P::Int}, std::pair{"Swimming", P::Bool}})
        a.AddParameter(name, type);
}

// Gives null without a world or for an empty name. Hunter logs a warning for a null biome at
// start-up, and PickPointInBiome then finds no destination.
const Biome* FindBiome(const std::string& name) {
    VoxelWorld* world = VoxelWorld::instance();
    return world && !name.empty() ? world->content().GetBiome(name) : nullptr;
}

// A setting the template gives; otherwise the species keeps its own default.
template <class Field, class Value>
void Apply(Field& field, const std::optional<Value>& value) {
    if (value) field = *value;
}

// Sets what the hunting species have in common and hands back the concrete type, so the caller can
// go on to settings of its own, as the panther branch does.
template <class T>
T& AddHunter(SceneObject& o, const CreatureSettings& s) {
    T& hunter = o.AddComponent<T>();
    hunter.huntBiome = FindBiome(s.huntBiome);
    Apply(hunter.damage, s.damage);
    Apply(hunter.attackDelay, s.attackDelay);
    return hunter;
}

// A humanoid's rig as its start-up looks for it: the right hand and the bow beside it.
void BuildHandRig(SceneObject& model) {
    Scene& scene = model.scene();
    SceneObject& hand = scene.CreateObject("Biped R Hand", &model);
    hand.transform().SetLocalPosition(Vec3(0.35f, 1.2f, 0.2f));
    // Parented to the hand rather than to the model, so the bow follows when the hand moves.
    scene.CreateObject("Bow", &hand);
}

template <class T>
NetworkMob* AddHumanoid(SceneObject& o, const CreatureSettings& s) {
    // Build creates "Model" before it calls AddSpecies, so the search finds it. The rig goes in
    // ahead of the component, so it is there whenever the component's start-up searches.
    if (SceneObject* model = o.Find("Model")) BuildHandRig(*model);
    T& humanoid = o.AddComponent<T>();
    VoxelWorld* world = VoxelWorld::instance();
    // Names that resolve to no item are logged and skipped, so the list holds no null entries and
    // keeps the template's order. Without a world, each name ends in the warning.
    for (const std::string& name : s.meleeWeapons) {
        const ItemDef* item = world ? world->FindItem(name) : nullptr;
        if (item)
            humanoid.allowedMeleeWeapons.push_back(item);
        else
            LogWarning(s.templateName + ": the melee weapon \"" + name + "\" is no item this world knows");
    }
    // With an empty name or no world the field keeps the component's own default.
    if (world && !s.rangedWeapon.empty()) humanoid.rangedWeapon = world->FindItem(s.rangedWeapon);
    Apply(humanoid.meleeBluntDamage, s.meleeBluntDamage);
    Apply(humanoid.meleeAttackDelay, s.meleeAttackDelay);
    return &humanoid;
}

// The species' own component, with the settings only it has.
NetworkMob* AddSpecies(SceneObject& o, const CreatureSettings& s) {
    if (s.species == "NetworkCrab") {
        NetworkCrab& crab = o.AddComponent<NetworkCrab>();
        Apply(crab.damage, s.damage);
        Apply(crab.attackDelay, s.attackDelay);
        return &crab;
    }
    if (s.species == "NetworkPig") {
        NetworkPig& pig = o.AddComponent<NetworkPig>();
        pig.huntBiome = FindBiome(s.huntBiome);
        return &pig;
    }
    if (s.species == "NetworkSkeleton") return AddHumanoid<NetworkSkeleton>(o, s);
    if (s.species == "NetworkCannibal") return AddHumanoid<NetworkCannibal>(o, s);
    if (s.species == "NetworkPanther") {
        NetworkPanther& panther = AddHunter<NetworkPanther>(o, s);
        Apply(panther.playerDistanceSensitivity, s.playerDistanceSensitivity);
        return &panther;
    }
    if (s.species == "NetworkGator") return &AddHunter<NetworkGator>(o, s);
    if (s.species == "NetworkPiranha") {
        NetworkPiranha& piranha = o.AddComponent<NetworkPiranha>();
        Apply(piranha.speed, s.speed);
        Apply(piranha.steerSpeed, s.steerSpeed);
        Apply(piranha.damage, s.damage);
        Apply(piranha.attackDelay, s.attackDelay);
        return &piranha;
    }
    if (s.species == "NetworkParrot") {
        NetworkParrot& parrot = o.AddComponent<NetworkParrot>();
        Apply(parrot.maxAltitude, s.maxAltitude);
        Apply(parrot.flySpeed, s.flySpeed);
        Apply(parrot.ascendSpeed, s.ascendSpeed);
        Apply(parrot.steerSpeed, s.steerSpeed);
        Apply(parrot.flyRadius, s.flyRadius);
        return &parrot;
    }
    return nullptr;
}

}  // namespace

bool CreatureTemplate::KnowsSpecies(const std::string& species) {
    // These are the same eight names AddSpecies branches on. A new species needs an entry in both
    // places: accepted here but absent there, it would make Build stop early.
    for (const char* known : {"NetworkCrab", "NetworkPig", "NetworkPanther", "NetworkGator", "NetworkPiranha",
                              "NetworkParrot", "NetworkSkeleton", "NetworkCannibal"})
        if (species == known) return true;
    return false;
}

void CreatureTemplate::Build(SceneObject& o, const CreatureSettings& settings) {
    o.AddComponent<NetObject>();
    // Creatures walk at a few units a second: ten snapshots a second, shown a little further in
    // the past, look as smooth as twenty and cost every client in view half as much.
    TransformSync& sync = o.AddComponent<TransformSync>();
    sync.sendInterval = 0.1f;
    // Two send intervals of 0.1 s, so one late snapshot need not leave a copy without a newer one
    // to move towards.
    sync.interpolationDelay = 0.2f;
    SceneObject& model = o.scene().CreateObject("Model", &o);
    // The animator sits on the child, not on the creature's root, which is why NetworkMob::OnBegin
    // searches the children for it.
    BuildAnimator(model);
    o.AddComponent<AnimatorSync>();
    o.AddComponent<AudioSource>().blend3d = 1;
    NetworkMob* mob = AddSpecies(o, settings);
    if (!mob) return;
    // Plain assignments from here on: these settings have no "not given" state, so they replace
    // the defaults in NetworkMob even when the template's author left them alone.
    mob->species = settings.species;
    mob->updateInterval = settings.updateInterval;
    mob->maxHealth = settings.maxHealth;
    mob->scoreByKill = settings.scoreByKill;
    mob->scoreByHit = settings.scoreByHit;
    mob->screenName = settings.screenName;
    mob->maxEngageDistance = settings.maxEngageDistance;
    mob->maxEngageMeleeDistance = settings.maxEngageMeleeDistance;
    mob->usesNavMesh = settings.usesNavMesh;
    mob->userTag = settings.userTag;
    if (VoxelWorld* world = VoxelWorld::instance()) {
        const Content& content = world->content();
        if (!settings.meat.empty()) {
            const ItemDef* meat = content.GetItem(settings.meat);
            // Two lookups: the item by its name, then the pickup by the item's worldTemplate. If
            // either gives null, meat stays null and the creature leaves none when it dies.
            mob->meat = meat ? o.runtime().templates().Find(meat->worldTemplate) : nullptr;
            if (!mob->meat) LogWarning(settings.templateName + ": no pickup for the meat " + settings.meat);
        }
        if (!settings.loot.empty())
            if (auto tables = LootContent::ForFolder(content.folder()))
                mob->loot = tables->Table(settings.loot, content);
    }
    for (const HitZoneSettings& zone : settings.hitZones) PlayerTemplate::AddHitZone(model, zone, o.layer());
}

}  // namespace gh
