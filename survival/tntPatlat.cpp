/*
 * Adds up frame time and acts on rising thresholds: past the fuse each frame starts one blast
 * routine and one shake routine, later the blast effect shows, and at the end the server destroys
 * the charge. Shakes overlap, so a count shared by the charges of one runtime lets the first store
 * the camera's rest position and the last put it back.
 */
#include "survival/tntPatlat.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kShakeDelay = 0.1f;
constexpr float kShakeScale = 0.5f;

SceneObject* MainCamera(Runtime& rt) {
    return rt.scene().FindByTag("MainCamera");
}
}  // namespace

void tntPatlat::OnBegin() {
    env = VoxelWorld::instance();
    SetEffect(0, true);
}

void tntPatlat::SetEffect(size_t index, bool on) {
    if (index < patlama.size())
        if (SceneObject* effect = patlama[index].get()) effect->SetActive(on);
}

void tntPatlat::OnFrame() {
    sure += runtime().clock().frameTime();
    if (sure <= kFuseSeconds) return;
    StartRoutine(TNTPatlat(transform().position()));
    SetEffect(0, false);
    StartRoutine(Shake(kShakeSeconds));
    // The stages add up instead of replacing each other: at 3 s the blast and shake above still
    // start and the effect shows as well.
    if (sure <= kBlastEffectSeconds) return;
    SetEffect(1, true);
    if (sure <= kLifeSeconds || removing_) return;
    // The server removes the charge on every peer; a client waits for that.
    if (!isServer()) return;
    // Set before the request, so that a later frame of this charge cannot ask for removal twice.
    removing_ = true;
    if (NetworkManager* manager = NetworkManager::Instance())
        manager->Destroy(&object());
    else
        runtime().scene().Destroy(&object());
}

Routine tntPatlat::TNTPatlat(Vec3 position) {
    // Only the server's world is blasted; the clients receive the changed chunks.
    if (isServer() && env && !env->destroyed()) {
        Vec3 voxel = env->ToVoxel(position);
        env->DestroyVoxel(voxel);
        env->DamageVoxelsAround(voxel, kBlastDamage, kBlastRadius, true, true, false, false, true);
    }
    co_await NextFrame();
}

Routine tntPatlat::Shake(float duration) {
    // A dedicated server shows nothing.
    if (WorldState::isDedicatedServer) co_return;
    SceneObject* camera = MainCamera(runtime());
    if (!camera) co_return;
    ObjectHandle cameraHandle = camera;
    // 0.5 * 0.16 = 0.08, the largest random offset for the duration OnFrame passes.
    const float magnitude = kShakeScale * duration;
    // A later shake must not record the position, since the camera is already displaced by then.
    if (shaking_.get()++ == 0) cameraRest_ = camera->transform().localPosition();
    ++ownShakes_;
    co_await WaitSeconds(kShakeDelay);
    Random& random = runtime().random();
    for (float elapsed = 0; elapsed < duration; elapsed += runtime().clock().frameTime()) {
        SceneObject* cam = cameraHandle.get();
        if (!cam) break;
        const Vec3 rest = cameraRest_.get();
        cam->transform().SetLocalPosition(Vec3(random.FloatBetween(-1, 1) * magnitude,
                                               random.FloatBetween(-1, 1) * magnitude + rest.y, rest.z));
        co_await NextFrame();
    }
    // Lowered first, so OnRemove does not end this shake a second time.
    --ownShakes_;
    EndShake();
}

void tntPatlat::EndShake() {
    if (--shaking_.get() > 0) return;
    shaking_ = 0;
    if (SceneObject* camera = MainCamera(runtime())) camera->transform().SetLocalPosition(cameraRest_.get());
}

void tntPatlat::OnRemove() {
    // Removal ends the running shakes; the camera must not stay where they left it.
    for (; ownShakes_ > 0; --ownShakes_) EndShake();
}

}  // namespace gh
