// Physics of a crowded server: creatures walking each frame with hit zones on their models,
// standing players with movement capsules, and pickups asleep on the ground with their
// collecting volumes, over a square as wide as the creature bench's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/engine/BoxCollider.h"
#include "platform/engine/CapsuleCollider.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The crowd's square is centred on the origin, so it runs from -100 to 100 on both axes.
constexpr float kSquare = 200;
constexpr int kCreatures = 500;
constexpr int kPlayers = 100;
constexpr int kPickups = 300;
// Layer numbers must stay below 32: Populate loops over layers 0 to 31, and the sweep shifts a bit
// by the player layer to build its mask.
constexpr int kPlayersLayer = 8;
constexpr int kCreaturesLayer = 9;
constexpr int kPickupsLayer = 10;
constexpr int kTriggerLayer = 11;

RuntimeOptions Quiet() {
    RuntimeOptions o;
    o.logToTerminal = false;
    return o;
}

// Puts item i at the centre of its cell in the smallest square grid that holds n; n must be at
// least 1. For n = 100 the grid is 10 by 10 with cells 20 wide, so item 0 lands at -90, -90 and
// item 11 at -70, -70. For n = 500 it is 23 by 23, and the last cells stay empty.
Vec3 Spread(int i, int n) {
    const int side = int(std::ceil(std::sqrt(double(n))));
    const float step = kSquare / float(side);
    return {(float(i % side) + 0.5f) * step - kSquare / 2, 0, (float(i / side) + 0.5f) * step - kSquare / 2};
}

// The layer is set on each zone object itself, so a zone can be found by a mask for its owner's
// layer. The head sphere spans 1.35 to 1.85 above the model's origin.
void AddZones(SceneObject& model, int layer) {
    Scene& scene = model.scene();
    SceneObject& head = scene.CreateObject("Head", &model);
    head.SetLayer(layer);
    SphereCollider& h = head.AddComponent<SphereCollider>();
    h.radius = 0.25f;
    h.center = Vec3(0, 1.6f, 0);
    SceneObject& chest = scene.CreateObject("Chest", &model);
    chest.SetLayer(layer);
    CapsuleCollider& c = chest.AddComponent<CapsuleCollider>();
    c.radius = 0.3f;
    c.height = 1.2f;
    c.center = Vec3(0, 0.9f, 0);
}

// Creatures are kept as pointers into the runtime's scene, valid only while their objects live,
// because they are moved each frame. Players stand still, so a copy of their position is enough.
struct Crowd {
    std::vector<Transform*> creatures;
    std::vector<Vec3> players;
};

