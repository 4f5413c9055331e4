#include "app/GameSession.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/RealTimeLoop.h"
#include "frontend/MainMenu.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TextField.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr int kUsageError = 2;
constexpr int kFailed = 1;

void PrintMenu() {
    std::printf(
        "Gullhaven %s: no display here, so the menu's choices are commands:\n"
        "  gullhaven host   [--port N] [--password P]    host a game and play in it\n"
        "  gullhaven server [--port N] [--password P]    start a dedicated server\n"
        "  gullhaven join ADDRESS[:PORT] [--password P]  join a game by IPv4 address\n"
        "  gullhaven find                                find games on the local network\n"
        "A server.config file in the working directory starts a dedicated server by itself.\n",
        GH_VERSION);
}
}  // namespace

int GameSession::Run(const LaunchOptions& options) {
    RuntimeOptions ro;
    ro.settingsPath = StoredSettings::DefaultPath();
    ro.logPath = StoredSettings::DataFolder() + "/gullhaven.log";
    ro.seed = uint64_t(std::random_device{}()) << 32 | std::random_device{}();
    Runtime runtime(ro);
    RuntimeScope scope(runtime);

    GameScene::Parts parts = GameScene::Build(runtime);
    // Chunks are generated on the other cores, so start-up and streaming keep off the frame.
    if (VoxelWorld* voxels = VoxelWorld::instance())
        voxels->generationWorkers = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 8);
    CustomNetworkManager& manager = *parts.manager;
    MainMenu& menu = *parts.menu;
    manager.port = uint16_t(options.port);
    manager.maxConnections = options.maxConnections;
    manager.settings.transport.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    if (options.password)
        if (auto* auth = dynamic_cast<SimplePasswordAuthenticator*>(manager.authenticator()))
            auth->password = *options.password;

    menu.readServerSettingsFile = options.mode == LaunchMode::Menu || options.mode == LaunchMode::Server;
    RealTimeLoop::InstallSignalHandlers();
    // The menu starts on the first frame: world options, then the server settings file.
    runtime.Step(RealTimeLoop::kFrameTime);

    switch (options.mode) {
        case LaunchMode::Menu:
            if (!manager.isActive()) {
                PrintMenu();
                return 0;
            }
            break;
        case LaunchMode::Server:
            if (!manager.isActive()) menu.StartServer();
            break;
        case LaunchMode::Host:
            menu.HostGame();
            break;
        case LaunchMode::Join:
            if (TextField* field = menu.serverAddressInput.get()) field->SetText(options.address);
            if (!menu.isAddressValid(options.address)) {
                std::fprintf(stderr, "gullhaven: %s\n", menu.status().c_str());
                return kUsageError;
            }
            menu.JoinGame();
            break;
        case LaunchMode::Bot:
        case LaunchMode::Find:
            return kUsageError;  // these have runners of their own
    }
    if (!manager.isActive()) {
        std::fprintf(stderr, "gullhaven: could not start the network on port %d (is it in use?)\n",
                     options.port);
        return kFailed;
    }
    if (manager.server().active())
        LogInfo(std::string(WorldState::isDedicatedServer ? "dedicated server" : "host") +
                " listening on port " + std::to_string(manager.port));

    int code = 0;
    if (options.mode == LaunchMode::Join) {
        // A client runs while its connection lasts.
        RealTimeLoop::Run(runtime, options.seconds, [&] {
            if (manager.client().active()) return true;
            code = kFailed;
            return false;
        });
        if (code != 0) std::fprintf(stderr, "gullhaven: %s\n", menu.status().c_str());
    } else {
        RealTimeLoop::Run(runtime, options.seconds);
    }
    manager.StopHost();
    manager.StopClient();
    manager.StopServer();
    runtime.Step(RealTimeLoop::kFrameTime);  // lets the goodbye leave
    return code;
}

}  // namespace gh
