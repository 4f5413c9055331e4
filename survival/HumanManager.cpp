/*
 * Spawns animals around the followed player and turns taps into damage. OnFrame moves this object
 * onto the player, so spawn offsets count from the player's position, and runs _sure down to the
 * next SpawnAnimal. That routine casts a ray down, checks the ground it met and places a random
 * template there. Taps are read in the same frame step and end in the animal's TakeDamage.
 */
#include "survival/HumanManager.h"

#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Input.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/Animal.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kBloodSeconds = 1;
constexpr float kSpawnPause = 1;
constexpr int kGuestFirst = 11111, kGuestEnd = 99999;  // the end is never drawn
}  // namespace

void HumanManager::OnBegin() {
    env = VoxelWorld::instance();
    _sure = settings.firstSpawnSeconds;
    if (env) initializedSubscription_ = env->OnInitialized.Subscribe([this] { OnInitialized(); });
}

void HumanManager::OnRemove() {
    // The stored pointer is compared with the current world before it is used, so a world that has
    // been replaced or removed is not touched.
    if (env && VoxelWorld::instance() == env) env->OnInitialized.Unsubscribe(initializedSubscription_);
}

void HumanManager::OnFrame() {
    if (!_isStart || WorldState::isDedicatedServer || !env) return;
    // They gather around the player this process shows; before it exists there is nobody.
    SceneObject* player = env->followedObject.get();
    if (!player) return;
    transform().SetPosition(player->transform().position());
    _sure -= runtime().clock().frameTime();
    if (_sure < 0) {
        // Reset before the routine starts, because SpawnAnimal may shorten the wait to
        // retrySeconds. At the cap the next count also waits a full spawnSeconds.
        _sure = settings.spawnSeconds;
        if (int(runtime().scene().FindAllByTag(kTag).size()) < settings.cap) StartRoutine(SpawnAnimal());
    }
    if (runtime().input().KeyPressed(kTapButton)) TapAttack();
}

Routine HumanManager::SpawnAnimal() {
    Random& random = runtime().random();
    const int a = random.Between(-settings.spawnReach, settings.spawnReach - 1);
    const int b = random.Between(-settings.spawnReach, settings.spawnReach - 1);
    // With the default numbers the ray starts 50 above the player and is 100 long, so it finds
    // ground down to 50 below.
    const Vec3 from = transform().position() + Vec3(a, settings.rayHeight, b);
    VoxelHit hit;
    // A ray that meets nothing keeps the full wait; only ground of the wrong kind gets the short
    // retry.
    if (!env->CastRay(env->ToVoxel(from), Vec3(0, -1, 0), hit, settings.rayLength)) co_return;
    if (!hit.isVoxel() || !hit.type || !spawnGround.count(hit.type->name)) {
        _sure = settings.retrySeconds;
        co_return;
    }
    if (animals.empty()) co_return;
    const Template* chosen = animals[size_t(random.Between(0, int(animals.size()) - 1))];
    SceneObject* spawned = chosen ? runtime().templates().Spawn(*chosen, env->ToScene(hit.point)) : nullptr;
    if (!spawned) co_return;
    if (AudioSource* voice = spawned->GetComponent<AudioSource>())
        voice->volume = float(runtime().settings().GetInt("sound", 1));
    // Only templates built with a label have this child; the others skip the naming.
    if (SceneObject* label = spawned->Find(kLabelName))
        if (Text* text = label->GetComponent<Text>())
            text->text = "GUEST " + std::to_string(random.Between(kGuestFirst, kGuestEnd - 1));
    co_await WaitSeconds(kSpawnPause);
}

void HumanManager::TapAttack() {
    Input& input = runtime().input();
    if (!input.touches().empty()) {
        TapAt(input.touches().front().position);
        return;
    }
    // A desktop has no touches: the click lands where the pointer is, or on the crosshair while
    // the pointer is held for looking.
    TapAt(input.pointerFree() ? input.pointer() : screenSize * 0.5f);
}

void HumanManager::TapAt(const Vec2& screenPoint) {
    Camera* camera = Camera::Primary();
    if (!camera) return;
    const Vec3 origin = camera->object().transform().position();
    RayHit hit;
    if (!runtime().physics().CastRay(origin, camera->DirectionThroughScreenPoint(screenPoint, screenSize),
                                     settings.tapRayLength, hit))
        return;
    // The ray is longer than the reach: by default a hit at 15.5 is found but ignored.
    if (!hit.collider || hit.distance > settings.tapReach) return;
    SceneObject& target = hit.collider->object();
    if (target.tag() != kTag) return;
    Animal* animal = target.GetComponent<Animal>();
    if (!animal) return;
    // The blood is a separate object with its own lifetime, so it does not depend on the animal
    // surviving the hit.
    if (SceneObject* blood = runtime().templates().Spawn(kBloodTemplate, hit.point))
        runtime().scene().Destroy(blood, kBloodSeconds);
    animal->TakeDamage();
}

}  // namespace gh
