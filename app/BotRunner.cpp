#include "app/BotRunner.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/BotScript.h"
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

// A bot that has not been accepted by then gives up.
constexpr double kJoinTimeout = 15;

struct Bot {
    std::unique_ptr<Runtime> runtime;
    CustomNetworkManager* manager = nullptr;
    SimplePasswordAuthenticator* auth = nullptr;
    bool connected = false;
    bool accepted = false;
    int authCode = 0;
    double joinedAt = -1;
    bool done = false;
    std::string disconnectReason;
    std::string playerName;
    std::unique_ptr<ScriptedBot> scripted;
    nlohmann::json seen;  // what the client showed when the bot left

    Runtime& rt() { return *runtime; }
};

std::string Label(Runtime& rt) {
    SceneObject* holder = rt.scene().Find("PasswordMessages");
    Text* text = holder ? holder->FindInChildren<Text>(true) : nullptr;
    return text ? text->text : std::string();
}

nlohmann::json Report(Bot& bot) {
    RuntimeScope scope(bot.rt());
    WorldState* world = WorldState::instance();
    VoxelWorld* voxels = VoxelWorld::instance();
    nlohmann::json messages = nlohmann::json::array();
    if (voxels)
        for (const std::string& line : voxels->console().lines()) messages.push_back(line);
    nlohmann::json report = {{"connected", bot.connected},
                             {"authCode", bot.authCode},
                             {"authLabel", Label(bot.rt())},
                             {"playerName", bot.playerName},
                             {"systemMessages", messages},
                             {"islandRadiusParam", world ? world->islandRadiusParam.get() : 0.0f},
                             {"islandSlopeFactor", world ? world->islandSlopeFactor.get() : 0.0f},
                             {"modifiedChunksReceived", world ? world->changedChunksReceived : 0},
                             {"disconnectReason", bot.disconnectReason}};
    report.update(bot.seen.is_object() ? bot.seen : bot.scripted->Fields());
    report["snapshots"] = bot.scripted->Snapshots();
    return report;
}

}  // namespace

int BotRunner::Run(const LaunchOptions& options) {
    // The script is checked whole before any bot connects.
    BotScript script;
    if (!options.botScript.empty()) {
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
        ro.seed = uint64_t(i + 1);
        ro.logToTerminal = false;
        bot->runtime = std::make_unique<Runtime>(ro);
        bot->scripted =
            std::make_unique<ScriptedBot>(bot->rt(), options.botScript.empty() ? nullptr : &script);
        RuntimeScope scope(bot->rt());
        GameScene::Parts parts = GameScene::Build(bot->rt());
        bot->manager = parts.manager;
        bot->auth = dynamic_cast<SimplePasswordAuthenticator*>(parts.manager->authenticator());
        if (options.password && bot->auth) bot->auth->password = *options.password;
        CharacterSelect::selectedCharacter = options.character;
        parts.manager->port = uint16_t(options.port);
        // The bots are clients: a server.config in this folder is not theirs.
        parts.menu->readServerSettingsFile = false;
        bots.push_back(std::move(bot));
    }

    // First frame: the menu starts. Then each bot joins through the menu's own action.
    for (auto& bot : bots) {
        bot->rt().Step(RealTimeLoop::kFrameTime);
        RuntimeScope scope(bot->rt());
        MainMenu* menu = bot->rt().scene().FindComponent<MainMenu>(true);
        if (TextField* field = menu->serverAddressInput.get()) field->SetText(options.address);
        if (!menu->isAddressValid(options.address)) {
            std::fprintf(stderr, "gullhaven: %s\n", menu->status().c_str());
            return 2;
        }
        menu->JoinGame();
        // Watch the verdict on its way to the authenticator.
        Bot* b = bot.get();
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
    const auto start = Clock::now();
    RealTimeLoop::RunFrames([&](float real) {
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        bool allDone = true;
        for (auto& bot : bots) {
            if (bot->done) continue;
            bot->scripted->BeforeFrame();
            bot->rt().Step(RealTimeLoop::kFrameTime, real);
            RuntimeScope scope(bot->rt());
            ClientSide& client = bot->manager->client();
            if (client.isConnected()) bot->connected = true;
            if (NetObject* own = client.ownPlayer())
                if (auto* p = own->object().GetComponent<NetworkPlayer>()) {
                    bot->playerName = p->playerName.get();
                    if (bot->joinedAt < 0) bot->joinedAt = elapsed;
                }
            if (!client.active()) {
                bot->done = true;
                bot->disconnectReason = bot->authCode && !bot->accepted
                                            ? "wrong password: " + client.disconnectReason()
                                            : client.disconnectReason();
            } else if (bot->joinedAt >= 0 && elapsed - bot->joinedAt >= options.botSeconds &&
                       bot->scripted->scriptDone()) {
                bot->done = true;
                bot->disconnectReason = options.botScript.empty()
                                            ? "left after " + std::to_string(int(options.botSeconds)) + " s"
                                            : "left after its script";
                bot->seen = bot->scripted->Fields();
                bot->manager->StopClient();
            } else if (bot->joinedAt < 0 && elapsed > kJoinTimeout) {
                bot->done = true;
                bot->disconnectReason = "gave up joining after " + std::to_string(int(kJoinTimeout)) + " s";
                bot->manager->StopClient();
            }
            allDone = allDone && bot->done;
        }
        return !allDone;
    });
    // A few more frames let every goodbye reach the server.
    for (int f = 0; f < 5; ++f)
        for (auto& bot : bots) {
            RuntimeScope scope(bot->rt());
            if (bot->manager->client().active()) bot->manager->StopClient();
            bot->rt().Step(RealTimeLoop::kFrameTime);
        }

    nlohmann::json report;
    report["bots"] = nlohmann::json::array();
    bool allConnected = true;
    for (auto& bot : bots) {
        report["bots"].push_back(Report(*bot));
        allConnected = allConnected && bot->connected && bot->accepted;
    }
    report["allConnected"] = allConnected;
    std::string text = report.dump(2) + "\n";
    if (options.reportPath.empty()) {
        std::fputs(text.c_str(), stdout);
    } else {
        std::ofstream out(options.reportPath, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::fprintf(stderr, "gullhaven: cannot write the report to %s\n", options.reportPath.c_str());
            return 1;
        }
    }
    return allConnected ? 0 : 1;
}

}  // namespace gh
