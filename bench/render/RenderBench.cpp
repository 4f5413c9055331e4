// Speed of the graphical client: meshing one island chunk on one core, and whole frames of the
// island drawn through a real window (run under xvfb-run for Mesa's software renderer).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/BenchContent.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/ChunkMeshes.h"
#include "platform/render/ClientRenderer.h"
#include "platform/render/Window.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {
namespace {

struct Island {
    Runtime rt;
    RuntimeScope scope{rt};
    VoxelWorld* world = nullptr;
    Camera* camera = nullptr;
    explicit Island(bool drawn)
        : rt([drawn] {
              RuntimeOptions o;
              o.logToTerminal = false;
              o.headless = !drawn;
              return o;
          }()) {
        SceneObject& w = rt.scene().CreateObject("World");
        world = &w.AddComponent<VoxelWorld>();
        world->SetContent(BenchContent());
        world->initialAreaChunks = 3;
        SceneObject& c = rt.scene().CreateObject("Main Camera");
        c.SetTag("MainCamera");
        camera = &c.AddComponent<Camera>();
    }
};

// Chunks the island's surface runs through: ground, water, plants and air together.
void BM_MeshIslandChunk(benchmark::State& state) {
    Island island(false);
    island.rt.Step(1.0f / 60);
    std::vector<Chunk*> chunks;
    island.world->GetChunks(chunks);
    std::vector<std::unique_ptr<ChunkBlock>> blocks;
    for (Chunk* c : chunks) {
        int filled = 0;
        for (const Voxel& v : c->AllVoxels()) filled += v.empty() ? 0 : 1;
        if (filled < Chunk::kVolume / 8 || filled > Chunk::kVolume * 7 / 8) continue;
        blocks.push_back(std::make_unique<ChunkBlock>());
        ChunkMeshes::Gather(*island.world, *c, *blocks.back());
    }
    if (blocks.empty()) {
        state.SkipWithError("no surface chunk");
        return;
    }
    ChunkMesher mesher(ChunkMesher::LooksOf(island.world->content()));
    ChunkMesh mesh;
    size_t i = 0, quads = 0;
    for (auto _ : state) {
        mesher.Build(*blocks[i++ % blocks.size()], mesh);
        quads += (mesh.solid.indices.size() + mesh.translucent.indices.size()) / 6;
        benchmark::DoNotOptimize(mesh.solid.vertices.data());
    }
    state.counters["surface_chunks"] = double(blocks.size());
    state.counters["quads_per_chunk"] = double(quads) / double(state.iterations());
}
BENCHMARK(BM_MeshIslandChunk)->Unit(benchmark::kMicrosecond);

// One whole frame at 1280×720: the island within the drawn distance from its beach, sky, fog.
void BM_IslandFrame(benchmark::State& state) {
    if (!Window::DisplayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Island island(true);
    ClientRendererOptions options;
    options.viewDistance = int(state.range(0));
    std::string error;
    std::unique_ptr<ClientRenderer> renderer = ClientRenderer::Open(island.rt, options, error);
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    island.rt.Step(1.0f / 60);
    // From the beach towards the centre, as a player arriving sees it.
    Transform& t = island.camera->object().transform();
    const float beachX = 48;
    t.SetPosition(Vec3(beachX, island.world->GetTerrainHeight(Vec3(beachX, 0, 0), true) + 6, 0));
    t.LookAt(Vec3(0, t.position().y - 4, 0));
    for (int i = 0; i < 2000 && !renderer->settled(); ++i) island.rt.Step(1.0f / 60);
    for (auto _ : state) island.rt.Step(1.0f / 60);
    state.counters["chunks_drawn"] = renderer->chunksDrawn();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IslandFrame)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gh
