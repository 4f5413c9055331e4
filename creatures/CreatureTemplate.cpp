#include "creatures/CreatureTemplate.h"

#include "creatures/CreatureContent.h"
#include "creatures/NetworkCrab.h"
#include "creatures/NetworkPig.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Scene.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/PlayerTemplate.h"

namespace gh {

namespace {

void BuildAnimator(SceneObject& model) {
    Animator& a = model.AddComponent<Animator>();
    using P = AnimatorParameterType;
    for (auto [name, type] :
         {std::pair{"Speed", P::Float}, std::pair{"Attack", P::Trigger}, std::pair{"Hit", P::Trigger},
          std::pair{"Death", P::Trigger}, std::pair{"Weapon", P::Int}, std::pair{"Swimming", P::Bool}})
        a.AddParameter(name, type);
}

// The species' own component, with the settings only it has.
NetworkMob* AddSpecies(SceneObject& o, const CreatureSettings& s) {
    if (s.species == "NetworkCrab") {
        NetworkCrab& crab = o.AddComponent<NetworkCrab>();
        crab.damage = s.damage;
        crab.attackDelay = s.attackDelay;
        return &crab;
    }
    if (s.species == "NetworkPig") {
        NetworkPig& pig = o.AddComponent<NetworkPig>();
        VoxelWorld* world = VoxelWorld::instance();
        if (world && !s.huntBiome.empty()) pig.huntBiome = world->content().GetBiome(s.huntBiome);
        return &pig;
    }
    return nullptr;
}

}  // namespace

bool CreatureTemplate::KnowsSpecies(const std::string& species) {
    return species == "NetworkCrab" || species == "NetworkPig";
}

void CreatureTemplate::Build(SceneObject& o, const CreatureSettings& settings) {
    o.AddComponent<NetObject>();
    // Creatures walk at a few units a second: ten snapshots a second, shown a little further in
    // the past, look as smooth as twenty and cost every client in view half as much.
    TransformSync& sync = o.AddComponent<TransformSync>();
    sync.sendInterval = 0.1f;
    sync.interpolationDelay = 0.2f;
    SceneObject& model = o.scene().CreateObject("Model", &o);
    BuildAnimator(model);
    o.AddComponent<AnimatorSync>();
    o.AddComponent<AudioSource>().blend3d = 1;
    NetworkMob* mob = AddSpecies(o, settings);
    if (!mob) return;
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
    for (const HitZoneSettings& zone : settings.hitZones) PlayerTemplate::AddHitZone(model, zone, o.layer());
}

}  // namespace gh
