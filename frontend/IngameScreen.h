#pragma once
// The in-game overlay's screen: loading bar, pause menu, game-over screen with its countdown,
// the boost panel and the TNT and fly advert buttons, with the control analytics. Shown while
// this process plays.
namespace gh {

class IngameMenu;
class Runtime;

class IngameScreen {
public:
    static constexpr const char* kCanvasName = "IngameMenuCanvas";
    static IngameMenu& Build(Runtime& runtime);
};

}  // namespace gh
