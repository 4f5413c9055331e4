#include "world/GameHud.h"

#include "platform/engine/Animator.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Text.h"

namespace gh {

namespace {
SceneObject& Element(Scene& scene, const char* name, SceneObject* parent, const char* tag = nullptr) {
    SceneObject& o = scene.CreateObject(name, parent);
    o.AddComponent<ScreenRect>();
    if (tag) o.SetTag(tag);
    return o;
}

Text& Label(Scene& scene, const char* name, SceneObject* parent) {
    return Element(scene, name, parent).AddComponent<Text>();
}

// A bar drawn by one of its offsets: 200 wide at full.
SceneObject& Bar(Scene& scene, const char* name, const char* tag, SceneObject* parent) {
    SceneObject& o = Element(scene, name, parent, tag);
    ScreenRect& rect = *o.GetComponent<ScreenRect>();
    rect.lowAnchor = Vec2(0, 0);
    rect.highAnchor = Vec2(1, 1);
    rect.lowOffset = Vec2(0, 0);
    rect.highOffset = Vec2(0, 0);
    o.AddComponent<Image>();
    return o;
}
}  // namespace

void GameHud::Build(Scene& scene) {
    SceneObject& canvas = scene.CreateObject("GameUICanvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<ScreenRect>().Stretch();

    SceneObject& flash = Element(scene, "DamageIndicator", &canvas);
    flash.GetComponent<ScreenRect>()->Stretch();
    flash.AddComponent<Image>().takesPointer = false;
    flash.SetActive(false);
    Label(scene, "PlayerName", &canvas);
    SceneObject& heart = Element(scene, "Heart", &canvas);
    Label(scene, "Health", &heart);
    heart.SetActive(false);
    Label(scene, "Score", &canvas).object().SetActive(false);
    Label(scene, "TopPlayers", &canvas);
    SceneObject& lifebar = Element(scene, "LifebarIndicator", &canvas);
    SceneObject& frame = Element(scene, "Lifebar", &lifebar);
    Element(scene, "LifebarAmount", &frame).AddComponent<Image>();
    Label(scene, "TargetName", &lifebar);
    Label(scene, "Headshot", &lifebar);

    Bar(scene, "HealthBar", "Hearth_Actual", &canvas);
    Bar(scene, "HungerBar", "meat_actual", &canvas);

    SceneObject& death = Element(scene, "DeathPanel", &canvas, "DeathPanel");
    death.AddComponent<Image>();
    Label(scene, "Title", &death).text = "YOU DIED";
    Label(scene, "Countdown", &death);

    SceneObject& blood = Element(scene, "BloodOverlay", &canvas, "blood");
    Animator& bloodAnimator = blood.AddComponent<Animator>();
    bloodAnimator.AddParameter("damage", AnimatorParameterType::Bool);

    SceneObject& food = Element(scene, "Foodanim", &canvas, "foodanim");
    Animator& foodAnimator = food.AddComponent<Animator>();
    foodAnimator.AddState(0, "idle", AnimationClip{"idle", 1, true, {}});
    foodAnimator.AddState(0, "yemek", AnimationClip{"yemek", 0.5f, false, {}});

    AudioSource& heal = scene.CreateObject("healt", &canvas).AddComponent<AudioSource>();
    heal.clip = std::make_shared<AudioClip>(AudioClip{"healt", 1});
}

}  // namespace gh
