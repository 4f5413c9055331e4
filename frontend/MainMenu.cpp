/*
 * Turns menu clicks, settings file entries and panel names into network starts, stored options and
 * panel switches. The sliders are the working copy of the world options: loading fills them, the
 * settings file may overwrite them, and hosting or serving writes them back to the stored settings
 * before the network starts. OnBegin reads the settings file last, because that file may start a
 * server at once. From then on OnFrame derives which screens show from the network's state, so the
 * start actions switch no screens themselves.
 */
#include "frontend/MainMenu.h"

#include <filesystem>

#include "frontend/ServerDiscoveryMenu.h"
#include "frontend/ServerSettingsFile.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Slider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh {

// These names are what CallMethod looks up: OpenPanel's table and the menu screen's buttons pass
// them as strings. Rename one here and its callers still compile but no longer reach the method.
MainMenu::MainMenu() {
    RegisterMethod("HostGame", [this] { HostGame(); });
    RegisterMethod("StartServer", [this] { StartServer(); });
    RegisterMethod("JoinGame", [this] { JoinGame(); });
    RegisterMethod("ConnectIP", [this] { ConnectIP(); });
    RegisterMethod("CancelConnection", [this] { CancelConnection(); });
    RegisterMethod("CallTimeout", [this] { CallTimeout(); });
    RegisterMethod("SetPassword", [this] { SetPassword(); });
    RegisterMethod("FindGame", [this] { FindGame(); });
    RegisterMethod("ToggleLocalGamePanel", [this] { ToggleLocalGamePanel(); });
    RegisterMethod("ToggleServerGamePanel", [this] { ToggleServerGamePanel(); });
    RegisterMethod("ToggleConnectToServerPanel", [this] { ToggleConnectToServerPanel(); });
    RegisterMethod("ToggleOptionsPanel", [this] { ToggleOptionsPanel(); });
    RegisterMethod("ToggleAboutPanel", [this] { ToggleAboutPanel(); });
    RegisterMethod("BackToMainPanel", [this] { BackToMainPanel(); });
    RegisterMethod("ShowClientPasswordPanel", [this] { ShowClientPasswordPanel(); });
    RegisterMethod("ShowServerPasswordPanel", [this] { ShowServerPasswordPanel(); });
    RegisterMethod("Quit", [this] { Quit(); });
}

ServerDiscoveryMenu* MainMenu::DiscoveryMenu() {
    if (!customDiscoveryMenu)
        if (gh::NetworkManager* m = Manager())
            customDiscoveryMenu = m->object().GetComponent<ServerDiscoveryMenu>();
    return customDiscoveryMenu.get();
}

gh::NetworkManager* MainMenu::Manager() {
    if (!NetworkManager) NetworkManager = gh::NetworkManager::Instance();
    return NetworkManager.get();
}

void MainMenu::OnBegin() {
    if (!Manager() && NetManagerTemplate) {
        SceneObject* made = runtime().templates().Spawn(*NetManagerTemplate);
        NetworkManager = made ? made->FindInChildren<gh::NetworkManager>(true) : nullptr;
    }
    DiscoveryMenu();
    // The screen builder stores no handle for this list, so it is found by its object name and the
    // panel is taken as its parent. This has to precede the loop below, which hides that panel.
    if (!LocalServerListRoot) LocalServerListRoot = runtime().scene().Find("ServerList");
    if (!LocalServerListPanel && LocalServerListRoot) LocalServerListPanel = LocalServerListRoot->parent();

    // Runs before the settings file is read, because it resets the creature sliders to 0 and would
    // otherwise wipe the file's amounts.
    LoadWorldOptions();

    for (ObjectHandle* panel :
         {&LocalGamePanel, &LocalServerListPanel, &ServerGamePanel, &ConnectToServerlPanel,
          &CancelConnectButton, &OptionsPanel, &AboutPanel, &clientPasswordPanel, &serverPasswordPanel})
        Show(*panel, false);

    if (!thisAudioSource) thisAudioSource = object().GetComponent<AudioSource>();
    if (readServerSettingsFile) LoadServerSettingsFile();
}

