/*
 * Runs several complete clients side by side and turns what they went through into one JSON
 * report. Run loads the script, builds a Runtime and a scene for each bot, joins each through its
 * menu, then steps them in turn in one shared loop until time, script or connection ends. What
 * must outlast a connection is copied into the Bot record by the verdict handler and the loop, and
 * Report reads it after the closing frames. A RuntimeScope on a bot's runtime is opened before its
 * scene or client is used, so the order of scope, read and leave matters.
 */
#include "app/BotRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/BotScript.h"
#include "app/ClientOutcome.h"
#include "app/RealTimeLoop.h"
#include "app/ScriptedBot.h"
#include "frontend/CharacterSelect.h"
#include "frontend/MainMenu.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/AuthResponseMessage.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh {

namespace {

// How long bots stay when --seconds is not given; a scripted bot stays for its script.
constexpr double kDefaultSeconds = 10;
// With 0 the clock never holds a scripted bot; only its unfinished script does.
constexpr double kDefaultScriptedSeconds = 0;

// All that one client needs and leaves behind. The runtime is declared first and so destroyed
// last, after the outcome and the scripted bot that were built on it.
struct Bot {
    std::unique_ptr<Runtime> runtime;
    CustomNetworkManager* manager = nullptr;
    SimplePasswordAuthenticator* auth = nullptr;
    std::unique_ptr<ClientOutcome> outcome;
    // Both are set when the server's verdict arrives; without one they stay false and 0.
    bool accepted = false;
    int authCode = 0;
    // Copied while the own player exists, so the report still has it after the bot has left.
    std::string playerName;
    // The connection's counters, kept while it lasts.
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    // Made for every bot, with a null script when none was given, so Report can call it unchecked.
    std::unique_ptr<ScriptedBot> scripted;
    nlohmann::json seen;  // what the client showed when the bot left

