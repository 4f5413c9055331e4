// A dedicated server's frame time while one client floods it over ENet on 127.0.0.1: as many
// commands as a packet may hold, every frame, each of which would write a log line. The
// client's budgets keep the server's frames short until it closes the connection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/support/BenchContent.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/EnetTransport.h"
#include "platform/voxel/Content.h"
#include "tools/hostile/RawPackets.h"
#include "world/AuthRequestMessage.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"

namespace gh {
namespace {

void BM_ServerFrameUnderCommandFlood(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    for (auto _ : state) {
        RuntimeOptions o;
        o.name = "server";
        o.logToTerminal = false;
        Runtime server(o);
        GameSceneOptions scene;
        scene.withMenu = false;
        scene.animals = false;  // the load is the server\'s
        scene.initialAreaChunks = 1;
        scene.creatureSpawners = false;  // the figures are of players alone
        CustomNetworkManager* manager = GameScene::Build(server, scene).manager;
        {
            RuntimeScope scope(server);
            manager->settings.transport.bindAddress = "127.0.0.1";
            manager->port = 0;
            manager->StartServer();
        }
        server.Step(1.0f / 60);

        EnetTransport hostile;
        TransportSettings ts;
        ts.bindAddress = "127.0.0.31";
        hostile.Connect("127.0.0.1", manager->server().boundPort(), ts);
        PeerId peer = 0;
        bool closed = false;
        auto poll = [&] {
            hostile.Poll([&](const TransportEvent& ev) {
                if (ev.kind == TransportEvent::Kind::Connected) peer = ev.peer;
                if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
            });
            hostile.Flush();
        };
        for (int i = 0; i < 120 && !peer; ++i) {
            server.Step(1.0f / 60);
            poll();
        }
        hostile.Send(peer, Channel::Reliable,
                     hostile::Packet({hostile::Encode(AuthRequestMessage{""}), {wire::kReady, {}}}));
        for (int i = 0; i < 10; ++i) {
            server.Step(1.0f / 60);
            poll();
        }
        // The world object's network id is its preset id's first spawn: 1 on a fresh server.
        const std::vector<uint8_t> flood = hostile::Packet(
            std::vector<hostile::RawMessage>(size_t(manager->settings.maxMessagesPerPacket),
                                             hostile::CommandMessage(1, 0, "CmdRequestSunDirection", {})));
        std::vector<double> frames;
        int packets = 0;
        for (int f = 0; f < 600 && !closed; ++f) {
            hostile.Send(peer, Channel::Reliable, flood);
            ++packets;
            hostile.Flush();
            auto t0 = std::chrono::steady_clock::now();
            server.Step(1.0f / 60);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            poll();
        }
        std::sort(frames.begin(), frames.end());
        state.counters["packets_until_closed"] = packets;
        state.counters["closed"] = closed;
        state.counters["server_frame_p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
        state.counters["server_frame_max_ms"] = frames.empty() ? 0 : frames.back();
        // Lines that reach the terminal and the file (debug lines stay in memory only).
        const Log& log = server.log();
        state.counters["log_lines_written"] =
            log.Count(LogLevel::Info) + log.Count(LogLevel::Warning) + log.Count(LogLevel::Error);
        RuntimeScope scope(server);
        manager->StopServer();
    }
}
BENCHMARK(BM_ServerFrameUnderCommandFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
