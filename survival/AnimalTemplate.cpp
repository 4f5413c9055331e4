/*
 * Turns animal settings into engine objects. RegisterAll stores one template per settings entry,
 * and spawning such a template runs Build on the new object. Build adds the body, animator, voice
 * and child objects first, then the behaviour component, and copies into it the health, movement
 * numbers and probe it works with.
 */
#include "survival/AnimalTemplate.h"

#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "survival/AnimalContent.h"
#include "survival/HumanManager.h"
#include "survival/humanscrpt.h"
#include "survival/humanterrestrial.h"

namespace gh {

namespace {
// Knee height, at the front of the body: the probes see a ledge the animal walks into.
constexpr float kProbeHeight = 0.5f;
constexpr float kLabelAbove = 0.3f;

// A name that matches neither roaming character gets Terrestrial, so an unknown behaviour still
// yields a working land animal.
Animal& AddBehaviour(SceneObject& o, const std::string& behaviour) {
    if (behaviour == "humanscrpt") return o.AddComponent<humanscrpt>();
    if (behaviour == "humanterrestrial") return o.AddComponent<humanterrestrial>();
    return o.AddComponent<Terrestrial>();
}
}  // namespace

void AnimalTemplate::Build(SceneObject& o, const AnimalSettings& s, const AnimalContent& content) {
    Scene& scene = o.scene();
    o.SetTag(HumanManager::kTag);
    CharacterController& capsule = o.AddComponent<CharacterController>();
    capsule.radius = s.radius;
    capsule.height = s.height;
    // The centre sits half the height above the origin: a height of 1.5 gives 0.75, so the
    // capsule's lower end is at the object's position.
    capsule.center = Vec3(0, s.height * 0.5f, 0);  // it stands on its feet
    Animator& animator = o.AddComponent<Animator>();
    for (const char* name : {"isEating", "isWalking", "isRunning", "isDead"})
        animator.AddParameter(name, AnimatorParameterType::Bool);
    o.AddComponent<AudioSource>().blend3d = 1;
    scene.CreateObject("Model", &o);
    SceneObject& probe = scene.CreateObject("RayPoint", &o);
    probe.transform().SetLocalPosition(Vec3(0, kProbeHeight, s.radius));
    if (s.label) {
        SceneObject& label = scene.CreateObject(HumanManager::kLabelName, &o);
        label.transform().SetLocalPosition(Vec3(0, s.height + kLabelAbove, 0));
        // Text outside a canvas is a label in the world.
        label.AddComponent<Text>().alignment = Align::Center;
    }
    Animal& animal = AddBehaviour(o, s.behaviour);
    // The probe is a child of this object, so it turns and moves with the animal.
    animal.rayPoint = &probe;
    animal._can = s.health;
    animal.removeAfterDeathSeconds = content.manager().removeDeadAfterSeconds;
    animal.movement = content.movement();
    animal.gravity = content.movement().gravity;
}

std::vector<const Template*> AnimalTemplate::RegisterAll(Runtime& runtime,
                                                         const std::shared_ptr<AnimalContent>& content) {
    TemplateRegistry& templates = runtime.templates();
    // The blood of a hit, where the tap met the animal; the window draws it by its look.
    templates.Register(HumanManager::kBloodTemplate, [](SceneObject&) {});
    // Null content leaves this list empty, though the blood template above is registered all the
    // same.
    std::vector<const Template*> registered;
    if (!content) return registered;
    // Each builder keeps the shared content alive, which keeps its reference to the settings entry
    // valid for spawns long after this call.
    for (const AnimalSettings& a : content->animals())
        registered.push_back(
            &templates.Register(a.templateName, [content, &a](SceneObject& o) { Build(o, a, *content); }));
    return registered;
}

}  // namespace gh
