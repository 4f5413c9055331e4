#include "world/GameHud.h"

#include "platform/engine/Animator.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Text.h"
#include "survival/tntCountControl.h"

#include <string>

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

// A box `size` pixels large, its top left corner `corner` pixels from the screen's top left.
SceneObject& TopLeft(Scene& scene, const char* name, SceneObject* parent, Vec2 corner, Vec2 size) {
    SceneObject& o = Element(scene, name, parent);
    ScreenRect& rect = *o.GetComponent<ScreenRect>();
    rect.lowAnchor = rect.highAnchor = Vec2(0, 1);
    rect.lowOffset = Vec2(corner.x, -corner.y - size.y);
    rect.highOffset = Vec2(corner.x + size.x, -corner.y);
    return o;
}

// A bar drawn by one of its offsets inside a frame 200 wide: full when both offsets are 0.
SceneObject& Bar(Scene& scene, const char* name, const char* tag, SceneObject* parent, Vec2 corner,
                 Vec4 colour) {
    SceneObject& frame = TopLeft(scene, (std::string(name) + "Frame").c_str(), parent, corner, {200, 22});
    frame.AddComponent<Image>().color = Vec4(0, 0, 0, 0.5f);
    SceneObject& o = Element(scene, name, &frame, tag);
    o.GetComponent<ScreenRect>()->Stretch();
    o.AddComponent<Image>().color = colour;
    return o;
}
}  // namespace

void GameHud::Build(Scene& scene) {
    SceneObject& canvas = scene.CreateObject(kCanvasName);
    // Shown once this process plays; the menu switches it.
    canvas.AddComponent<Canvas>().SetEnabled(false);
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
    Element(scene, "LifebarAmount", &frame).AddComponent<Image>().color = Vec4(0.86f, 0.16f, 0.16f, 1);
    Label(scene, "TargetName", &lifebar);
    Label(scene, "Headshot", &lifebar);

    Bar(scene, "HealthBar", "Hearth_Actual", &canvas, {24, 24}, Vec4(0.86f, 0.16f, 0.16f, 1));
    Bar(scene, "HungerBar", "meat_actual", &canvas, {24, 54}, Vec4(0.88f, 0.56f, 0.18f, 1));
    SceneObject& tnt = TopLeft(scene, "TntCount", &canvas, {24, 84}, {200, 22});
    tntCountControl& tntControl = tnt.AddComponent<tntCountControl>();
    tntControl.tntCount = &tnt.AddComponent<Text>();
    // The counter is also the button that puts TNT into the hand.
    tnt.AddComponent<Button>().onPress.Listen([&tntControl] { tntControl.adTnt(); });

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
