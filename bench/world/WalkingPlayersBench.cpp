// A dedicated server with 100 scripted players walking, over ENet on 127.0.0.1, the players'
// runtimes in this same process: the server's frame time (p50, p99) and the bytes it sends per
// player per second of game time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

#include "app/BotScript.h"
#include "app/ScriptedBot.h"
#include "bench/support/BenchContent.h"
#include "bench/support/BenchPeers.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/WorldState.h"

namespace gh {
namespace {

constexpr int kPlayers = 100;
constexpr float kFrame = 1.0f / 60;
constexpr int kWarmupFrames = 180;
constexpr int kMeasuredFrames = 600;
constexpr double kJoinLimitSeconds = 120;

void BM_DedicatedServerWith100WalkingPlayers(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    for (auto _ : state) {
        BenchPeer server = MakeBenchPeer("server", true, kPlayers + 4);
        {
            RuntimeScope scope(*server.rt);
            if (!server.manager->StartServer()) {
                state.SkipWithError("the server cannot listen on 127.0.0.1");
                return;
            }
        }
        server.rt->Step(kFrame);
        std::vector<BenchPeer> bots;
        std::vector<BotScript> scripts(kPlayers);
        std::vector<std::unique_ptr<ScriptedBot>> drivers;
        for (int i = 0; i < kPlayers; ++i) {
            // Each walks its own way, turning now and then.
            std::istringstream text("look " + std::to_string((i * 37) % 360) + " 0\nwalk 1 0 4\nlook " +
                                    std::to_string((i * 37 + 150) % 360) + " 0\nwalk 1 0.3 60\n");
            std::string error;
            BotScript::Parse(text, scripts[size_t(i)], error);
            bots.push_back(MakeBenchPeer("bot" + std::to_string(i + 1), false, kPlayers + 4));
            RuntimeScope scope(*bots.back().rt);
            bots.back().manager->port = server.manager->server().boundPort();
            bots.back().manager->StartClient();
            drivers.push_back(std::make_unique<ScriptedBot>(*bots.back().rt, &scripts[size_t(i)]));
        }
        auto frame = [&](std::vector<double>* serverTimes, std::vector<double>* serverCpu) {
            auto t0 = std::chrono::steady_clock::now();
            double c0 = ThreadMilliseconds();
            server.rt->Step(kFrame);
            double c1 = ThreadMilliseconds();
            auto t1 = std::chrono::steady_clock::now();
            if (serverTimes)
                serverTimes->push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (serverCpu) serverCpu->push_back(c1 - c0);
            for (size_t i = 0; i < bots.size(); ++i) {
                drivers[i]->BeforeFrame();
                bots[i].rt->Step(kFrame);
            }
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kJoinLimitSeconds);
        auto joined = [&] {
            RuntimeScope scope(*server.rt);
            WorldState* world = WorldState::instance();
            return world && int(world->networkPlayers.size()) == kPlayers;
        };
        while (!joined() && std::chrono::steady_clock::now() < deadline) frame(nullptr, nullptr);
        if (!joined()) {
            state.SkipWithError("not every player joined in time");
            return;
        }
        for (int f = 0; f < kWarmupFrames; ++f) frame(nullptr, nullptr);
        std::vector<double> times, cpu;
        uint64_t sentBefore = server.transport->bytesSent();
        for (int f = 0; f < kMeasuredFrames; ++f) frame(&times, &cpu);
        double seconds = kMeasuredFrames * double(kFrame);
        double perPlayer = double(server.transport->bytesSent() - sentBefore) / seconds / kPlayers;
        state.counters["server_frame_p50_ms"] = Percentile(times, 0.5);
        state.counters["server_frame_p99_ms"] = Percentile(times, 0.99);
        state.counters["server_frame_cpu_p50_ms"] = Percentile(cpu, 0.5);
        state.counters["server_frame_cpu_p99_ms"] = Percentile(cpu, 0.99);
        state.counters["bytes_per_s_per_player"] = perPlayer;
        // Each player's connection carries the other 99 walking players.
        state.counters["kbit_per_s_per_moving_player_seen"] = perPlayer * 8 / 1000 / (kPlayers - 1);
        for (auto& b : bots) {
            RuntimeScope scope(*b.rt);
            b.manager->StopClient();
            b.rt->Step(kFrame);
        }
        server.rt->Step(kFrame);
    }
}
BENCHMARK(BM_DedicatedServerWith100WalkingPlayers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
