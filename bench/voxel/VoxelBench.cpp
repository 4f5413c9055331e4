// Speed and size of the voxel world: chunk generation, raw contents, rays, paths, memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/BenchContent.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/ChunkCodec.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/PathSearch.h"
#include "platform/voxel/TerrainGenerator.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {
namespace {

struct BenchWorld {
    Runtime rt;
    RuntimeScope scope{rt};
    VoxelWorld* w;
    // Unstarted, it generates nothing until its first frame.
    explicit BenchWorld(int area = 0, bool started = true)
        : rt([] {
              RuntimeOptions o;
              o.logToTerminal = false;
              return o;
          }()) {
        SceneObject& o = rt.scene().CreateObject("World");
        w = &o.AddComponent<VoxelWorld>();
        w->SetContent(BenchContent());
        w->SetPivot(Vec3(1000.25f, 0, -517.5f));
        w->initialAreaChunks = area;
        w->unloadDistantChunks = false;
        if (started) rt.Step(1.0f / 60);
    }
};

// A new column of four chunks each time (ground, surface and the air above): noise, biomes,
// trees and plants included. Time per chunk.
void BM_GenerateChunk(benchmark::State& state) {
    BenchWorld b;
    int x = 0;
    for (auto _ : state) {
        ++x;
        for (int y = 0; y < 4; ++y)
            benchmark::DoNotOptimize(b.w->GetChunkOrCreateAt(IVec3(x % 13 - 6, y, x / 13 - 6)));
        if (b.w->chunkCount() > 4000) {
            state.PauseTiming();
            b.w->unloadDistantChunks = true;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_GenerateChunk)->Unit(benchmark::kMicrosecond)->Iterations(600);

Chunk* EditedSurfaceChunk(VoxelWorld& w) {
    Vec3 top(3, w.GetTerrainHeight(Vec3(3, 0, 3)), 3);
    Chunk* c = w.GetChunkOrCreate(top);
    w.PlaceVoxel(top, w.FindVoxelType("Brick"));
    w.PlaceVoxel(top + Vec3(1, 0, 0), w.FindVoxelType("RedWool"), 1, 2);
    w.PlaceVoxel(top + Vec3(0, 1, 0), w.FindVoxelType("Water"), 0.5f);
    return c;
}

// EncodeChunk of a chunk that did not change since it was last encoded: the shared bytes.
void BM_EncodeChunk(benchmark::State& state) {
    BenchWorld b(1);
    Chunk* c = EditedSurfaceChunk(*b.w);
    std::vector<uint8_t>& buffer = b.w->rawChunkBuffer();
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = b.w->EncodeChunk(c, buffer));
    state.counters["bytes"] = n;
}
BENCHMARK(BM_EncodeChunk)->Unit(benchmark::kMicrosecond);

// What one change of the chunk costs: the encoding itself, which callers then share.
void BM_EncodeChangedChunk(benchmark::State& state) {
    BenchWorld b(1);
    Chunk* c = EditedSurfaceChunk(*b.w);
    std::vector<uint8_t> buffer;
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = ChunkCodec::Encode(*c, buffer));
    state.counters["bytes"] = n;
}
BENCHMARK(BM_EncodeChangedChunk)->Unit(benchmark::kMicrosecond);

// Every surface chunk of the initial area in turn, as generated: time per chunk.
void BM_EncodeSurfaceChunks(benchmark::State& state) {
    BenchWorld b(2);
    std::vector<Chunk*> all, surface;
    b.w->GetChunks(all);
    for (Chunk* c : all) {
        int air = 0;
        for (const Voxel& v : c->AllVoxels()) air += v.empty() ? 1 : 0;
        if (air > 100 && air < Chunk::kVolume - 100) surface.push_back(c);
    }
    std::vector<uint8_t> buffer;
    size_t k = 0, bytes = 0;
    for (auto _ : state) {
        const int n = ChunkCodec::Encode(*surface[k], buffer);
        benchmark::DoNotOptimize(n);
        bytes += size_t(n);
        k = (k + 1) % surface.size();
    }
    state.counters["chunks"] = double(surface.size());
    state.counters["mean_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_EncodeSurfaceChunks)->Unit(benchmark::kMicrosecond);

void BM_DecodeChunk(benchmark::State& state) {
    BenchWorld b(1);
    Chunk* c = EditedSurfaceChunk(*b.w);
    std::vector<uint8_t> buffer;
    int n = b.w->EncodeChunk(c, buffer);
    Chunk* target = b.w->GetChunkOrCreateAt(c->coord + IVec3(0, 0, 5));
    for (auto _ : state) benchmark::DoNotOptimize(b.w->ApplyChunkBytes(target, buffer.data(), n, true));
    state.counters["bytes"] = n;
}
BENCHMARK(BM_DecodeChunk)->Unit(benchmark::kMicrosecond);

// Sizes of every surface chunk of the initial area (the ones players build on).
void BM_SurfaceChunkBytes(benchmark::State& state) {
    BenchWorld b(2);
    std::vector<Chunk*> chunks;
    b.w->GetChunks(chunks);
    std::vector<int> sizes;
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        sizes.clear();
        for (Chunk* c : chunks) {
            int air = 0;
            for (const Voxel& v : c->AllVoxels()) air += v.empty() ? 1 : 0;
            if (air > 100 && air < Chunk::kVolume - 100) sizes.push_back(b.w->EncodeChunk(c, buffer));
        }
    }
    std::sort(sizes.begin(), sizes.end());
    state.counters["chunks"] = double(sizes.size());
    state.counters["median_bytes"] = sizes[sizes.size() / 2];
    state.counters["p90_bytes"] = sizes[sizes.size() * 9 / 10];
    state.counters["max_bytes"] = sizes.back();
}
BENCHMARK(BM_SurfaceChunkBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

// 64 units through loaded chunks, above the ground, meeting nothing.
void BM_CastRay64(benchmark::State& state) {
    BenchWorld b(3);
    VoxelHit hit;
    bool found = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = b.w->CastRay(Vec3(-32, 60.5f, -20.3f), Vec3(1, -0.05f, 0.6f), hit,
                                                      64, 0, RayColliders::None, kAllLayers, false));
    state.counters["hit"] = found ? 1 : 0;
}
BENCHMARK(BM_CastRay64)->Unit(benchmark::kNanosecond);

// Cells the same search expands, done in one turn.
double ExpandedCells(VoxelWorld& w, const Vec3& from, const Vec3& to) {
    PathSearch search;
    w.pathCellsPerFrame = 1 << 20;
    w.runtime().Step(1.0f / 60);
    if (!w.BeginPath(search, from, to, 4000)) return 0;
    w.ContinuePath(search);
    return search.expanded();
}

// A 50-unit path over a floor with a wall to go around.
void BM_Path50(benchmark::State& state) {
    BenchWorld b;
    const VoxelType* stone = b.w->FindVoxelType("Stone");
    for (int z = 0; z < 24; ++z)
        for (int x = 0; x < 60; ++x) {
            b.w->PlaceVoxel(Vec3(x, 69, z), stone);
            if (x == 30 && z < 18)
                for (int y = 70; y < 73; ++y) b.w->PlaceVoxel(Vec3(x, y, z), stone);
        }
    b.rt.StepFor(1);
    std::vector<Vec3> path;
    for (auto _ : state) b.w->FindPath(Vec3(4.5f, 70, 4.5f), Vec3(54.5f, 70, 4.5f), path);
    state.counters["cells"] = double(path.size());
    state.counters["expanded"] = ExpandedCells(*b.w, Vec3(4.5f, 70, 4.5f), Vec3(54.5f, 70, 4.5f));
}
BENCHMARK(BM_Path50)->Unit(benchmark::kMicrosecond);

// A goal inside a closed box: the search gives up at the agent's node limit.
void BM_PathUnreachable(benchmark::State& state) {
    BenchWorld b;
    const VoxelType* stone = b.w->FindVoxelType("Stone");
    for (int z = 0; z < 60; ++z)
        for (int x = 0; x < 60; ++x) b.w->PlaceVoxel(Vec3(x, 69, z), stone);
    for (int a = 40; a <= 44; ++a)
        for (int y = 70; y < 73; ++y) {
            b.w->PlaceVoxel(Vec3(a, y, 40), stone);
            b.w->PlaceVoxel(Vec3(a, y, 44), stone);
            b.w->PlaceVoxel(Vec3(40, y, a), stone);
            b.w->PlaceVoxel(Vec3(44, y, a), stone);
        }
    b.rt.StepFor(1);
    std::vector<Vec3> path;
    for (auto _ : state) b.w->FindPath(Vec3(4.5f, 70, 4.5f), Vec3(42.5f, 70, 42.5f), path);
    state.counters["cells"] = double(path.size());
    state.counters["expanded"] = ExpandedCells(*b.w, Vec3(4.5f, 70, 4.5f), Vec3(42.5f, 70, 42.5f));
}
BENCHMARK(BM_PathUnreachable)->Unit(benchmark::kMicrosecond);

// The creature bench's island (the large one), its ground drawn around the middle, walkable
// data built.
struct IslandWorld : BenchWorld {
    IslandWorld() : BenchWorld(6, false) {
        TerrainGenerator& generator = w->terrainGenerator();
        for (size_t i = 0; i < generator.steps().size(); ++i)
            if (generator.steps()[i].operation == TerrainOperation::IslandShape) {
                TerrainStep step = generator.steps()[i];
                step.param = 100;
                step.param2 = 0.075f;
                generator.SetStep(i, step);
            }
        rt.Step(1.0f / 60);
        rt.StepFor(1);
        w->pathCellsPerFrame = 1 << 30;  // more than a run expands: searches end in one turn
    }
    // A point on the ground, `above` voxels over it.
    Vec3 Ground(float x, float z, float above = 0) const {
        return Vec3(x + 0.5f, w->GetTerrainHeight(Vec3(x + 0.5f, 0, z + 0.5f)) + above, z + 0.5f);
    }
};

// Creatures after players across the island: goals on the ground and, as often as a player
// stands on something, a few voxels over it.
std::vector<std::pair<Vec3, Vec3>> IslandChases(const IslandWorld& b) {
    std::vector<std::pair<Vec3, Vec3>> out;
    for (int i = 0; i < 24; ++i)
        out.push_back({b.Ground(float((i * 37) % 120 - 60), float((i * 53) % 120 - 60)),
                       b.Ground(float((i * 71 + 11) % 120 - 60), float((i * 29 + 5) % 120 - 60),
                                float(i % 3 == 2 ? 3 + i % 5 : 0))});
    return out;
}

// Cells the search expands to its end.
int Expand(VoxelWorld& w, PathSearch& search, const std::pair<Vec3, Vec3>& chase) {
    if (!w.BeginPath(search, chase.first, chase.second, 4000)) return 0;
    w.ContinuePath(search);
    return search.expanded();
}

// Every chase in turn: cells expanded per second over all of them.
void BM_PathCellsOnIsland(benchmark::State& state) {
    IslandWorld b;
    const std::vector<std::pair<Vec3, Vec3>> chases = IslandChases(b);
    PathSearch search;
    int64_t cells = 0;
    for (auto _ : state)
        for (const auto& chase : chases) cells += Expand(*b.w, search, chase);
    state.counters["cells_per_search"] = double(cells) / double(state.iterations() * chases.size());
    state.counters["cells_per_s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathCellsOnIsland)->Unit(benchmark::kMillisecond);

// The chase that expands the most cells: one whose goal is out of reach, run to its cut-off.
void BM_PathToCutOff(benchmark::State& state) {
    IslandWorld b;
    PathSearch search;
    std::pair<Vec3, Vec3> longest;
    int most = -1;
    for (const auto& chase : IslandChases(b))
        if (const int n = Expand(*b.w, search, chase); n > most) {
            most = n;
            longest = chase;
        }
    for (auto _ : state) benchmark::DoNotOptimize(Expand(*b.w, search, longest));
    state.counters["cells"] = most;
    state.counters["cells_per_s"] =
        benchmark::Counter(double(most) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathToCutOff)->Unit(benchmark::kMicrosecond);

// Heap bytes per loaded chunk, map and walkable data included.
void BM_MemoryPerChunk(benchmark::State& state) {
    BenchWorld b;
    size_t before = mallinfo2().uordblks;
    const int n = 1000;
    for (int i = 0; i < n; ++i) b.w->GetChunkOrCreateAt(IVec3(i % 40 + 100, 5, i / 40));
    size_t after = mallinfo2().uordblks;
    for (auto _ : state) benchmark::DoNotOptimize(b.w->chunkCount());
    state.counters["bytes_per_chunk"] = double(after - before) / n;
    state.counters["sizeof_chunk"] = double(sizeof(Chunk));
}
BENCHMARK(BM_MemoryPerChunk)->Iterations(1);

// Start-up of a server or client: an island area of 17 × 17 chunk columns generated before the
// world is ready, with the argument's number of generation workers (where the world has them).
template <class W>
void SetWorkers(W& w, int workers) {
    if constexpr (requires { w.generationWorkers; }) w.generationWorkers = workers;
}

void BM_IslandStartUp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Runtime>([] {
            RuntimeOptions o;
            o.logToTerminal = false;
            return o;
        }());
        RuntimeScope scope(*rt);
        VoxelWorld& w = rt->scene().CreateObject("World").AddComponent<VoxelWorld>();
        w.SetContent(BenchContent());
        w.initialAreaChunks = 8;
        w.unloadDistantChunks = false;
        SetWorkers(w, int(state.range(0)));
        state.ResumeTiming();
        rt->Step(1.0f / 60);
        state.PauseTiming();
        state.counters["chunks"] = double(w.chunkCount());
        rt.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IslandStartUp)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A server whose two workers are busy with the surroundings of 100 players who joined at once
// all over an island, and one more player walking into land no one has loaded: wall time until
// the chunk it stands in, and the 27 chunks around it, are there.
void BM_WalkerIntoNewLandWhileWorkersAreBusy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchWorld b;
        SetWorkers(*b.w, 2);
        b.rt.Step(1.0f / 60);
        auto anchorAt = [&](const Vec3& p) {
            auto& a = b.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
            a.chunkReach = IVec3(2, 1, 2);
            a.transform().SetPosition(b.w->ToScene(p));
        };
        for (int i = 0; i < 100; ++i) anchorAt(Vec3(float(i % 10 - 5) * 80, 40, float(i / 10 - 5) * 80));
        b.rt.Step(1.0f / 60);
        const Vec3 walker(470, 40, 470);
        anchorAt(walker);
        const IVec3 centre = VoxelWorld::ChunkCoord(walker);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        double own = -1, near = -1;
        auto ms = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        };
        // Bounded in frames and wall time.
        for (int f = 0; f < 200000 && near < 0 && ms() < 60000; ++f) {
            b.rt.Step(1.0f / 60);
            if (own < 0 && b.w->GetChunkAt(centre)) own = ms();
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dz = -1; dz <= 1 && all; ++dz)
                    for (int dx = -1; dx <= 1 && all; ++dx) all = b.w->GetChunkAt(centre + IVec3(dx, dy, dz));
            if (all) near = ms();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        state.counters["own_chunk_ms"] = own;
        state.counters["nearest_27_ms"] = near;
        state.counters["chunks_then"] = double(b.w->chunkCount());
    }
}
BENCHMARK(BM_WalkerIntoNewLandWhileWorkersAreBusy)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace gh
