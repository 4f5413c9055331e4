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
// Lays an element out at a point of its parent (anchor, as fractions) with a size in pixels,
// centred there.
void Place(SceneObject& o, Vec2 anchor, Vec2 centre, Vec2 size) {
    ScreenRect& rect = *o.GetComponent<ScreenRect>();
    rect.lowAnchor = rect.highAnchor = anchor;
    rect.lowOffset = centre - size * 0.5f;
    rect.highOffset = centre + size * 0.5f;
}

// A line of text placed as above, in the game's plain look.
Text& PlacedLabel(Scene& scene, const char* name, SceneObject* parent, Vec2 anchor, Vec2 centre, Vec2 size,
                  Align align = Align::Center) {
    Text& t = Label(scene, name, parent);
    Place(t.object(), anchor, centre, size);
    t.alignment = align;
    t.fontSize = 28;
    t.takesPointer = false;
    return t;
}
}  // namespace

Canvas& GameHud::Build(Scene& scene) {
    SceneObject& canvas = scene.CreateObject(kCanvasName);
    // Shown once this process plays; the menu switches it.
    Canvas& screen = canvas.AddComponent<Canvas>();
    screen.SetEnabled(false);
    canvas.AddComponent<ScreenRect>().Stretch();

    SceneObject& flash = Element(scene, "DamageIndicator", &canvas);
    flash.GetComponent<ScreenRect>()->Stretch();
    flash.AddComponent<Image>().takesPointer = false;
    flash.SetActive(false);
    // Top left: the bars and the health number; top centre: the name and the target's life bar;
    // top right: score and the top players.
    PlacedLabel(scene, "PlayerName", &canvas, {0.5f, 1}, {0, -30}, {600, 40});
    SceneObject& heart = Element(scene, "Heart", &canvas);
    Place(heart, {0, 1}, {260, -35}, {80, 30});
    PlacedLabel(scene, "Health", &heart, {0.5f, 0.5f}, {0, 0}, {80, 30});
    heart.SetActive(false);
    PlacedLabel(scene, "Score", &canvas, {1, 1}, {-180, -30}, {320, 40}, Align::MiddleRight)
        .object()
        .SetActive(false);
    PlacedLabel(scene, "TopPlayers", &canvas, {1, 1}, {-180, -160}, {320, 200}, Align::TopRight);
    SceneObject& lifebar = Element(scene, "LifebarIndicator", &canvas);
    Place(lifebar, {0.5f, 1}, {0, -90}, {300, 60});
    SceneObject& frame = Element(scene, "Lifebar", &lifebar);
    Place(frame, {0.5f, 0}, {0, 10}, {300, 16});
    SceneObject& amount = Element(scene, "LifebarAmount", &frame);
    amount.GetComponent<ScreenRect>()->Stretch();
    amount.AddComponent<Image>().color = Vec4(0.86f, 0.16f, 0.16f, 1);
    PlacedLabel(scene, "TargetName", &lifebar, {0.5f, 1}, {0, -12}, {300, 28});
    PlacedLabel(scene, "Headshot", &lifebar, {0.5f, 0}, {0, -20}, {300, 28});

    Bar(scene, "HealthBar", "Hearth_Actual", &canvas, {24, 24}, Vec4(0.86f, 0.16f, 0.16f, 1));
    Bar(scene, "HungerBar", "meat_actual", &canvas, {24, 54}, Vec4(0.88f, 0.56f, 0.18f, 1));
    SceneObject& tnt = TopLeft(scene, "TntCount", &canvas, {24, 84}, {200, 22});
    tntCountControl& tntControl = tnt.AddComponent<tntCountControl>();
    tntControl.tntCount = &tnt.AddComponent<Text>();
    // The counter is also the button that puts TNT into the hand.
    tnt.AddComponent<Button>().onPress.Listen([&tntControl] { tntControl.adTnt(); });

    SceneObject& death = Element(scene, "DeathPanel", &canvas, "DeathPanel");
    death.GetComponent<ScreenRect>()->Stretch();
    death.AddComponent<Image>().color = Vec4(0.3f, 0.02f, 0.02f, 0.5f);
    PlacedLabel(scene, "Title", &death, {0.5f, 0.5f}, {0, 60}, {800, 80}).text = "YOU DIED";
    PlacedLabel(scene, "Countdown", &death, {0.5f, 0.5f}, {0, -20}, {800, 50});

    SceneObject& blood = Element(scene, "BloodOverlay", &canvas, "blood");
    Animator& bloodAnimator = blood.AddComponent<Animator>();
    bloodAnimator.AddParameter("damage", AnimatorParameterType::Bool);

    SceneObject& food = Element(scene, "Foodanim", &canvas, "foodanim");
    Animator& foodAnimator = food.AddComponent<Animator>();
    foodAnimator.AddState(0, "idle", AnimationClip{"idle", 1, true, {}});
    foodAnimator.AddState(0, "yemek", AnimationClip{"yemek", 0.5f, false, {}});

    // Under the bars: the fly/walk icon and the fly seconds left.
    SceneObject& flyIcon = Element(scene, "FlyIcon", &canvas, "FlyImage");
    Place(flyIcon, {0, 1}, {40, -100}, {32, 32});
    Image& flyImage = flyIcon.AddComponent<Image>();
    flyImage.sprite = "move";
    flyImage.takesPointer = false;
    PlacedLabel(scene, "FlyTime", &canvas, {0, 1}, {170, -100}, {200, 32}, Align::MiddleLeft);

    AudioSource& heal = scene.CreateObject("healt", &canvas).AddComponent<AudioSource>();
    heal.clip = std::make_shared<AudioClip>(AudioClip{"healt", 1});
    return screen;
}

}  // namespace gh
