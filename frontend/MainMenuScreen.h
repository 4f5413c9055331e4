#pragma once
// The main menu's screen: the menu's panels and buttons, the LAN list, passwords, world options
// and about page, the pocket counters and advert buttons, the player's name, the character type
// and the skin shop, and the advert manager. Every peer builds it; a dedicated server never
// shows it.
namespace gh {

class MainMenu;
class Runtime;
struct ServiceSettings;

class MainMenuScreen {
public:
    static constexpr int kSkinsPerType = 8;

    static MainMenu& Build(Runtime& runtime, const ServiceSettings& services);
    static void RegisterTemplates(Runtime& runtime);
};

}  // namespace gh
