// A dedicated server with the benchmark's number of creatures ticking and 100 bots standing
// among them on a large island, over ENet on 127.0.0.1, every runtime in this one process: the
// server's frame time at 60 Hz on its one thread, and the bytes it sends each bot. Every five
// seconds a shot rings out at one of the bots, so the creatures around it run, charge or flee.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/support/BenchContent.h"
#include "bench/support/BenchPeers.h"
#include "creatures/CreatureContent.h"
#include "creatures/NetworkMob.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/Connection.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetSettings.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "player/NetworkPlayer.h"

namespace gh {
namespace {

constexpr int kBots = 100;
constexpr int kBotSide = 10;
constexpr float kSquare = 200;  // bots and creatures share a square this wide around the middle
constexpr float kFrame = 1.0f / 60;
constexpr int kWarmupFrames = 15 * 60;  // the creatures' ground is drawn and they start ticking
constexpr int kMeasuredFrames = 20 * 60;
constexpr int kShotEveryFrames = 5 * 60;
constexpr double kJoinLimitSeconds = 120;
constexpr double kRunLimitSeconds = 15 * 60;

// Point i of an n × n grid over the square.
Vec3 GridPoint(int i, int side) {
    float step = kSquare / float(side);
    return Vec3((float(i % side) + 0.5f) * step - kSquare / 2, 0,
                (float(i / side) + 0.5f) * step - kSquare / 2);
}

// The creatures the spawners bring (not the piranha, which comes only to swimmers).
std::vector<std::string> SpawnedKinds() {
    std::vector<std::string> out;
    if (auto creatures = CreatureContent::ForFolder(GH_CONTENT_DIR))
        for (const CreatureSettings& c : creatures->creatures())
            if (!c.spawner.empty()) out.push_back(c.templateName);
    return out;
}

void BM_DedicatedServerWithCreaturesAnd100StandingBots(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    const int creatures = int(state.range(0));
    const std::vector<std::string> kinds = SpawnedKinds();
    if (kinds.empty()) {
        state.SkipWithError("no creature templates in the content");
        return;
    }
    for (auto _ : state) {
        BenchPeer server = MakeBenchPeer("server", true, kBots + 4, true);
        {
            RuntimeScope scope(*server.rt);
            server.rt->settings().SetFloat("Gullhaven_IslandSize", 2);
            if (!server.manager->StartServer()) {
                state.SkipWithError("the server cannot listen on 127.0.0.1");
                return;
            }
        }
        server.rt->Step(kFrame);
        std::vector<BenchPeer> bots;
        for (int i = 0; i < kBots; ++i) {
            bots.push_back(MakeBenchPeer("bot" + std::to_string(i + 1), false, kBots + 4));
            RuntimeScope scope(*bots.back().rt);
            bots.back().manager->port = server.manager->server().boundPort();
            bots.back().manager->StartClient();
        }
        std::vector<double> times, cpu;
        std::vector<FrameCost> costs;
        std::vector<int> pathCells;  // cells the frame's path searches expanded
        auto frame = [&](bool measured) {
            auto t0 = std::chrono::steady_clock::now();
            double c0 = ThreadMilliseconds();
            server.rt->Step(kFrame);
            double c1 = ThreadMilliseconds();
            auto t1 = std::chrono::steady_clock::now();
            if (measured) {
                times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                cpu.push_back(c1 - c0);
                costs.push_back(server.rt->frameCost());
                RuntimeScope scope(*server.rt);
                pathCells.push_back(VoxelWorld::instance() ? VoxelWorld::instance()->pathCellsThisFrame()
                                                           : 0);
            }
            for (BenchPeer& b : bots) b.rt->Step(kFrame);
        };
        // Every bot has its player on the server and has been sent it, so it can be placed.
        auto joined = [&] {
            for (BenchPeer& b : bots)
                if (!b.manager->client().ownPlayer()) return false;
            RuntimeScope scope(*server.rt);
            WorldState* world = WorldState::instance();
            return world && int(world->networkPlayers.size()) == kBots;
        };
        const auto start = std::chrono::steady_clock::now();
        auto late = [&](double limit) {
            return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit);
        };
        while (!joined() && !late(kJoinLimitSeconds)) frame(false);
        if (!joined()) {
            state.SkipWithError("not every bot joined in time");
            return;
        }
        // Each bot stands on its own place of the grid, on the ground there.
        for (int i = 0; i < kBots; ++i) {
            RuntimeScope scope(*bots[size_t(i)].rt);
            NetObject* own = bots[size_t(i)].manager->client().ownPlayer();
            VoxelWorld* voxels = VoxelWorld::instance();
            if (!own || !voxels) continue;
            Vec3 at = voxels->ToVoxel(GridPoint(i, kBotSide));
            at.y = voxels->GetTerrainHeight(at, true) + 1;
            own->object().GetComponent<NetworkPlayer>()->fpController->MoveTo(voxels->ToScene(at));
        }
        {
            RuntimeScope scope(*server.rt);
            VoxelWorld* voxels = VoxelWorld::instance();
            NetworkManager* manager = NetworkManager::Instance();
            const int side = int(std::ceil(std::sqrt(double(creatures))));
            for (int i = 0; i < creatures; ++i) {
                Vec3 at = voxels->ToVoxel(GridPoint(i, side));
                at.y = voxels->GetTerrainHeight(at);
                SceneObject* o =
                    server.rt->templates().Spawn(kinds[size_t(i) % kinds.size()], voxels->ToScene(at));
                if (o) manager->Spawn(o);
            }
        }
        Random shots(7);
        auto shoot = [&](int f) {
            if (f % kShotEveryFrames != 0) return;
            RuntimeScope scope(*server.rt);
            WorldState* world = WorldState::instance();
            NetworkPlayer* p = world->networkPlayers[size_t(shots.Between(0, kBots - 1))].get();
            if (p) world->NotifyShoot(p->transform().position(), p);
        };
        for (int f = 0; f < kWarmupFrames && !late(kRunLimitSeconds); ++f) {
            shoot(f);
            frame(false);
        }
        const uint64_t sentBefore = server.transport()->bytesSent();
        const uint64_t packetsBefore = server.manager->server().bytesSent();
        const uint64_t datagramsBefore = server.transport()->datagramsSent();
        // Message bytes queued to every bot, by kind, before compression: what the traffic is.
        auto byKind = [&] {
            Connection::MessageBytes sum{};
            for (auto& [id, conn] : server.manager->server().connections())
                for (size_t k = 0; k < sum.size(); ++k) sum[k] += conn->bytesByMessage()[k];
            return sum;
        };
        const Connection::MessageBytes kindsBefore = byKind();
        int framesRun = 0;
        for (; framesRun < kMeasuredFrames && !late(kRunLimitSeconds); ++framesRun) {
            shoot(framesRun);
            frame(true);
        }
        const double seconds = framesRun * double(kFrame);
        const double perBot =
            seconds > 0 ? double(server.transport()->bytesSent() - sentBefore) / seconds / kBots : 0;
        // Creatures within the full-rate view distance of each bot, and how many are ticking.
        double inView = 0;
        int ready = 0, alive = 0;
        {
            RuntimeScope scope(*server.rt);
            const float view = NetSettings{}.viewDistance;
            std::vector<NetworkMob*> mobs = server.rt->scene().FindComponents<NetworkMob>(true);
            for (NetworkMob* m : mobs) {
                ready += m->isReady;
                alive += m->isAlive();
            }
            for (const Ref<NetworkPlayer>& p : WorldState::instance()->networkPlayers)
                for (NetworkMob* m : mobs)
                    if (p && glm::distance(p->transform().position(), m->transform().position()) <= view)
                        inView += 1;
            inView /= kBots;
        }
        const double kbit = perBot * 8 / 1000;
        // What the transport adds to our packets: its headers, acknowledgements and pings.
        const uint64_t framing = (server.transport()->bytesSent() - sentBefore) -
                                 (server.manager->server().bytesSent() - packetsBefore);
        state.counters["kbit_per_s_per_bot_transport"] =
            seconds > 0 ? double(framing) / seconds / kBots * 8 / 1000 : 0;
        state.counters["datagrams_per_s_per_bot"] =
            seconds > 0 ? double(server.transport()->datagramsSent() - datagramsBefore) / seconds / kBots : 0;
        const Connection::MessageBytes kinds = byKind();
        const std::pair<const char*, int> kindNames[] = {{"state", wire::kState},
                                                         {"call", wire::kCall},
                                                         {"stream", wire::kStream},
                                                         {"transform_round", wire::kTransformRound},
                                                         {"game", kFirstUserMessageId}};
        for (auto& [name, id] : kindNames)
            state.counters[std::string("kbit_per_s_per_bot_") + name] =
                seconds > 0 ? double(kinds[size_t(id)] - kindsBefore[size_t(id)]) / seconds / kBots * 8 / 1000
                            : 0;
        state.counters["creatures_alive"] = alive;
        state.counters["creatures_ticking"] = ready;
        state.counters["creatures_in_view_per_bot"] = inView;
        state.counters["server_frame_p50_ms"] = Percentile(times, 0.5);
        state.counters["server_frame_p99_ms"] = Percentile(times, 0.99);
        state.counters["server_frame_cpu_p50_ms"] = Percentile(cpu, 0.5);
        state.counters["server_frame_cpu_p99_ms"] = Percentile(cpu, 0.99);
        ReportFramePhases(costs, state);
        // The frames whose searches spent the whole budget, and what their scheduled calls cost.
        {
            RuntimeScope scope(*server.rt);
            const int budget = VoxelWorld::instance() ? VoxelWorld::instance()->pathCellsPerFrame : 0;
            double cells = 0, delayed = 0;
            int spent = 0;
            for (size_t i = 0; i < pathCells.size(); ++i) {
                cells += pathCells[i];
                if (budget > 0 && pathCells[i] >= budget) delayed += costs[i].delayed, ++spent;
            }
            state.counters["path_cells_per_frame"] = pathCells.empty() ? 0 : cells / double(pathCells.size());
            state.counters["path_budget_frames"] = spent;
            state.counters["path_budget_frames_delayed_ms"] = spent ? delayed / spent : 0;
        }
        state.counters["bytes_per_s_per_bot"] = perBot;
        state.counters["kbit_per_s_per_bot"] = kbit;
        state.counters["kbit_per_s_per_bot_per_20_in_view"] = inView > 0 ? kbit * 20 / inView : 0;
        for (BenchPeer& b : bots) {
            RuntimeScope scope(*b.rt);
            b.manager->StopClient();
            b.rt->Step(kFrame);
        }
        server.rt->Step(kFrame);
    }
}
// 0: the bots' own traffic alone; 40: about twenty creatures in view of each bot; 500: the load.
BENCHMARK(BM_DedicatedServerWithCreaturesAnd100StandingBots)
    ->Arg(0)
    ->Arg(40)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace gh
