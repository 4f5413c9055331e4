// A top-players table of 100 players as it changes after a hit: the bytes of its change on the
// wire whole and as a difference, and the time to write the difference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/TextDifference.h"

namespace gh {
namespace {

struct Line {
    std::string name;
    int score;
    bool alive;
};

std::string Table(std::vector<Line> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.score > b.score; });
    std::string out = "<color=green>Top Players</color>\n";
    for (const Line& l : lines) {
        if (!l.alive) out += "<color=red>";
        out += l.name + ": " + std::to_string(l.score);
        if (!l.alive) out += "</color>";
        out += "\n";
    }
    return out;
}

// range(0): how many places the hit player climbs.
void BM_TopPlayersTableChange(benchmark::State& state) {
    std::vector<Line> lines;
    for (int i = 0; i < 100; ++i) lines.push_back({"Bot" + std::to_string(i + 1), 2000 - 20 * i, i % 7 != 0});
    const std::string before = Table(lines);
    const int climb = int(state.range(0));
    lines[size_t(50)].score = lines[size_t(50 - climb)].score + 10;
    const std::string after = Table(lines);
    NetWriter w;
    for (auto _ : state) {
        w.Clear();
        TextDifference::Write(w, before, after);
        benchmark::DoNotOptimize(w.data().data());
    }
    NetWriter whole;
    whole.Write(after);
    state.counters["bytes_whole"] = double(whole.size());
    state.counters["bytes_difference"] = double(w.size());
}
BENCHMARK(BM_TopPlayersTableChange)->Arg(0)->Arg(1)->Arg(10);

}  // namespace
}  // namespace gh
