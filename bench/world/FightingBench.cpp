// A minute of a dedicated server with 50 scripted players in pairs that fly to each other, fight
// with swords, dig at their feet and build in the pit, over ENet on 127.0.0.1 with every runtime
// in this process: the server's frame time (p50, p99), the changed chunks it broadcasts a second
// and the bytes it sends per player per second of game time.
#include <benchmark/benchmark.h>

#include "bench/support/BenchContent.h"
#include "bench/support/BotCrowd.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"

namespace gh {
namespace {

constexpr int kPlayers = 50;
constexpr int kRounds = 6;
constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 3600;  // a minute of game time
constexpr double kJoinLimitSeconds = 120;

// Players are named by the order they register in; each bot seeks the other one of its pair.
std::string FighterScript(int i) {
    const std::string partner = "Player" + std::to_string((i ^ 1) + 1);
    std::string s = "wait 1\nselect Sword_Straight\nfly\ngoto " + partner + " 15\nfly\nwait 1\n";
    for (int round = 0; round < kRounds; ++round)
        s += "lookat " + partner + "\nattack 5\nlook " + std::to_string((i * 53 + round * 90) % 360) +
             " -65\nattack 3\nselect Stone\nbuild\nwait 0.4\nbuild\nwait 0.4\nselect Sword_Straight\n";
    return s;
}

void BM_DedicatedServerWith50FightingAndBuildingPlayers(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    for (auto _ : state) {
        BotCrowd crowd(kPlayers);
        crowd.AddBots(FighterScript);
        if (!crowd.error().empty()) {
            state.SkipWithError(crowd.error().c_str());
            return;
        }
        if (!crowd.JoinAll(kJoinLimitSeconds)) {
            state.SkipWithError("not every player joined in time");
            return;
        }
        int chunksBroadcast = 0;
        {
            // Every changed chunk of the server goes out to every client once.
            RuntimeScope scope(crowd.server());
            VoxelWorld::instance()->OnChunkChanged.Subscribe([&](Chunk*) { ++chunksBroadcast; });
        }
        for (int f = 0; f < kWarmupFrames; ++f) crowd.Frame(false);
        chunksBroadcast = 0;
        uint64_t sentBefore = crowd.serverBytesSent();
        for (int f = 0; f < kMeasuredFrames; ++f) crowd.Frame(true);
        double seconds = kMeasuredFrames * double(BotCrowd::kFrame);
        state.counters["server_frame_p50_ms"] = Percentile(crowd.wallMs, 0.5);
        state.counters["server_frame_p99_ms"] = Percentile(crowd.wallMs, 0.99);
        state.counters["server_frame_cpu_p50_ms"] = Percentile(crowd.cpuMs, 0.5);
        state.counters["server_frame_cpu_p99_ms"] = Percentile(crowd.cpuMs, 0.99);
        state.counters["chunks_broadcast_per_s"] = double(chunksBroadcast) / seconds;
        state.counters["bytes_per_s_per_player"] =
            double(crowd.serverBytesSent() - sentBefore) / seconds / kPlayers;
        RuntimeScope scope(crowd.server());
        WorldState* world = WorldState::instance();
        int score = 0;
        if (world)
            for (const Ref<NetworkPlayer>& p : world->networkPlayers)
                if (p) score += std::max(0, p->score.get());
        state.counters["score_earned"] = score;
    }
}
BENCHMARK(BM_DedicatedServerWith50FightingAndBuildingPlayers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
