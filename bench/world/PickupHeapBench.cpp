// What a dead player's inventory costs a dedicated server while it lies on the ground: the frame
// time with no pickups and with one pickup of every catalogue item around a point of the island
// (a whole start-up stock falling at death), once they have settled and become collectable.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/support/BenchContent.h"
#include "combat/Pickups.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/EnetTransport.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60;

std::unique_ptr<Runtime> MakeServer() {
    RuntimeOptions o;
    o.name = "server";
    o.logToTerminal = false;
    auto rt = std::make_unique<Runtime>(o);
    GameSceneOptions scene;
    scene.withMenu = false;
    scene.animals = false;
    scene.creatureSpawners = false;
    scene.initialAreaChunks = 2;
    CustomNetworkManager* manager = GameScene::Build(*rt, scene).manager;
    RuntimeScope scope(*rt);
    manager->settings.transport.bindAddress = "127.0.0.1";
    manager->port = 0;
    manager->SetTransportFactory([] { return std::make_unique<EnetTransport>(); });
    manager->StartServer();
    return rt;
}

void BM_ServerFrameWithADeathHeap(benchmark::State& state) {
    if (!UseBenchContent(state)) return;
    auto server = MakeServer();
    for (int i = 0; i < 60; ++i) server->Step(kFrame);
    int lying = 0;
    if (state.range(0)) {
        RuntimeScope scope(*server);
        VoxelWorld* w = VoxelWorld::instance();
        // The island's middle lies in the area generated at start, so the heap lands on ground.
        const Vec3 centre = w->ToScene(Vec3(0.5f, w->GetTerrainHeight(Vec3(0.5f, 0, 0.5f)) + 1, 0.5f));
        const auto& catalogue = w->itemCatalogue();
        const int n = int(catalogue.size());
        for (int i = 0; i < n; ++i) {
            const Vec3 offset = math::RotationAbout(float(i * (360 / n)), math::Up) * Vec3(0, 0, 2);
            lying +=
                Pickups::Drop(catalogue[size_t(i)], centre + offset, math::Identity(), 999999) != nullptr;
        }
    }
    for (int i = 0; i < 180; ++i) server->Step(kFrame);  // fallen, asleep and collectable
    for (auto _ : state) server->Step(kFrame);
    state.counters["pickups"] = lying;
}
BENCHMARK(BM_ServerFrameWithADeathHeap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gh
