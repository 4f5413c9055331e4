// A client joins a server whose island has 2 000 modified chunks, over ENet on 127.0.0.1: time
// until the last chunk is applied, and bytes on the wire per chunk.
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
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh {
namespace {

// The number of chunks to modify, the count of received chunks at which both benchmarks stop
// waiting, and the divisor for bytes per chunk.
constexpr int kChunks = 2000;

// Builds a runtime with the game scene, ready to be started as either server or client. Only the
// runtime is returned, so callers look the manager up again with FindComponent.
std::unique_ptr<Runtime> MakePeer(const char* name, EnetTransport** transport) {
    RuntimeOptions o;
    o.name = name;
    o.logToTerminal = false;
    auto rt = std::make_unique<Runtime>(o);
    GameSceneOptions scene;
    scene.withMenu = false;
    scene.animals = false;  // the load is the server\'s
    scene.initialAreaChunks = 1;
    scene.creatureSpawners = false;  // the figures are of players alone
    CustomNetworkManager* manager = GameScene::Build(*rt, scene).manager;
    RuntimeScope scope(*rt);
    manager->settings.transport.bindAddress = "127.0.0.1";
    manager->serverAddress = "127.0.0.1";
    // The server listens on whatever free port the system gives it; the client's port is
    // overwritten with the server's boundPort() before it starts.
    manager->port = 0;
    // The lambda keeps the address of the caller's pointer and fills it in when the factory runs,
    // so that variable must outlive the runtime and stays null until then. The manager's side owns
    // the transport; the caller's pointer is only a view of it.
    manager->SetTransportFactory([transport] {
        auto t = std::make_unique<EnetTransport>();
        *transport = t.get();
        return t;
    });
    return rt;
}

// A player's building in each chunk: three voxels on the ground.
void ModifyChunks(Runtime& rt) {
    RuntimeScope scope(rt);
    VoxelWorld* v = VoxelWorld::instance();
    const VoxelType* wood = v->FindVoxelType("Wood");
    // 45 × 45 = 2025 cells, the smallest square that holds all 2000 chunks.
    int side = 45;
    for (int i = 0; i < kChunks; ++i) {
        // The cells are 16 apart and centred on the origin: i = 0 gives x = -347, z = -345, and i
        // = 1999 (column 19, row 44) gives x = -43, z = 359. The offset of 5 keeps x to x + 2
        // inside one cell.
        float x = float((i % side - side / 2) * 16 + 5);
        float z = float((i / side - side / 2) * 16 + 7);
        float y = v->GetTerrainHeight(Vec3(x, 0, z), true);
        // All three share the height read at the first column, with the middle one a step higher:
        // y, y + 1, y.
        for (int k = 0; k < 3; ++k) v->PlaceVoxel(Vec3(x + float(k), y + float(k % 2), z), wood);
    }
}

void BM_LateJoin2000ModifiedChunks(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        EnetTransport* serverTransport = nullptr;
        EnetTransport* clientTransport = nullptr;
        auto server = MakePeer("server", &serverTransport);
        auto client = MakePeer("client", &clientTransport);
        CustomNetworkManager* serverManager;
        {
            RuntimeScope scope(*server);
            serverManager = server->scene().FindComponent<CustomNetworkManager>();
            serverManager->StartServer();
        }
        server->Step(1.0f / 60);
        // The chunks are changed before the client starts, so it meets them all as a late joiner.
        ModifyChunks(*server);
        server->Step(1.0f / 60);
        // Counted from before the client connects, so the bytes per chunk also include the
        // handshake and whatever else the server sends during the join.
        uint64_t sentBefore = serverTransport->bytesSent();
        WorldState* clientWorld;
        {
            RuntimeScope scope(*client);
            auto* m = client->scene().FindComponent<CustomNetworkManager>();
            m->port = serverManager->server().boundPort();
            m->StartClient();
            // Kept so the loop can read the counter outside the client's scope; it must not be
            // used after client.reset().
            clientWorld = WorldState::instance();
        }
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        auto deadline = start + std::chrono::seconds(60);
        // The loop adds no waiting of its own between steps, so the result is processing time
        // rather than game time. After 60 seconds it gives up without an error, and a "chunks"
        // counter below 2000 shows it.
        while (clientWorld->changedChunksReceived < kChunks && std::chrono::steady_clock::now() < deadline) {
            server->Step(1.0f / 60);
            client->Step(1.0f / 60);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        uint64_t sent = serverTransport->bytesSent() - sentBefore;
        state.counters["chunks"] = clientWorld->changedChunksReceived;
        state.counters["s_to_last_chunk"] = seconds;
        state.counters["wire_bytes_per_chunk"] = double(sent) / double(kChunks);
        client.reset();
        server.reset();
        // The timer has to be running again when the iteration ends, because the library stops it
        // there and the next iteration starts by pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LateJoin2000ModifiedChunks)->Iterations(3)->Unit(benchmark::kMillisecond);

// The server's frame time while a late joiner receives the 2 000 chunks: the delivery is spread
// over frames, so no frame stalls. Reports the 99th percentile and the slowest frame.
void BM_ServerFrameDuringLateJoin(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    // Timing is not paused here, so the benchmark's own time includes the setup; the counters
    // carry the result.
    for (auto _ : state) {
        EnetTransport* serverTransport = nullptr;
        EnetTransport* clientTransport = nullptr;
        auto server = MakePeer("server", &serverTransport);
        auto client = MakePeer("client", &clientTransport);
        CustomNetworkManager* serverManager;
        {
            RuntimeScope scope(*server);
            serverManager = server->scene().FindComponent<CustomNetworkManager>();
            serverManager->StartServer();
        }
        server->Step(1.0f / 60);
        ModifyChunks(*server);
        server->Step(1.0f / 60);
        WorldState* clientWorld;
        {
            RuntimeScope scope(*client);
            auto* m = client->scene().FindComponent<CustomNetworkManager>();
            m->port = serverManager->server().boundPort();
            m->StartClient();
            clientWorld = WorldState::instance();
        }
        std::vector<double> frames;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (clientWorld->changedChunksReceived < kChunks && std::chrono::steady_clock::now() < deadline) {
            // Only the server's step is timed; the client's work in the same thread stays out of
            // the figure.
            auto t0 = std::chrono::steady_clock::now();
            server->Step(1.0f / 60);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            client->Step(1.0f / 60);
        }
        std::sort(frames.begin(), frames.end());
        state.counters["chunks"] = clientWorld->changedChunksReceived;
        state.counters["frames"] = double(frames.size());
        // With 600 frames this is index 594; with 100 or fewer it is the slowest frame itself.
        state.counters["server_frame_p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
        state.counters["server_frame_max_ms"] = frames.empty() ? 0 : frames.back();
        client.reset();
        server.reset();
    }
}
BENCHMARK(BM_ServerFrameDuringLateJoin)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
