#pragma once
// The main menu's actions: host, start a server, join by address, passwords, world options and
// the server settings file. The command line triggers the same actions as the buttons.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/ServerSettingsFile.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class Canvas;
class NetworkManager;
class ServerDiscoveryMenu;
class TextField;
class Text;
class Slider;
class AudioSource;
struct AudioClip;
struct Template;

class MainMenu : public Component {
public:
    static constexpr const char* OPT_CANNIBALS_AMOUNT = "Gullhaven_CannibalsAmount";
    static constexpr const char* OPT_BIRDS_AMOUNT = "Gullhaven_BirdsAmount";
    static constexpr const char* OPT_WILDLIFE_AMOUNT = "Gullhaven_WildLifeAmount";
    static constexpr const char* OPT_ISLAND_SIZE = "Gullhaven_IslandSize";
    static constexpr const char* SERVER_SETTINGS_FILENAME = "server.config";
    static constexpr const char* kChooseAServer = "Type an address or choose a server";

    MainMenu();

    const Template* NetManagerTemplate = nullptr;
    Ref<gh::NetworkManager> NetworkManager;
    Ref<ServerDiscoveryMenu> customDiscoveryMenu;
    uint64_t currentServerID = 0;
    ObjectHandle MainPanel;
    ObjectHandle LocalGamePanel;
    ObjectHandle LocalServerListPanel;
    ObjectHandle LocalServerListRoot;
    ObjectHandle ServerGamePanel;
    ObjectHandle ConnectToServerlPanel;
    Ref<TextField> serverAddressInput;
    Ref<TextField> serverPasswordInput;
    Ref<TextField> serverPasswordInput2;
    Ref<TextField> clientPasswordInput;
    Ref<TextField> clientPasswordInput2;
    ObjectHandle serverPasswordPanel;
    ObjectHandle clientPasswordPanel;
    ObjectHandle CancelConnectButton;
    Ref<Text> ErrorInAddress;
    ObjectHandle AboutPanel;
    ObjectHandle OptionsPanel;
    Ref<Slider> optionCannibalsAmount;
    Ref<Slider> optionWildLifeAmount;
    Ref<Slider> optionBirdsAmount;
    Ref<Slider> optionIslandSize;
    std::shared_ptr<const AudioClip> ButtonHighlight;
    std::shared_ptr<const AudioClip> ButtonClick;
    Ref<AudioSource> thisAudioSource;

    // The player's screen and the in-game overlay, brought up while this process plays; the
    // menu's other canvases, shown with this one's.
    Ref<Canvas> gameScreen;
    ObjectHandle ingameScreen;
    std::vector<Ref<Canvas>> menuCanvases;

    // Where "server.config" is looked for; empty: the working directory.
    std::string settingsFolder;
    // Another settings file to read instead; empty: "server.config" in settingsFolder.
    std::string settingsFilePath;
    // Runs once the settings file has been applied, before the server it may ask for starts:
    // the command line's own values go in here, so they win over the file's.
    std::function<void()> afterServerSettingsFile;
    // Off for a process told on its command line to host or join: the file is a server's.
    bool readServerSettingsFile = true;

    void OnBegin() override;
    // The menu's screen shows only while no game runs in this process, the game's screen only
    // while this process plays.
    void OnFrame() override;

    void HostGame();
    void StartServer();
    void JoinGame();
    void ConnectLocal() { JoinGame(); }
    void ConnectIP();
    void CancelConnection();
    void CallTimeout();
    void SetPassword();
    void SetServerID(uint64_t serverID) { currentServerID = serverID; }
    void FindGame();
    void ToggleLocalGamePanel();
    void ToggleServerGamePanel();
    void ToggleConnectToServerPanel();
    void ToggleOptionsPanel();
    void ToggleAboutPanel();
    void BackToMainPanel();
    void ShowClientPasswordPanel();
    void ShowServerPasswordPanel();
    // Opens a panel by its object's name as its button would; false for an unknown name.
    bool OpenPanel(const std::string& name);
    void Quit();
    void OnHover();

    void LoadWorldOptions();
    void UpdateWorldOptions();
    void LoadServerSettingsFile();
    std::string ServerSettingsPath() const;
    // Dotted IPv4 numbers only; the verdict is written to ErrorInAddress.
    bool isAddressValid(const std::string& address);

    // What ErrorInAddress reads now (empty without a label).
    std::string status() const;

private:
    void ClickSound();
    void SetStatus(const std::string& text);
    void Show(ObjectHandle& panel, bool on);
    // Flips a panel; returns whether it is now showing.
    bool Toggle(ObjectHandle& panel);
    bool Showing(const ObjectHandle& panel) const;
    ServerDiscoveryMenu* DiscoveryMenu();
    gh::NetworkManager* Manager();
    void Advertise(gh::NetworkManager& manager);
    void ApplyServerSetting(gh::NetworkManager& manager, const ServerSettingsFile::Entry& entry,
                            const std::string& path);
};

}  // namespace gh