// A host is serving and playing, so the menu hides and the game screen shows. A dedicated server
// is serving only, so both are hidden. A client still connecting is neither, so the menu and its
// status line stay up. Each flag is compared first, so a setter runs only on a change.
void MainMenu::OnFrame() {
    gh::NetworkManager* manager = Manager();
    const bool serving = manager && manager->server().active();
    const bool playing = manager && manager->client().ownPlayer();
    const bool menuShows = !(serving || playing);
    if (auto* canvas = object().GetComponent<Canvas>(); canvas && canvas->enabled() != menuShows)
        canvas->SetEnabled(menuShows);
    for (const Ref<Canvas>& c : menuCanvases)
        if (Canvas* canvas = c.get(); canvas && canvas->enabled() != menuShows) canvas->SetEnabled(menuShows);
    if (Canvas* hud = gameScreen.get(); hud && hud->enabled() != playing) hud->SetEnabled(playing);
    if (SceneObject* overlay = ingameScreen.get(); overlay && overlay->activeFlag() != playing)
        overlay->SetActive(playing);
}

void MainMenu::Show(ObjectHandle& panel, bool on) {
    if (SceneObject* p = panel.get()) p->SetActive(on);
}

bool MainMenu::Showing(const ObjectHandle& panel) const {
    SceneObject* p = panel.get();
    return p && p->activeFlag();
}

bool MainMenu::Toggle(ObjectHandle& panel) {
    bool on = !Showing(panel);
    Show(panel, on);
    return on;
}

void MainMenu::ClickSound() {
    if (AudioSource* source = thisAudioSource.get(); source && ButtonClick) source->PlayOnce(*ButtonClick);
}

void MainMenu::OnHover() {
    if (AudioSource* source = thisAudioSource.get(); source && ButtonHighlight)
        source->PlayOnce(*ButtonHighlight);
}

void MainMenu::SetStatus(const std::string& text) {
    if (Text* label = ErrorInAddress.get()) label->text = text;
}

std::string MainMenu::status() const {
    Text* label = ErrorInAddress.get();
    return label ? label->text : std::string();
}

void MainMenu::LoadWorldOptions() {
    StoredSettings& settings = runtime().settings();
    struct Option {
        Ref<Slider>& slider;
        const char* key;
    };
    Option options[] = {{optionCannibalsAmount, OPT_CANNIBALS_AMOUNT},
                        {optionBirdsAmount, OPT_BIRDS_AMOUNT},
                        {optionWildLifeAmount, OPT_WILDLIFE_AMOUNT},
                        {optionIslandSize, OPT_ISLAND_SIZE}};
    // A key never saved reads as 1. In the end this matters only for the island size, since the
    // next loop overrides the rest.
    for (auto& o : options)
        if (Slider* s = o.slider.get()) s->SetValue(settings.GetFloat(o.key, 1));
    // Creatures start at none at every menu start unless the settings file or the player says so.
    for (auto& o : options) {
        // The slider member is a reference, so this compares the address of the menu's own field
        // and leaves the stored island size alone.
        if (&o.slider == &optionIslandSize) continue;
        if (Slider* s = o.slider.get()) s->SetValue(0);
        settings.SetFloat(o.key, 0);
    }
}

void MainMenu::UpdateWorldOptions() {
    StoredSettings& settings = runtime().settings();
    if (Slider* s = optionCannibalsAmount.get()) settings.SetFloat(OPT_CANNIBALS_AMOUNT, s->value());
    if (Slider* s = optionBirdsAmount.get()) settings.SetFloat(OPT_BIRDS_AMOUNT, s->value());
    if (Slider* s = optionWildLifeAmount.get()) settings.SetFloat(OPT_WILDLIFE_AMOUNT, s->value());
    if (Slider* s = optionIslandSize.get()) settings.SetFloat(OPT_ISLAND_SIZE, s->value());
    // The server reads these at its start, possibly in another process: keep them on disk now.
    settings.Save();
}

