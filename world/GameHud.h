#pragma once
// The in-game screen of the scene, found by the player's components by name and tag: the
// player's screen "GameUICanvas" (damage flash, name, health, score, top players, target life
// bar), the survival health and hunger bars, the death panel with its countdown, the blood
// overlay, the food icon, the heal sound, and the fly icon and fly-time label. Every peer builds
// it; only the own player drives it.
namespace gh {

class Canvas;
class Scene;

class GameHud {
public:
    static constexpr const char* kCanvasName = "GameUICanvas";
    static constexpr const char* kFlyTimePath = "GameUICanvas/FlyTime";
    // Returns the screen's canvas.
    static Canvas& Build(Scene& scene);
};

}  // namespace gh
