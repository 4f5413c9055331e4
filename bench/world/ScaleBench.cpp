// A dedicated server with 100 bots over ENet on 127.0.0.1, all in this one process, the bots
// walking their own small circles spread over a large island (each moves its own player, as a
// client does): the server's frame time (wall and processor, with the phases of its slowest
// frames), memory and chunks, the bytes it sends each bot, by message kind, and how long the
// surroundings of a bot that joins last take to become walkable on the server.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/BenchContent.h"
#include "bench/support/BenchPeers.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/Connection.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformRounds.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh {
namespace {

constexpr int kBots = 100;
constexpr int kGridSide = 10;     // bots stand on a 10 × 10 grid, the benchmark's argument apart
constexpr float kWalkRadius = 6;  // each walks a circle around its place
constexpr double kWarmUp = 10;    // simulated seconds before measuring
constexpr double kMeasured = 20;
constexpr int kWorkers = 2;  // generation and walkable data off the frame, as a server has them

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Vec3 Place(int bot, float spacing) {
    return Vec3((float(bot % kGridSide) - (kGridSide - 1) / 2.0f) * spacing, 0,
                (float(bot / kGridSide) - (kGridSide - 1) / 2.0f) * spacing);
}

// Heap per loaded chunk on the server, where the chunk can tell.
template <class C>
double ChunkBytes(const C& c) {
    if constexpr (requires { c.HeapBytes(); })
        return double(sizeof(C) + c.HeapBytes());
    else
        return double(sizeof(C));
}

// Whether the server has a player walking round the place, and every chunk within its anchor's
// reach of that player has its walkable data.
bool SurroundingsWalkable(VoxelWorld& w, const Vec3& place) {
    const NetworkPlayer* near = nullptr;
    for (const Ref<NetworkPlayer>& p : WorldState::instance()->networkPlayers) {
        const Vec3 d = p ? p->object().transform().position() - place : Vec3(1e9f);
        if (glm::length(Vec3(d.x, 0, d.z)) <= kWalkRadius + 2) near = p.get();
    }
    if (!near) return false;
    const IVec3 centre = VoxelWorld::ChunkCoord(w.ToVoxel(near->object().transform().position()));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -2; dz <= 2; ++dz)
            for (int dx = -2; dx <= 2; ++dx) {
                const Chunk* c = w.GetChunkAt(centre + IVec3(dx, dy, dz));
                if (!c || !c->navReady) return false;
            }
    return true;
}

// Message bytes the server queued to all its connections, by message id.
Connection::MessageBytes SentByMessage(ServerSide& server) {
    Connection::MessageBytes sum{};
    for (auto& [id, conn] : server.connections())
        for (size_t k = 0; k < sum.size(); ++k) sum[k] += conn->bytesByMessage()[k];
    return sum;
}

// Bytes a client's connection took in, where the connection counts them.
template <class C>
double PayloadReceived(const C* c) {
    if constexpr (requires { c->bytesReceived(); })
        return c ? double(c->bytesReceived()) : 0;
    else
        return 0;
}