// An explicit file wins over the folder, and the folder over the working directory: with
// settingsFilePath empty and settingsFolder "data" the result is data/server.config.
std::string MainMenu::ServerSettingsPath() const {
    if (!settingsFilePath.empty()) return settingsFilePath;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = settingsFolder.empty() ? fs::current_path(ec) : fs::path(settingsFolder);
    return folder.string() + "/" + SERVER_SETTINGS_FILENAME;
}

void MainMenu::LoadServerSettingsFile() {
    std::string path = ServerSettingsPath();
    std::string error;
    // Read has three outcomes: no text means the menu simply shows, text with an error means the
    // file is ignored as a whole, and text alone is parsed and applied.
    std::optional<std::string> text = ServerSettingsFile::Read(path, error);
    if (!text) {
        LogInfo("No server settings file found at " + path + ". Showing main menu...");
        return;
    }
    if (!error.empty()) {
        LogWarning("server settings file " + path + " is ignored: " + error);
        return;
    }
    LogInfo("Loading server settings from " + path);
    ServerSettingsFile::Contents contents = ServerSettingsFile::Parse(*text);
    for (const std::string& warning : contents.warnings) LogWarning(path + ": " + warning);
    gh::NetworkManager* manager = Manager();
    bool serverMode = false;
    // Entries are applied in their order, so of two valid entries with the same key the later one
    // wins.
    for (const auto& entry : contents.entries) {
        Slider* target = nullptr;
        // Only noted here, because starting now would miss the entries that follow. The key's
        // presence is enough; its value is not looked at.
        if (entry.key == "servermode")
            serverMode = true;
        else if (entry.key == "cannibalsamount")
            target = optionCannibalsAmount.get();
        else if (entry.key == "birdsamount")
            target = optionBirdsAmount.get();
        else if (entry.key == "wildlifeamount")
            target = optionWildLifeAmount.get();
        else if (entry.key == "islandsize")
            target = optionIslandSize.get();
        else if (manager)
            ApplyServerSetting(*manager, entry, path);
        // Only the slider changes here; the amount reaches the stored settings when HostGame or
        // StartServer runs UpdateWorldOptions.
        if (target) target->SetValue(float(entry.value));
    }
    if (afterServerSettingsFile) afterServerSettingsFile();
    // Last of all: StartServer saves the sliders and starts with the port and limits as they stand
    // at this moment.
    if (serverMode) StartServer();
}

// Handles the keys that are not sliders. A number out of range is logged and skipped, leaving the
// earlier setting in force; a key matched by no branch is passed over silently.
void MainMenu::ApplyServerSetting(gh::NetworkManager& manager, const ServerSettingsFile::Entry& entry,
                                  const std::string& path) {
    // Tests entry.number before entry.value is used or narrowed. A port of 70000 is rejected here,
    // whereas a bare cast to uint16_t would turn it into 4464.
    auto outside = [&](int lo, int hi) {
        if (entry.number >= lo && entry.number <= hi) return false;
        LogWarning(path + ": line " + std::to_string(entry.line) + ": " + entry.key + " must be from " +
                   std::to_string(lo) + " to " + std::to_string(hi) + "; skipped");
        return true;
    };
    if (entry.key == "port") {
        if (!outside(1, 65535)) manager.port = uint16_t(entry.value);
    } else if (entry.key == "maxconnections") {
        if (!outside(1, 4000)) manager.maxConnections = entry.value;
    } else if (entry.key == "maxperaddress") {
        if (!outside(1, 4000)) manager.settings.transport.maxConnectionsPerAddress = entry.value;
    } else if (entry.key == "chunkworkmilliseconds") {
        // Beyond a frame's 16 ms the chunk work alone would hold the frame rate down.
        if (!outside(0, 16))
            if (VoxelWorld* world = VoxelWorld::instance())
                world->workMillisecondsPerFrame = float(entry.number);
    } else if (entry.key == "generationworkers") {
        if (!outside(0, 32))
            if (VoxelWorld* world = VoxelWorld::instance()) world->generationWorkers = entry.value;
    } else if (entry.key == "password") {
        if (auto* auth = dynamic_cast<SimplePasswordAuthenticator*>(manager.authenticator()))
            auth->password = entry.text;
    }
}

