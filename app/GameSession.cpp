/*
 * Takes one process from parsed options to an exit code. `Run` builds the scene, lets the command
 * line override the settings file, opens the world folder for a process that may serve, and steps
 * one frame so that the menu starts. The mode then picks a menu action and the real-time loop
 * runs. Shutdown keeps a fixed order: script, status server, window, network, one last frame,
 * world. The helpers before it apply options, time the run and turn a client's end into a code.
 */
#include "app/GameSession.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "app/BotScript.h"
#include "app/ClientOutcome.h"
#include "app/RealTimeLoop.h"
#include "app/ScriptedBot.h"
#include "app/StatusServer.h"
#if GH_GRAPHICS
#include "app/GraphicalClient.h"
#endif
#include "frontend/CharacterSelect.h"
#include "frontend/MainMenu.h"
#include "platform/engine/DataFolderLock.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/ScreenDump.h"
#include "platform/engine/Slider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TextField.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"
#include "world/WorldStore.h"

namespace gh {

namespace {
// Exit codes: 2 for a command line that cannot be followed as written, 1 for a valid request that
// failed, such as a world folder that does not open.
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

// The menu's screen after its first frame, with a panel opened first when one is named.
int DumpScreen(Runtime& runtime, MainMenu& menu, const std::string& panel) {
    // An opened panel gets a frame of its own before the dump. An unknown name ends here, before
    // anything reaches standard output.
    if (!panel.empty()) {
        if (!menu.OpenPanel(panel)) {
            std::fprintf(stderr, "gullhaven: no panel named '%s'\n", panel.c_str());
            return kUsageError;
        }
        runtime.Step(RealTimeLoop::kFrameTime);
    }
    std::printf("%s\n", ScreenDump::Of(runtime.scene()).dump(2).c_str());
    return 0;
}

// Null when the manager has no authenticator or one of another type, so callers test the result
// before touching the password.
SimplePasswordAuthenticator* PasswordCheck(CustomNetworkManager& manager) {
    return dynamic_cast<SimplePasswordAuthenticator*>(manager.authenticator());
}

// The command line's server values, over whatever the settings file set.
void ApplyServerOptions(const LaunchOptions& options, CustomNetworkManager& manager, MainMenu& menu) {
    // An option left out keeps the value already there. `Run` passes this to the menu's
    // settings-file callback and calls it again after the first frame if the network is still
    // down.
    if (options.port) manager.port = uint16_t(*options.port);
    if (options.maxConnections) manager.maxConnections = *options.maxConnections;
    if (options.maxConnectionsPerAddress)
        manager.settings.transport.maxConnectionsPerAddress = *options.maxConnectionsPerAddress;
    if (options.password)
        if (auto* auth = PasswordCheck(manager)) auth->password = *options.password;
    if (options.islandSize)
        if (Slider* s = menu.optionIslandSize.get()) s->SetValue(float(*options.islandSize));
    if (options.creatures) {
        // The order is that of the three numbers of `--creatures`: 1,1,0 sets cannibals and birds
        // to 1 and wildlife to 0.
        Ref<Slider>* sliders[] = {&menu.optionCannibalsAmount, &menu.optionBirdsAmount,
                                  &menu.optionWildLifeAmount};
        for (size_t i = 0; i < 3; ++i)
            if (Slider* s = sliders[i]->get()) s->SetValue(float((*options.creatures)[i]));
    }
}

// One line that says what this server is.
void LogSummary(Runtime& runtime, CustomNetworkManager& manager, const WorldStore& store, uint32_t seed) {
    StoredSettings& stored = runtime.settings();
    // The settings hold these as floats; the cast drops the fraction, and a missing key shows as
    // 0.
    auto amount = [&](const char* key) { return std::to_string(int(stored.GetFloat(key, 0))); };
    SimplePasswordAuthenticator* auth = PasswordCheck(manager);
    LogInfo(std::string("Gullhaven ") + GH_VERSION +
            (WorldState::isDedicatedServer ? " dedicated server" : " host") + ": port " +
            std::to_string(manager.port) + ", island size " + amount(MainMenu::OPT_ISLAND_SIZE) +
            ", creatures " + amount(MainMenu::OPT_CANNIBALS_AMOUNT) + "," +
            amount(MainMenu::OPT_BIRDS_AMOUNT) + "," + amount(MainMenu::OPT_WILDLIFE_AMOUNT) + ", password " +
            (auth && !auth->password.empty() ? "on" : "off") + ", at most " +
            std::to_string(manager.maxConnections) + " players and " +
            std::to_string(manager.settings.transport.maxConnectionsPerAddress) + " per address, world " +
            store.path() + ", seed " + std::to_string(seed));
}

// The player's script, when the command line gave one, runs before each frame.
class PlayerScript {
public:
    // The hook holds `this`, so the class cannot be copied and its destructor must take the hook
    // out. The script is passed on by pointer; `Run` keeps it in a local declared earlier.
    PlayerScript(Runtime& runtime, const BotScript& script) : runtime_(runtime), bot_(runtime, &script) {
        hook_ = runtime_.AddFrameHook(FramePhase::Receive, [this] { bot_.BeforeFrame(); });
    }
    ~PlayerScript() { runtime_.RemoveFrameHook(hook_); }
    PlayerScript(const PlayerScript&) = delete;
    PlayerScript& operator=(const PlayerScript&) = delete;
    ScriptedBot& bot() { return bot_; }

private:
    Runtime& runtime_;
    ScriptedBot bot_;
    int hook_ = 0;
};

// How long the game runs: --seconds, and with a script at least until it has run.
struct RunLength {
    std::optional<double> seconds;
    const ScriptedBot* script = nullptr;
    double startedAt = 0;
    // The loop's own limit: none while a script may still run.
    std::optional<double> loopLimit() const { return script ? std::nullopt : seconds; }
    // With --seconds 60, a script done after 20 s leaves the game running to 60, and one that
    // needs 90 s ends it at 90. With a script but no --seconds this stays true even once the
    // script is done. Without a script the loop's own limit does the timing.
    bool goesOn(double realTime) const {
        if (!script) return true;
        if (!script->scriptDone()) return true;
        return !seconds || realTime - startedAt < *seconds;
    }
};

// Runs a client until it ends or the process is told to stop; returns the exit code.
int RunClient(Runtime& runtime, CustomNetworkManager& manager, const RunLength& length) {
    ClientOutcome outcome(manager);
    RealTimeLoop::Run(runtime, length.loopLimit(), [&] {
        // One clock reading serves both tests. The connection is checked first, so its end stops
        // the loop even while a script still has commands.
        const double now = runtime.clock().realTime();
        return outcome.Check(now) && length.goesOn(now);
    });
    outcome.Leave();
    if (!outcome.message().empty())
        std::fprintf(outcome.exitCode() ? stderr : stdout, "gullhaven: %s\n", outcome.message().c_str());
    return outcome.exitCode();
}
}  // namespace

int GameSession::Run(const LaunchOptions& options) {
    // One process owns the data folder; another one here reads its settings and writes none.
    DataFolderLock folderLock;
    // Locals are destroyed in reverse order, so the lock, declared first, is held until the
    // runtime is gone.
    std::string folder = StoredSettings::DataFolder();
    RuntimeOptions ro;
    ro.settingsPath = StoredSettings::DefaultPath();
    ro.settingsReadOnly = !folderLock.Acquire(folder);
    ro.logPath = StoredSettings::DataFolder() + "/gullhaven.log";
    // Two 32-bit draws fill the upper and lower halves of the runtime's seed. The terrain's seed
    // is separate and comes from the world store.
    ro.seed = uint64_t(std::random_device{}()) << 32 | std::random_device{}();
#if GH_GRAPHICS
    ro.headless = !GraphicalClient::Wanted(options);
#endif
    Runtime runtime(ro);
    RuntimeScope scope(runtime);
    runtime.log().SetLevel(Log::ParseLevel(options.logLevel).value_or(LogLevel::Info));
    if (ro.settingsReadOnly)
        LogWarning("the data folder " + folder +
                   " is in use by another gullhaven process; this one reads its settings but saves none");

    GameSceneOptions sceneOptions;
    sceneOptions.creatureSpawners = !options.creaturesOff;
    GameScene::Parts parts = GameScene::Build(runtime, sceneOptions);
    // Chunks are generated on the other cores, so start-up and streaming keep off the frame.
    if (VoxelWorld* voxels = VoxelWorld::instance())
        voxels->generationWorkers = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 8);
    CustomNetworkManager& manager = *parts.manager;
    MainMenu& menu = *parts.menu;
    // Menu mode counts as serving because the settings file may start a server during the menu's
    // first frame.
    const bool serves = options.mode == LaunchMode::Menu || options.mode == LaunchMode::Server ||
                        options.mode == LaunchMode::Host;
    if (serves) {
        // The settings file applies first, the command line over it.
        menu.settingsFilePath = options.configPath;
        // The callback borrows locals of `Run`, and is set before the first frame, in which the
        // menu reads the file.
        menu.afterServerSettingsFile = [&] { ApplyServerOptions(options, manager, menu); };
    } else {
        if (options.port) manager.port = uint16_t(*options.port);
        if (options.password)
            if (auto* auth = PasswordCheck(manager)) auth->password = *options.password;
    }
    CharacterSelect::selectedCharacter = options.character;
    // A player's script is checked whole before the game starts, as a bot's is.
    std::optional<BotScript> script;
    if (!options.botScript.empty()) {
        std::string error;
        script.emplace();
        if (!BotScript::Load(options.botScript, *script, error)) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            return kUsageError;
        }
    }

    // A server keeps its world in a folder: the seed now, the changed chunks once it runs.
    std::unique_ptr<WorldStore> store;
    // A screen dump needs no world, so it opens none.
    if (serves && !options.dumpScreen) {
        std::string folder = options.worldFolder.empty() ? StoredSettings::DataFolder() + "/worlds/default"
                                                         : options.worldFolder;
        std::string error;
        store = WorldStore::Open(folder, error);
        if (!store) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            return kFailed;
        }
        // The seed is in place before the first frame. The world gets a bare pointer while `store`
        // keeps ownership.
        parts.world->terrainSeed = store->Seed(options.seed);
        parts.world->store = store.get();
    }

    menu.readServerSettingsFile =
        !options.dumpScreen && (options.mode == LaunchMode::Menu || options.mode == LaunchMode::Server);
    RealTimeLoop::InstallSignalHandlers();
    // The menu starts on the first frame: world options, then the server settings file.
    runtime.Step(RealTimeLoop::kFrameTime);
    // Covers a start in which no settings file brought the network up. `host` is one: it does not
    // read the file, and its values must be in before the switch below starts it.
    if (serves && !manager.isActive()) ApplyServerOptions(options, manager, menu);

    if (options.dumpScreen) return DumpScreen(runtime, menu, options.panel);
    // A screenshot of the menu may show a panel opened as its button would.
    if (!options.panel.empty() && !menu.OpenPanel(options.panel)) {
        std::fprintf(stderr, "gullhaven: no panel named '%s'\n", options.panel.c_str());
        return kUsageError;
    }
