#include "player/PlayerTemplate.h"

#include "combat/EffectLifetime.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/CapsuleCollider.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/FirstPersonController.h"
#include "player/CharacterContent.h"
#include "player/NameLabel.h"
#include "player/NetworkPlayer.h"
#include "survival/AclikSistemi.h"
#include "survival/FlyControl.h"
#include "survival/TntCharges.h"
#include "survival/healthSystem.h"
#include "world/GameHud.h"
#include "world/NetworkDamageTaker.h"

namespace gh {

namespace {
constexpr float kEyeHeight = 1.6f;
constexpr float kNameHeight = 2.15f;

Animator& BuildModelAnimator(SceneObject& model) {
    Animator& a = model.AddComponent<Animator>();
    using P = AnimatorParameterType;
    for (auto [name, type] :
         {std::pair{"Speed", P::Float}, std::pair{"Weapon", P::Int}, std::pair{"Jump", P::Trigger},
          std::pair{"Jump_InPlace", P::Trigger}, std::pair{"Attack", P::Trigger},
          std::pair{"Attack2", P::Trigger}, std::pair{"Hit", P::Trigger}, std::pair{"Death", P::Trigger},
          std::pair{"Swimming", P::Bool}, std::pair{"Respawn", P::Trigger}})
        a.AddParameter(name, type);
    const int layer = 0;  // the base layer every animator has
    // The survival bar plays these by name: standing, the hit reaction and lying dead.
    a.AddState(layer, "bekle", AnimationClip{"bekle", 1, true, {}});
    a.AddState(layer, "attackAnim", AnimationClip{"attackAnim", 0.35f, false, {}});
    a.AddState(layer, "death", AnimationClip{"death", 1, false, {}});
    // The bow's own layer: a shot plays on it, and no other leaves while it does.
    int bow = 0;
    for (const char* name : {"Arms", "Legs", "Swim", "Bow"}) bow = a.AddLayer(name);
    a.AddState(bow, "Bow_Idle", AnimationClip{"Bow_Idle", 1, true, {}});
    a.AddState(bow, "Bow_Attack_Shoot", AnimationClip{"Bow_Attack_Shoot", 0.8f, false, {}});
    using Condition = AnimatorCondition::Mode;
    a.AddTransition(bow,
                    AnimatorTransition{"Bow_Idle",
                                       "Bow_Attack_Shoot",
                                       {{Condition::IsSet, "Attack", 0}, {Condition::EqualTo, "Weapon", 4}}});
    a.AddTransition(bow, AnimatorTransition{"Bow_Attack_Shoot", "Bow_Idle", {}, true, 1});
    return a;
}

}  // namespace

void PlayerTemplate::Build(SceneObject& o, const CharacterSettings* settings) {
    Scene& scene = o.scene();
    o.SetTag("Player");
    o.SetLayer(kPlayersLayer);
    o.AddComponent<NetObject>();
    NetworkPlayer& player = o.AddComponent<NetworkPlayer>();
    const TemplateRegistry& templates = Runtime::Current().templates();
    player.MuzzleFlash = templates.Find(EffectLifetime::kMuzzleFlash);
    player.BloodParticles = templates.Find(EffectLifetime::kBloodParticles);
    player.hitSoundEffect = std::make_shared<AudioClip>(AudioClip{"player_hit", 0.5f});
    player.deathSoundEffect = std::make_shared<AudioClip>(AudioClip{"player_death", 1});
    player.BowReload = std::make_shared<AudioClip>(AudioClip{"bow_reload", 0.5f});
    if (settings) {
        player.maxHealth = settings->maxHealth;
        player.scoreByHit = settings->scoreByHit;
        player.scoreByKill = settings->scoreByKill;
    }
    o.AddComponent<TransformSync>().fromOwner = true;
    o.AddComponent<AnimatorSync>().fromOwner = true;
    healthSystem& health = o.AddComponent<healthSystem>();
    o.AddComponent<AclikSistemi>();
    FlyControl& flight = o.AddComponent<FlyControl>();
    if (SceneObject* label = scene.Find(GameHud::kFlyTimePath)) flight.flyText = label->GetComponent<Text>();
    o.AddComponent<TntCharges>();
    o.AddComponent<AudioSource>().blend3d = 1;
    CharacterController& controller = o.AddComponent<CharacterController>();
    controller.radius = 0.4f;
    controller.height = 1.8f;
    controller.center = Vec3(0, 0.9f, 0);  // the object stands on its feet
    // Keeps the chunks around the player loaded; a dedicated server switches it on at registration.
    ChunkAnchor& anchor = o.AddComponent<ChunkAnchor>();
    anchor.drawChunks = false;
    anchor.loadNearChunks = false;

    // Child 0: the model with its rig and hit zones.
    SceneObject& model = scene.CreateObject("Model", &o);
    health._anim = &BuildModelAnimator(model);
    SceneObject& spine = scene.CreateObject("Biped Spine1", &model);
    spine.transform().SetLocalPosition(Vec3(0, 1.2f, 0));
    SceneObject& hand = scene.CreateObject("Biped R Hand", &spine);
    hand.transform().SetLocalPosition(Vec3(0.35f, 0, 0.2f));
    scene.CreateObject("Bow", &hand);
    // Carries the owner's spine turn to the other peers.
    SceneObject& spineTurn = scene.CreateObject("SpineRotation", &o);
    o.AddComponent<ChildTransformSync>().target = &spineTurn.transform();
    if (settings)
        for (const HitZoneSettings& zone : settings->hitZones) AddHitZone(model, zone, kPlayersLayer);

    // Child 1: the owner's movement, switched on for the owner copy only.
    SceneObject& movement = scene.CreateObject("Controller", &o);
    FirstPersonController& mover = movement.AddComponent<FirstPersonController>();
    mover.flyButtonToggles = false;  // FlyControl turns the Fly button into requests
    mover.SetEnabled(false);

    // Child 2: the camera's mount in the head, the point the minimap follows.
    SceneObject& eyes = scene.CreateObject("CameraAnchor", &o);
    eyes.transform().SetLocalPosition(Vec3(0, kEyeHeight, 0));
    player.cameraAnchor = &eyes;
    player.cameraRotationAnchor = &eyes;

    // Child 3: the name over the head, for the other players to read.
    SceneObject& name = scene.CreateObject("NameLabel", &o);
    name.transform().SetLocalPosition(Vec3(0, kNameHeight, 0));
    Text& text = name.AddComponent<Text>();
    text.fontSize = 16;
    text.alignment = Align::Center;
    text.colourTags = false;  // a player's name is shown as typed
    text.takesPointer = false;
    NameLabel& label = name.AddComponent<NameLabel>();
    label.player = &player;
    label.label = &text;
}

void PlayerTemplate::AddHitZone(SceneObject& parent, const HitZoneSettings& zone, int layer) {
    SceneObject& o = parent.scene().CreateObject(zone.name, &parent);
    o.SetLayer(layer);
    if (zone.shape == HitZoneSettings::Shape::Sphere) {
        SphereCollider& c = o.AddComponent<SphereCollider>();
        c.radius = zone.radius;
        c.center = zone.center;
    } else {
        CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
        c.radius = zone.radius;
        c.height = zone.height;
        c.center = zone.center;
    }
    o.AddComponent<NetworkDamageTaker>().damageMultiplier = zone.damageMultiplier;
}

}  // namespace gh