// The order matters: the options go to disk and the password to the authenticator before
// StartHost, as players may connect once it succeeds. Only a successful start is advertised.
void MainMenu::HostGame() {
    ClickSound();
    UpdateWorldOptions();
    WorldState::isDedicatedServer = false;
    SetPassword();
    if (gh::NetworkManager* manager = Manager(); manager && manager->StartHost()) Advertise(*manager);
}

void MainMenu::StartServer() {
    ClickSound();
    UpdateWorldOptions();
    WorldState::isDedicatedServer = true;
    if (gh::NetworkManager* manager = Manager(); manager && manager->StartServer()) Advertise(*manager);
}

void MainMenu::Advertise(gh::NetworkManager& manager) {
    if (auto* discovery = manager.object().GetComponent<LanDiscovery>()) discovery->StartAdvertising();
}

void MainMenu::JoinGame() {
    ClickSound();
    WorldState::isDedicatedServer = false;
    gh::NetworkManager* manager = Manager();
    TextField* field = serverAddressInput.get();
    std::string address = field ? field->text() : std::string();
    if (address.empty()) {
        if (manager) manager->StartClient();
        return;
    }
    // isAddressValid has already put the reason in the status line. The manager's address is
    // overwritten only after this check, so a bad entry does not replace the previous one.
    if (!isAddressValid(address)) return;
    if (manager) {
        manager->serverAddress = address;
        manager->StartClient();
    }
    Show(CancelConnectButton, true);
}

void MainMenu::ConnectIP() {
    TextField* field = serverAddressInput.get();
    if (field && !field->text().empty()) {
        JoinGame();
        return;
    }
    std::string uri;
    // The chosen id is looked up at the moment of the click; an id that is not in the list leaves
    // uri empty.
    if (ServerDiscoveryMenu* discovery = DiscoveryMenu())
        if (auto it = discovery->discoveredServers.find(currentServerID);
            it != discovery->discoveredServers.end())
            uri = it->second.uri;
    if (uri.empty()) {
        // Nothing to join: say so where the address goes, and start nothing.
        SetStatus(kChooseAServer);
        return;
    }
    ClickSound();
    WorldState::isDedicatedServer = false;
    if (gh::NetworkManager* manager = Manager()) manager->StartClient(uri);
}

void MainMenu::FindGame() {
    ClickSound();
    Show(serverPasswordPanel, false);
    if (Showing(LocalServerListPanel)) {
        Show(LocalServerListPanel, false);
        return;
    }
    // Rows of the previous search are removed first. The loop walks a copy of the child list,
    // because destroying an object may change the list it came from.
    if (SceneObject* root = LocalServerListRoot.get())
        for (Transform* child : std::vector<Transform*>(root->transform().children()))
            runtime().scene().Destroy(&child->object());
    Show(LocalServerListPanel, true);
    if (ServerDiscoveryMenu* discovery = DiscoveryMenu())
        discovery->StartDiscovery(LocalServerListRoot.get());
}

// The password panel follows this one both ways, but the others are hidden only on opening.
// Closing does not bring MainPanel back; BackToMainPanel does that.
void MainMenu::ToggleLocalGamePanel() {
    ClickSound();
    bool on = Toggle(LocalGamePanel);
    Show(serverPasswordPanel, on);
    if (on)
        for (ObjectHandle* p : {&ConnectToServerlPanel, &ServerGamePanel, &MainPanel, &clientPasswordPanel})
            Show(*p, false);
}

void MainMenu::ToggleServerGamePanel() {
    ClickSound();
    bool on = Toggle(ServerGamePanel);
    Show(serverPasswordPanel, on);
    if (on)
        for (ObjectHandle* p : {&LocalServerListPanel, &LocalGamePanel, &MainPanel, &clientPasswordPanel})
            Show(*p, false);
}

void MainMenu::ToggleConnectToServerPanel() {
    ClickSound();
    Toggle(ConnectToServerlPanel);
}

void MainMenu::ToggleOptionsPanel() {
    ClickSound();
    if (Toggle(OptionsPanel))
        for (ObjectHandle* p : {&AboutPanel, &clientPasswordPanel, &serverPasswordPanel}) Show(*p, false);
}