Crowd Populate(Runtime& rt) {
    Scene& scene = rt.scene();
    Crowd crowd;
    // As the game has them: pickups' volumes meet players only, pickups never meet each other.
    for (int layer = 0; layer < 32; ++layer)
        if (layer != kPlayersLayer) rt.physics().IgnoreLayerPair(kTriggerLayer, layer);
    // A pickup's solid sphere passes through players; only its volume, on the trigger layer, can
    // meet them.
    rt.physics().IgnoreLayerPair(kPlayersLayer, kPickupsLayer);
    rt.physics().IgnoreLayerPair(kPickupsLayer, kPickupsLayer);
    SceneObject& ground = scene.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    // Twice as wide as the crowd's square, so nobody near the edge is without ground.
    ground.AddComponent<BoxCollider>().size = {kSquare * 2, 1, kSquare * 2};
    for (int i = 0; i < kCreatures; ++i) {
        SceneObject& o = scene.CreateObject("Creature");
        o.SetLayer(kCreaturesLayer);
        o.transform().SetPosition(Spread(i, kCreatures));
        // Kinematic, because the benchmark sets the position itself; gravity and contacts must not
        // move the creature as well.
        o.AddComponent<PhysicsBody>().kinematic = true;
        AddZones(scene.CreateObject("Model", &o), kCreaturesLayer);
        scene.CreateObject("RayPoint", &o).transform().SetLocalPosition({0, 0.5f, 0.4f});
        crowd.creatures.push_back(&o.transform());
    }
    for (int i = 0; i < kPlayers; ++i) {
        SceneObject& o = scene.CreateObject("Player");
        o.SetLayer(kPlayersLayer);
        const Vec3 at = Spread(i, kPlayers) + Vec3(1.5f, 0, 1.5f);
        o.transform().SetPosition(at);
        CharacterController& capsule = o.AddComponent<CharacterController>();
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        capsule.center = Vec3(0, 0.9f, 0);
        AddZones(scene.CreateObject("Model", &o), kPlayersLayer);
        // Bare child objects with no colliders; they only make the player's object tree larger.
        for (const char* name : {"SpineRotation", "Controller", "CameraAnchor", "NameLabel"})
            scene.CreateObject(name, &o);
        crowd.players.push_back(at);
    }
    for (int i = 0; i < kPickups; ++i) {
        SceneObject& o = scene.CreateObject("Pickup");
        o.SetLayer(kPickupsLayer);
        // The height equals the sphere's radius of 0.2, so a pickup starts just touching the
        // ground and has little settling to do.
        o.transform().SetPosition(Spread(i, kPickups) + Vec3(-2, 0.2f, 3));
        o.AddComponent<PhysicsBody>();
        o.AddComponent<SphereCollider>().radius = 0.2f;
        SceneObject& trigger = scene.CreateObject("Trigger", &o);
        trigger.SetLayer(kTriggerLayer);
        SphereCollider& volume = trigger.AddComponent<SphereCollider>();
        volume.radius = 1;
        // Marked as a volume so that it reports overlaps instead of pushing bodies away; its
        // radius is five times that of the solid sphere.
        volume.isVolume = true;
    }
    // The pickups land and fall asleep.
    for (int i = 0; i < 120; ++i) rt.physics().Step(kFrame);
    return crowd;
}

// Every creature takes a step and turns a little, a few of them look for a player through a
// sphere swept at it, then physics steps.
void BM_PhysicsFrame500WalkingCreaturesAmong100Players(benchmark::State& state) {
    Runtime rt(Quiet());
    RuntimeScope scope(rt);
    Crowd crowd = Populate(rt);
    float angle = 0;
    int frame = 0;
    for (auto _ : state) {
        angle += 0.01f;
        for (size_t i = 0; i < crowd.creatures.size(); ++i) {
            Transform& t = *crowd.creatures[i];
            // Offsetting by the index makes the creatures face different ways. Each moves 2/60 of
            // a unit and turns 0.01 radians a frame, so it walks a circle of radius about 3.3 and
            // stays near its cell however many iterations run.
            const float a = angle + float(i);
            const Vec3 heading(std::cos(a), 0, std::sin(a));
            t.SetPosition(t.position() + heading * (2 * kFrame));
            t.SetRotation(math::FacingRotation(heading));
        }
        // Five of the 500 creatures look each frame, and each gets its turn once in 100 frames.
        // Frame 0 takes creatures 0, 100, 200, 300 and 400; with 100 players the remainder is 0
        // for all five, so they aim at the same player.
        for (size_t i = size_t(frame++ % 100); i < crowd.creatures.size(); i += 100) {
            const Vec3 eye = crowd.creatures[i]->position() + Vec3(0, 1.6f, 0);
            const Vec3 aim = crowd.players[i % crowd.players.size()] + Vec3(0, 1, 0);
            benchmark::DoNotOptimize(
                rt.physics().CastSphereAll(eye, 0.3f, aim - eye, 20, 4, 1 << kPlayersLayer));
        }
        // Only physics is stepped, not the whole runtime. The moves and sweeps above are inside
        // the timed loop and count too.
        rt.physics().Step(kFrame);
    }
    // A plain count shown beside the time, not a cost per creature.
    state.counters["creatures"] = kCreatures;
}
BENCHMARK(BM_PhysicsFrame500WalkingCreaturesAmong100Players)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gh