void BM_DedicatedServer100WalkingBots(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    const float spacing = float(state.range(0));
    for (auto _ : state) {
        BenchPeer server = MakeBenchPeer("server", true, kBots + 8, true);
        {
            RuntimeScope scope(*server.rt);
            WorldState::isDedicatedServer = true;
            WorldState::instance()->islandRadiusParam = 250;  // a large island
            VoxelWorld::instance()->generationWorkers = kWorkers;
            server.manager->StartServer();
        }
        server.rt->Step(1.0f / 60);
        const uint16_t port = server.manager->server().boundPort();
        std::vector<BenchPeer> bots;
        for (int i = 0; i < kBots; ++i) {
            bots.push_back(MakeBenchPeer("bot" + std::to_string(i), false, kBots + 8));
            bots.back().manager->port = port;
        }
        // All but the last join at once; the last joins when the measuring starts.
        auto join = [&](BenchPeer& bot) {
            RuntimeScope scope(*bot.rt);
            bot.manager->StartClient();
        };
        for (int i = 0; i < kBots - 1; ++i) join(bots[size_t(i)]);
        const int late = kBots - 1;
        const Vec3 lateSpot = Place(late, spacing) + Vec3(0, 40, 0);
        double lateJoinedAt = -1, lateWalkableAfter = -1;
        const float dt = 1.0f / 60;
        double t = 0;
        std::vector<double> frames, cpu;
        std::vector<FrameCost> costs;
        uint64_t sentAtStart = 0, datagramsAtStart = 0;
        Connection::MessageBytes kindsAtStart{};
        TransformRounds::Counts roundsAtStart;
        std::vector<double> received(kBots, 0);
        // What each bot's own transport took in, headers and resends included.
        std::vector<double> takenIn(kBots, 0);
        const auto wallStart = std::chrono::steady_clock::now();
        // Bounded in simulated frames and in wall time.
        for (int f = 0; t < kWarmUp + kMeasured && f < int((kWarmUp + kMeasured) * 60) + 1; ++f) {
            if (std::chrono::steady_clock::now() - wallStart > std::chrono::minutes(20)) break;
            t += dt;
            auto a = std::chrono::steady_clock::now();
            server.rt->Step(dt);
            auto b = std::chrono::steady_clock::now();
            if (t > kWarmUp) {
                frames.push_back(std::chrono::duration<double, std::milli>(b - a).count());
                costs.push_back(server.rt->frameCost());
                cpu.push_back(costs.back().total());
            }
            if (t > kWarmUp && lateJoinedAt < 0) {
                lateJoinedAt = t;
                join(bots[size_t(late)]);
            }
            if (lateJoinedAt >= 0 && lateWalkableAfter < 0) {
                RuntimeScope scope(*server.rt);
                if (SurroundingsWalkable(*VoxelWorld::instance(), lateSpot))
                    lateWalkableAfter = t - lateJoinedAt;
            }
            if (t > kWarmUp && sentAtStart == 0) {
                datagramsAtStart = server.transport()->datagramsSent();
                sentAtStart = server.transport()->bytesSent();
                kindsAtStart = SentByMessage(server.manager->server());
                roundsAtStart = server.manager->server().transformRounds().counts();
                for (BenchPeer& bot : bots) {
                    const size_t i = size_t(&bot - bots.data());
                    received[i] = PayloadReceived(bot.manager->client().connection());
                    takenIn[i] = bot.transport() ? double(bot.transport()->bytesReceived()) : 0;
                }
            }
            for (int i = 0; i < kBots; ++i) {
                BenchPeer& bot = bots[size_t(i)];
                {
                    RuntimeScope scope(*bot.rt);
                    if (NetObject* own = bot.manager->client().ownPlayer()) {
                        const float angle = float(t) * 0.5f + float(i);
                        Vec3 p = Place(i, spacing) + Vec3(std::cos(angle), 0, std::sin(angle)) * kWalkRadius;
                        p.y = 40;
                        own->object().transform().SetPosition(p);
                        // Facing its way round, as a walking player does.
                        own->object().transform().SetRotation(math::Euler(0, -angle * 57.3f, 0));
                    }
                }
                bot.rt->Step(dt);
            }
        }
        const uint64_t sent = server.transport()->bytesSent() - sentAtStart;
        const Connection::MessageBytes kinds = SentByMessage(server.manager->server());
        // What the bots took in above the transport (no resends, no transport headers).
        double payload = 0;
        for (BenchPeer& bot : bots)
            payload +=
                PayloadReceived(bot.manager->client().connection()) - received[size_t(&bot - bots.data())];
        int players = 0;
        {
            RuntimeScope scope(*server.rt);
            players = int(WorldState::instance()->networkPlayers.size());
        }
        double chunkBytes = 0;
        size_t chunks = 0;
        {
            RuntimeScope scope(*server.rt);
            VoxelWorld* w = VoxelWorld::instance();
            std::vector<Chunk*> all;
            w->GetChunks(all);
            for (Chunk* c : all) chunkBytes += ChunkBytes(*c);
            chunks = all.size();
        }
        double inView = 0;
        for (int i = 0; i < kBots; ++i)
            for (int j = 0; j < kBots; ++j)
                if (i != j && glm::length(Place(i, spacing) - Place(j, spacing)) <= 96 - 2 * kWalkRadius)
                    inView += 1;
        state.counters["others_in_view_avg"] = inView / kBots;
        state.counters["players"] = players;
        state.counters["frame_p50_ms"] = Percentile(frames, 0.5);
        state.counters["frame_p99_ms"] = Percentile(frames, 0.99);
        // Processor time: what a frame cost, without the time other processes had the core.
        state.counters["frame_cpu_p50_ms"] = Percentile(cpu, 0.5);
        state.counters["frame_cpu_p99_ms"] = Percentile(cpu, 0.99);
        // What the slowest frames (the 1 % at or above the p99) spend in each phase, on average.
        {
            const double p99 = Percentile(cpu, 0.99);
            FrameCost slow;
            int n = 0;
            for (const FrameCost& c : costs)
                if (c.total() >= p99) {
                    slow.receive += c.receive, slow.update += c.update, slow.delayed += c.delayed;
                    slow.physics += c.physics, slow.afterFrame += c.afterFrame, slow.send += c.send;
                    slow.rest += c.rest, ++n;
                }
            const std::pair<const char*, double> phases[] = {
                {"receive", slow.receive}, {"update", slow.update},         {"delayed", slow.delayed},
                {"physics", slow.physics}, {"afterframe", slow.afterFrame}, {"send", slow.send}};
            for (auto& [name, ms] : phases)
                state.counters[std::string("slow_") + name + "_ms"] = n ? ms / n : 0;
        }
        // Simulated seconds from the last bot's join until its surroundings are walkable; −1: never.
        state.counters["late_join_walkable_s"] = lateWalkableAfter;
        state.counters["rss_MB_all_peers"] = ResidentMegabytes();
        state.counters["server_chunks"] = double(chunks);
        state.counters["chunk_heap_bytes_avg"] = chunks ? chunkBytes / double(chunks) : 0;
        state.counters["down_bytes_per_s_per_bot"] = double(sent) / kMeasured / double(kBots);
        // The same without the late joiner, whose join (every player's spawn, its chunks) is a
        // one-off: what a bot that stays takes in a second.
        double steady = 0;
        for (int i = 0; i < kBots; ++i)
            if (i != late && bots[size_t(i)].transport())
                steady += double(bots[size_t(i)].transport()->bytesReceived()) - takenIn[size_t(i)];
        state.counters["down_bytes_per_s_per_staying_bot"] = steady / kMeasured / double(kBots - 1);
        state.counters["down_payload_per_s_per_bot"] = payload / kMeasured / double(kBots);
        // Each datagram carries the transport's own header; pings and acknowledgements come alone.
        state.counters["down_datagrams_per_s_per_bot"] =
            double(server.transport()->datagramsSent() - datagramsAtStart) / kMeasured / double(kBots);
        // Each bot's connection carries the other 99 walking bots.
        state.counters["kbit_per_s_per_moving_player_seen"] =
            payload / kMeasured / double(kBots) * 8 / 1000 / (kBots - 1);
        // Before compression, by kind: what the traffic is made of.
        const std::pair<const char*, int> kindNames[] = {
            {"spawn", wire::kSpawn},      {"destroy", wire::kDestroy},
            {"state", wire::kState},      {"call", wire::kCall},
            {"stream", wire::kStream},    {"transform_round", wire::kTransformRound},
            {"game", kFirstUserMessageId}};
        for (auto& [name, id] : kindNames)
            state.counters[std::string("down_") + name + "_per_s_per_bot"] =
                double(kinds[size_t(id)] - kindsAtStart[size_t(id)]) / kMeasured / double(kBots);
        // The numbered rounds' entries, near and far from the object: how many, their bytes, and
        // how many went as differences.
        const TransformRounds::Counts& rounds = server.manager->server().transformRounds().counts();
        for (int k = 0; k < 2; ++k) {
            const std::string where = k == 0 ? "near" : "far";
            const double entries = double(rounds.entries[k] - roundsAtStart.entries[k]);
            state.counters["round_" + where + "_entries_per_s_per_bot"] = entries / kMeasured / double(kBots);
            state.counters["round_" + where + "_bytes_per_entry"] =
                entries ? double(rounds.bytes[k] - roundsAtStart.bytes[k]) / entries : 0;
            state.counters["round_" + where + "_difference_share"] =
                entries ? double(rounds.differences[k] - roundsAtStart.differences[k]) / entries : 0;
        }
        state.counters["rounds_per_s_per_bot"] =
            double(rounds.rounds - roundsAtStart.rounds) / kMeasured / double(kBots);
        for (BenchPeer& bot : bots) {
            RuntimeScope scope(*bot.rt);
            bot.manager->StopClient();
            bot.rt->Step(dt);
        }
        server.rt->Step(dt);
    }
}
// 40 units apart: about ten others stay within the view distance; 80: about three.
BENCHMARK(BM_DedicatedServer100WalkingBots)->Arg(40)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace gh