void MainMenu::ToggleAboutPanel() {
    ClickSound();
    if (Toggle(AboutPanel))
        for (ObjectHandle* p : {&OptionsPanel, &clientPasswordPanel, &serverPasswordPanel}) Show(*p, false);
}

void MainMenu::BackToMainPanel() {
    Show(MainPanel, true);
    for (ObjectHandle* p : {&LocalGamePanel, &LocalServerListPanel, &ServerGamePanel, &ConnectToServerlPanel})
        Show(*p, false);
    ClickSound();
    Show(clientPasswordPanel, false);
    Show(serverPasswordPanel, false);
}

// Goes through the buttons' own actions, which are toggles: naming OptionsPanel twice opens it and
// closes it again. A known name returns what CallMethod reports.
bool MainMenu::OpenPanel(const std::string& name) {
    static const std::pair<const char*, const char*> kOpeners[] = {
        {"LocalGamePanel", "ToggleLocalGamePanel"},
        {"ServerGamePanel", "ToggleServerGamePanel"},
        {"ConnectToServerPanel", "ToggleConnectToServerPanel"},
        {"OptionsPanel", "ToggleOptionsPanel"},
        {"AboutPanel", "ToggleAboutPanel"},
        {"LocalServerListPanel", "FindGame"},
        {"ClientPasswordPanel", "ShowClientPasswordPanel"},
        {"ServerPasswordPanel", "ShowServerPasswordPanel"},
    };
    for (const auto& [panel, action] : kOpeners)
        if (name == panel) return CallMethod(action);
    return false;
}

void MainMenu::ShowClientPasswordPanel() {
    Toggle(clientPasswordPanel);
}

void MainMenu::ShowServerPasswordPanel() {
    Toggle(serverPasswordPanel);
}

void MainMenu::CancelConnection() {
    SetStatus("CANCELLING...");
    if (gh::NetworkManager* manager = Manager()) manager->StopClient();
    Show(CancelConnectButton, false);
}

// Appends to the current status, so CONNECTING... becomes CONNECTING...TIMED OUT...
void MainMenu::CallTimeout() {
    Show(CancelConnectButton, false);
    SetStatus(status() + "TIMED OUT...");
}

// Copies the password from whichever field is visible. With no visible field the authenticator
// keeps what it had, for example the one from the settings file; a visible but empty field sets an
// empty password.
void MainMenu::SetPassword() {
    gh::NetworkManager* manager = Manager();
    auto* auth = manager ? dynamic_cast<SimplePasswordAuthenticator*>(manager->authenticator()) : nullptr;
    if (!auth) return;
    // A later visible field overrides an earlier one.
    for (Ref<TextField>* field :
         {&serverPasswordInput, &serverPasswordInput2, &clientPasswordInput, &clientPasswordInput2}) {
        TextField* f = field->get();
        if (!f) continue;
        // The panel is two levels above the field, with a box between them. activeInTree also
        // rules out a panel that is switched on under a hidden parent.
        SceneObject* panel = f->object().parent() ? f->object().parent()->parent() : nullptr;
        if (panel && panel->activeInTree()) auth->password = f->text();
    }
}

bool MainMenu::isAddressValid(const std::string& address) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = address.find('.', start);
        parts.push_back(address.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4) {
        SetStatus("You need 4 parts for the address");
        return false;
    }
    // All four parts are checked even after a failure, so the message left standing is that of the
    // last bad part: 300.1.x.4 ends with the one about x, and good is 2.
    int good = 0;
    for (const std::string& part : parts) {
        std::optional<int> n = ServerSettingsFile::ParseInt(part);
        if (!n)
            SetStatus("The " + part + " of the address is not a number");
        else if (*n < 0 || *n > 255)
            SetStatus("The " + part + " of the address is not between 0-255");
        else
            ++good;
    }
    if (good < 4) return false;
    SetStatus("CONNECTING...");
    return true;
}

void MainMenu::Quit() {
    ClickSound();
    runtime().RequestQuit();
}

}  // namespace gh