    Runtime& rt() { return *runtime; }
};

// Empty when the object or its Text is missing, so the report gets a string either way.
std::string Label(Runtime& rt) {
    SceneObject* holder = rt.scene().Find("PasswordMessages");
    Text* text = holder ? holder->FindInChildren<Text>(true) : nullptr;
    return text ? text->text : std::string();
}

// "<color=yellow>Player1 has joined.</color>" -> "Player1 has joined."
std::string WithoutColourTags(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool open = text.compare(i, 7, "<color=") == 0;
        if (open || text.compare(i, 8, "</color>") == 0) {
            size_t end = text.find('>', i);
            // A tag that is never closed is kept as plain text: "<color=red" comes out unchanged.
            if (end != std::string::npos) {
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Called after the bot has left, so connection data comes from the copies in Bot and from the
// outcome, not from a live connection.
nlohmann::json Report(Bot& bot) {
    RuntimeScope scope(bot.rt());
    WorldState* world = WorldState::instance();
    VoxelWorld* voxels = VoxelWorld::instance();
    nlohmann::json messages = nlohmann::json::array(), raw = nlohmann::json::array();
    if (voxels)
        for (const std::string& line : voxels->console().lines()) {
            messages.push_back(WithoutColourTags(line));
            raw.push_back(line);
        }
    const ClientOutcome& outcome = *bot.outcome;
    nlohmann::json report = {{"connected", outcome.everConnected()},
                             {"authCode", bot.authCode},
                             {"authLabel", Label(bot.rt())},
                             {"playerName", bot.playerName},
                             {"systemMessages", messages},
                             {"messagesRaw", raw},
                             {"modifiedChunksReceived", world ? world->changedChunksReceived : 0},
                             {"bytesReceived", bot.bytesReceived},
                             {"bytesSent", bot.bytesSent},
                             {"disconnectReason", outcome.message()},
                             {"exitCode", outcome.exitCode()}};
    // A bot that never reached the server saw no island.
    bool sawIsland = world && outcome.everConnected() && bot.accepted;
    // Without an island these two are JSON null rather than 0, so a reader can tell "not seen"
    // from a real value.
    report["islandRadiusParam"] =
        sawIsland ? nlohmann::json(world->islandRadiusParam.get()) : nlohmann::json();
    report["islandSlopeFactor"] =
        sawIsland ? nlohmann::json(world->islandSlopeFactor.get()) : nlohmann::json();
    // A bot that left by our choice has its fields stored in seen. One whose client ended by
    // itself has none stored, so they are read now. Keys that are already in the report are
    // overwritten by update.
    report.update(bot.seen.is_object() ? bot.seen : bot.scripted->Fields());
    report["snapshots"] = bot.scripted->Snapshots();
    report["probes"] = bot.scripted->Probes();
    return report;
}

}  // namespace

// Returns 2 for a bad script or address, before the frame loop and without a report. After that it
// is 1 for a bot that was not accepted or a report that could not be opened, else the worst exit
// code among the bots.
int BotRunner::Run(const LaunchOptions& options) {
    // The script is checked whole before any bot connects.
    BotScript script;
    const bool scripted = !options.botScript.empty();
    if (scripted) {
        std::string error;
        if (!BotScript::Load(options.botScript, script, error)) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            return 2;
        }
    }
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < options.botCount; ++i) {
        auto bot = std::make_unique<Bot>();
        RuntimeOptions ro;
        ro.name = "bot" + std::to_string(i + 1);
        // Seeds run 1, 2, 3 and so on: different for each bot, the same from one run to the next.
        ro.seed = uint64_t(i + 1);
        ro.logToTerminal = false;
        bot->runtime = std::make_unique<Runtime>(ro);
        // All bots share the one script. It is declared before the vector of bots and so outlives
        // them.
        bot->scripted = std::make_unique<ScriptedBot>(bot->rt(), scripted ? &script : nullptr);
        RuntimeScope scope(bot->rt());
        // A bot draws nothing: no animals around it, whom nobody would see.
        GameSceneOptions scene;
        scene.animals = false;
        GameScene::Parts parts = GameScene::Build(bot->rt(), scene);
        bot->manager = parts.manager;
        bot->auth = dynamic_cast<SimplePasswordAuthenticator*>(parts.manager->authenticator());
        if (options.password && bot->auth) bot->auth->password = *options.password;
        CharacterSelect::selectedCharacter = options.character;
        parts.manager->port = uint16_t(options.port.value_or(parts.manager->port));
        // The bots are clients: a server.config in this folder is not theirs.
        parts.menu->readServerSettingsFile = false;
        bot->outcome = std::make_unique<ClientOutcome>(*parts.manager);
        bots.push_back(std::move(bot));
    }

    // First frame: the menu starts. Then each bot joins through the menu's own action.
    for (auto& bot : bots) {
        bot->rt().Step(RealTimeLoop::kFrameTime);
        RuntimeScope scope(bot->rt());
        MainMenu* menu = bot->rt().scene().FindComponent<MainMenu>(true);
        // The address must be in the field and found valid before JoinGame is called.
        if (TextField* field = menu->serverAddressInput.get()) field->SetText(options.address);
        if (!menu->isAddressValid(options.address)) {
            std::fprintf(stderr, "gullhaven: %s\n", menu->status().c_str());
            return 2;
        }
        menu->JoinGame();
        // Watch the verdict on its way to the authenticator.
        Bot* b = bot.get();
        // This handler records the verdict and then passes the message on itself; without that
        // last call the login would stop here. It keeps a plain Bot pointer, so no Bot may be
        // removed while frames run.
        bot->manager->client().RegisterHandler<AuthResponseMessage>(
            [b](Connection& conn, const AuthResponseMessage& msg) {
                b->authCode = msg.code;
                b->accepted = msg.code == AuthResponseMessage::kAccepted;
                b->auth->OnAuthResponseMessage(conn, msg);
            },
            false);
    }

    RealTimeLoop::InstallSignalHandlers();
    using Clock = std::chrono::steady_clock;
    // Taken after all bots are built, so a slow start with many of them does not shorten their
    // stay.
    const auto start = Clock::now();
    // A given --seconds is a minimum for a scripted bot: with 5, a script of 3 s stays 5 s and one
    // of 8 s stays 8 s.
    const double seconds = options.seconds.value_or(scripted ? kDefaultScriptedSeconds : kDefaultSeconds);
    auto running = [&] { return std::chrono::duration<double>(Clock::now() - start).count() < seconds; };
    // A scripted bot stays until its script has run, and at least --seconds.
    auto stays = [&](Bot& bot) { return running() || (scripted && !bot.scripted->scriptDone()); };
    if (running() || scripted)
        RealTimeLoop::RunFrames([&](float real) {
            bool anyLeft = false;
            for (auto& bot : bots) {
                // An ended client is not stepped again until the closing frames.
                if (bot->outcome->ended()) continue;
                if (!stays(*bot)) {
                    RuntimeScope scope(bot->rt());
                    // Read before Leave, which stops the client whose state these fields describe.
                    bot->seen = bot->scripted->Fields();
                    bot->outcome->Leave();
                    continue;
                }
                bot->scripted->BeforeFrame();
                bot->rt().Step(RealTimeLoop::kFrameTime, real);
                RuntimeScope scope(bot->rt());
                // Once the connection is gone the last counts stay as they are.
                if (const Connection* conn = bot->manager->client().connection()) {
                    bot->bytesReceived = conn->bytesReceived();
                    bot->bytesSent = conn->bytesSent();
                }
                if (NetObject* own = bot->manager->client().ownPlayer())
                    if (auto* p = own->object().GetComponent<NetworkPlayer>())
                        bot->playerName = p->playerName.get();
                // The |= makes Check run for every bot; a short-circuiting || could skip it after
                // the first bot still in, and later ends or timeouts would go unnoticed.
                anyLeft |= bot->outcome->Check(bot->rt().clock().realTime());
            }
            return anyLeft;
        });
    // Time is up: the bots still there leave, and a few more frames let every goodbye go.
    for (auto& bot : bots) {
        RuntimeScope scope(bot->rt());
        // Bots that ended earlier keep what they stored then; for them Leave does nothing.
        if (!bot->outcome->ended()) bot->seen = bot->scripted->Fields();
        bot->outcome->Leave();
    }
    for (int f = 0; f < 5; ++f)
        for (auto& bot : bots) {
            RuntimeScope scope(bot->rt());
            bot->rt().Step(RealTimeLoop::kFrameTime);
        }

    nlohmann::json report;
    report["bots"] = nlohmann::json::array();
    bool allConnected = true;
    int code = 0;
    for (auto& bot : bots) {
        report["bots"].push_back(Report(*bot));
        allConnected = allConnected && bot->outcome->everConnected() && bot->accepted;
        // The highest code wins, so one failed bot among clean ones decides the result.
        code = std::max(code, bot->outcome->exitCode());
    }
    report["allConnected"] = allConnected;
    std::string text = report.dump(2) + "\n";
    if (options.reportPath.empty()) {
        std::fputs(text.c_str(), stdout);
    } else {
        std::ofstream out(options.reportPath, std::ios::binary | std::ios::trunc);
        out << text;
        // A file that cannot be opened also fails here, and the run then returns 1 however the
        // bots fared.
        if (!out) {
            std::fprintf(stderr, "gullhaven: cannot write the report to %s\n", options.reportPath.c_str());
            return 1;
        }
    }
    // A bot can leave cleanly with code 0 before any verdict reached it; it was not accepted, so
    // the run still returns 1.
    return allConnected ? code : 1;
}

}  // namespace gh