#if GH_GRAPHICS
    // A dedicated server that server.config started draws nothing.
    std::unique_ptr<GraphicalClient> window;
    if (!ro.headless && !WorldState::isDedicatedServer) {
        std::string error;
        window = GraphicalClient::Open(runtime, options, error);
        // A window that does not open is fatal only when a screenshot was asked for. Otherwise the
        // game goes on undrawn, and an inactive menu falls back to the printed commands.
        if (!window) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            if (!options.screenshotPath.empty()) return kFailed;
        }
    }
    const bool drawing = window != nullptr;
#else
    const bool drawing = false;
#endif

    switch (options.mode) {
        case LaunchMode::Menu:
            // With neither a network nor a window there is nothing to choose in, so the commands
            // are printed and the process ends. A server started by its settings file goes on to
            // the loop.
            if (!manager.isActive() && !drawing) {
                if (!options.screenshotPath.empty()) {
                    std::fprintf(stderr, "gullhaven: a screenshot needs the graphical client\n");
                    return kFailed;
                }
                PrintMenu();
                return 0;
            }
            break;
        case LaunchMode::Server:
            // The settings file may already have started it during the first frame.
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
    // The start calls above give no result here, so success is read off the manager. Menu mode is
    // exempt: a drawn menu may wait without a network.
    if (!manager.isActive() && options.mode != LaunchMode::Menu) {
        std::fprintf(stderr, "gullhaven: could not start the network on port %d (is it in use?)\n",
                     int(manager.port));
        return kFailed;
    }
    if (manager.server().active() && store) {
        if (VoxelWorld* voxels = VoxelWorld::instance()) {
            int applied = store->ApplyTo(*voxels);
            LogInfo("world loaded from " + store->path() + ": " + std::to_string(applied) +
                    " changed chunks");
        }
        LogSummary(runtime, manager, *store, parts.world->terrainSeed.get());
        LogInfo(std::string(WorldState::isDedicatedServer ? "dedicated server" : "host") +
                " listening on port " + std::to_string(manager.port));
    }

    std::unique_ptr<StatusServer> status;
    // The port is ignored without a running server. One that cannot be opened ends the process
    // rather than leaving it to run without its status page.
    if (options.statusPort && manager.server().active()) {
        status = std::make_unique<StatusServer>(runtime, manager);
        if (!status->Open(options.statusAddress, options.statusPort)) return kFailed;
    }

    std::unique_ptr<PlayerScript> playerScript;
    if (script) {
        playerScript = std::make_unique<PlayerScript>(runtime, *script);
#if GH_GRAPHICS
        // These callbacks hold the local `window` by reference. It is declared before
        // `playerScript`, and the script is dropped first, so the window outlives them.
        if (window)
            playerScript->bot().SetScreenshotSource({[&] { return window->settled(); },
                                                     [&](const std::string& path, std::string& error) {
                                                         return window->SaveScreenshot(path, error);
                                                     }});
#endif
    }
    // With a script the seconds count from here, after the scene build, the first frame and the
    // loading of the world.
    RunLength length{options.seconds, playerScript ? &playerScript->bot() : nullptr,
                     runtime.clock().realTime()};
    int code = 0;
    // Joining takes its exit code from how the connection ended; the other modes leave the loop
    // with 0.
    if (options.mode == LaunchMode::Join)
        code = RunClient(runtime, manager, length);
    else
        RealTimeLoop::Run(runtime, length.loopLimit(),
                          [&] { return length.goesOn(runtime.clock().realTime()); });
    // The script goes first, so its hook no longer runs in the frames still to come: those of a
    // screenshot waiting for the island, and the last one. The status server stops while the
    // manager it was given is still up.
    playerScript.reset();
    if (status) status->Stop();
#if GH_GRAPHICS
    // The picture is taken before the network stops. A failure changes the exit code but not the
    // rest of the shutdown, so the world is still saved.
    if (window) {
        std::string error;
        if (!window->Finish(error)) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            code = kFailed;
        }
    }
#endif
    // All three are called whatever the mode was, so the shutdown need not know which role the
    // manager had.
    manager.StopHost();
    manager.StopClient();
    manager.StopServer();
    runtime.Step(RealTimeLoop::kFrameTime);  // lets the goodbye leave
    if (store) {
        // `store` is destroyed before the runtime, so the world must drop its bare pointer first.
        // The flush follows the last frame and precedes the count in the log.
        parts.world->store = nullptr;
        store->Flush();
        LogInfo("world saved to " + store->path() + " (" + std::to_string(store->chunksWritten()) +
                " chunk writes this run)");
    }
    LogInfo("stopped");
    return code;
}

}  // namespace gh
