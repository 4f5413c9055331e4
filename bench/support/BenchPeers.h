#pragma once
// A dedicated server and bots as runtimes of this one process, over ENet on 127.0.0.1, and the
// frame figures the world benchmarks report.
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/net/EnetTransport.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh {

struct BenchPeer {
    std::unique_ptr<Runtime> rt;
    CustomNetworkManager* manager = nullptr;
    // Where the manager's factory leaves its transport: on the heap, since the peer moves.
    std::shared_ptr<EnetTransport*> transportSlot = std::make_shared<EnetTransport*>(nullptr);
    EnetTransport* transport() const { return *transportSlot; }
};

// A dedicated server, or a bot that needs only the ground it stands on. No creature spawners:
// a benchmark puts its creatures where it wants them.
inline BenchPeer MakeBenchPeer(const std::string& name, bool server, int connections,
                               bool timePhases = false) {
    RuntimeOptions o;
    o.name = name;
    o.logToTerminal = false;
    o.timePhases = timePhases;
    BenchPeer p;
    p.rt = std::make_unique<Runtime>(o);
    GameSceneOptions scene;
    scene.withMenu = false;
    scene.animals = false;  // the load is the server's
    scene.initialAreaChunks = 1;
    scene.creatureSpawners = false;
    p.manager = GameScene::Build(*p.rt, scene).manager;
    RuntimeScope scope(*p.rt);
    if (server) {
        WorldState::isDedicatedServer = true;
    } else {
        VoxelWorld::instance()->viewChunks = 1;
        VoxelWorld::instance()->unloadChunks = 3;
    }
    p.manager->settings.transport.bindAddress = "127.0.0.1";
    p.manager->settings.transport.maxConnections = connections;
    p.manager->settings.transport.maxConnectionsPerAddress = connections;
    p.manager->maxConnections = connections;
    p.manager->serverAddress = "127.0.0.1";
    p.manager->port = 0;
    p.manager->SetTransportFactory([slot = p.transportSlot] {
        auto t = std::make_unique<EnetTransport>();
        *slot = t.get();
        return t;
    });
    return p;
}

// This thread's processor time: what a frame cost, without the time others had the processor.
inline double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// What the slowest frames (the 1 % at or above the p99 of processor time) spend in each phase,
// on average, as counters "slow_<phase>_ms".
inline void ReportSlowFramePhases(const std::vector<FrameCost>& costs, benchmark::State& state) {
    std::vector<double> totals;
    for (const FrameCost& c : costs) totals.push_back(c.total());
    const double p99 = Percentile(totals, 0.99);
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
        {"physics", slow.physics}, {"afterframe", slow.afterFrame}, {"send", slow.send},
        {"rest", slow.rest}};
    for (auto& [name, ms] : phases) state.counters[std::string("slow_") + name + "_ms"] = n ? ms / n : 0;
}

}  // namespace gh
