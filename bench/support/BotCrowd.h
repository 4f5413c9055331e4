#pragma once
// A dedicated server and scripted bots over ENet on 127.0.0.1, every runtime in this process,
// stepped in turn with a fixed frame time; the server's frames are timed (wall clock and this
// thread's processor time) and its bytes sent counted.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include "app/BotScript.h"
#include "app/ScriptedBot.h"
#include "bench/support/BenchPeers.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/EnetTransport.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh {

class BotCrowd {
public:
    static constexpr float kFrame = 1.0f / 60;

    // The server's frames, timed while measuring.
    std::vector<double> wallMs, cpuMs;

    // Starts the server; the error is empty when it listens.
    explicit BotCrowd(int players) : players_(players), server_(MakePeer("server", true)) {
        RuntimeScope scope(*server_.rt);
        if (!server_.manager->StartServer()) error_ = "the server cannot listen on 127.0.0.1";
        server_.rt->Step(kFrame);
    }
    ~BotCrowd() {
        for (BenchPeer& b : bots_) {
            RuntimeScope scope(*b.rt);
            b.manager->StopClient();
            b.rt->Step(kFrame);
        }
        if (server_.rt) server_.rt->Step(kFrame);
    }

    const std::string& error() const { return error_; }
    Runtime& server() { return *server_.rt; }
    uint64_t serverBytesSent() const { return server_.transport() ? server_.transport()->bytesSent() : 0; }

    // Each bot follows the script its index gives.
    void AddBots(const std::function<std::string(int)>& scriptOf) {
        scripts_.resize(size_t(players_));
        for (int i = 0; i < players_; ++i) {
            std::istringstream text(scriptOf(i));
            std::string parseError;
            if (!BotScript::Parse(text, scripts_[size_t(i)], parseError)) error_ = parseError;
            bots_.push_back(MakePeer("bot" + std::to_string(i + 1), false));
            RuntimeScope scope(*bots_.back().rt);
            bots_.back().manager->port = server_.manager->server().boundPort();
            bots_.back().manager->StartClient();
            drivers_.push_back(std::make_unique<ScriptedBot>(*bots_.back().rt, &scripts_[size_t(i)]));
        }
    }

    // True once every bot's player is registered on the server, within the wall-clock limit.
    bool JoinAll(double limitSeconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!joined() && std::chrono::steady_clock::now() < deadline) Frame(false);
        return joined();
    }

    // One frame of the server, then of every bot.
    void Frame(bool measure) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ThreadMilliseconds();
        server_.rt->Step(kFrame);
        double c1 = ThreadMilliseconds();
        auto t1 = std::chrono::steady_clock::now();
        if (measure) {
            wallMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpuMs.push_back(c1 - c0);
        }
        for (size_t i = 0; i < bots_.size(); ++i) {
            drivers_[i]->BeforeFrame();
            bots_[i].rt->Step(kFrame);
        }
    }

private:
    bool joined() {
        RuntimeScope scope(*server_.rt);
        WorldState* world = WorldState::instance();
        return world && int(world->networkPlayers.size()) == players_;
    }

    BenchPeer MakePeer(const std::string& name, bool server) const {
        return MakeBenchPeer(name, server, players_ + 4);
    }

    int players_;
    std::string error_;
    BenchPeer server_;
    std::vector<BenchPeer> bots_;
    std::vector<BotScript> scripts_;
    std::vector<std::unique_ptr<ScriptedBot>> drivers_;
};

}  // namespace gh
