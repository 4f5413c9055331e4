// A dedicated server with 100 scripted players walking, over ENet on 127.0.0.1, the players'
// runtimes in this same process: the server's frame time (p50, p99) and the bytes it sends per
// player per second of game time.
#include <benchmark/benchmark.h>

#include "bench/support/BenchContent.h"
#include "bench/support/BotCrowd.h"

namespace gh {
namespace {

constexpr int kPlayers = 100;
constexpr int kWarmupFrames = 180;
constexpr int kMeasuredFrames = 600;
constexpr double kJoinLimitSeconds = 120;

void BM_DedicatedServerWith100WalkingPlayers(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    for (auto _ : state) {
        BotCrowd crowd(kPlayers);
        // Each walks its own way, turning now and then.
        crowd.AddBots([](int i) {
            return "look " + std::to_string((i * 37) % 360) + " 0\nwalk 1 0 4\nlook " +
                   std::to_string((i * 37 + 150) % 360) + " 0\nwalk 1 0.3 60\n";
        });
        if (!crowd.error().empty()) {
            state.SkipWithError(crowd.error().c_str());
            return;
        }
        if (!crowd.JoinAll(kJoinLimitSeconds)) {
            state.SkipWithError("not every player joined in time");
            return;
        }
        for (int f = 0; f < kWarmupFrames; ++f) crowd.Frame(false);
        uint64_t sentBefore = crowd.serverBytesSent();
        for (int f = 0; f < kMeasuredFrames; ++f) crowd.Frame(true);
        double seconds = kMeasuredFrames * double(BotCrowd::kFrame);
        double perPlayer = double(crowd.serverBytesSent() - sentBefore) / seconds / kPlayers;
        state.counters["server_frame_p50_ms"] = Percentile(crowd.wallMs, 0.5);
        state.counters["server_frame_p99_ms"] = Percentile(crowd.wallMs, 0.99);
        state.counters["server_frame_cpu_p50_ms"] = Percentile(crowd.cpuMs, 0.5);
        state.counters["server_frame_cpu_p99_ms"] = Percentile(crowd.cpuMs, 0.99);
        state.counters["bytes_per_s_per_player"] = perPlayer;
        // Each player's connection carries the other 99 walking players.
        state.counters["kbit_per_s_per_moving_player_seen"] = perPlayer * 8 / 1000 / (kPlayers - 1);
    }
}
BENCHMARK(BM_DedicatedServerWith100WalkingPlayers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
