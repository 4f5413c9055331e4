/*
 * Reads the owner's buttons, axes and camera and leaves the results on the NetworkPlayer.
 * ManageInput stores the axes and the sprint factor that ShowSpeed multiplies, so ShowSpeed shows
 * the current input only when it runs afterwards. TurnSpine writes the sync transform on the
 * owner, and FollowSpine reads it on the other copies.
 */
#include "player/PlayerInput.h"

#include "combat/AnimationKeyword.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/AnimatorSync.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/InputController.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "survival/FlyControl.h"

namespace gh {

namespace {
constexpr float kWalkFactor = 0.5f;
constexpr float kRunFactor = 1;
}  // namespace

void PlayerInput::CheckSwimming() {
    NetworkPlayer& p = player_;
    const FirstPersonController* fp = p.fpController.get();
    if (!fp) return;
    const bool swimming = fp->isSwimming() || fp->isUnderWater();
    // Acts only when the state changes; without this the hand would be emptied on every call.
    if (swimming == p.isSwimming) return;
    p.isSwimming = swimming;
    if (Animator* a = p.thisAnimator.get(); a && a->HasParameter(AnimationKeyword::Swimming))
        a->SetBool(AnimationKeyword::Swimming, swimming);
    p.UnSelectItem();
}

void PlayerInput::TurnSpine() {
    NetworkPlayer& p = player_;
    SceneObject* spine = p.spine.get();
    SceneObject* camera = p.cam.get();
    if (!spine || !camera) return;
    Transform& t = spine->transform();
    // Starts afresh from the camera each time, so the weapon's adjustment added next does not pile
    // up from frame to frame.
    t.SetRotation(camera->transform().rotation());
    t.Rotate(p.spineAdjustment, Space::Self);
    if (SceneObject* sync = p.spineRotationSync.get(); sync && sync != spine)
        sync->transform().SetRotation(t.rotation());
}

void PlayerInput::FollowSpine() {
    NetworkPlayer& p = player_;
    SceneObject* spine = p.spine.get();
    SceneObject* sync = p.spineRotationSync.get();
    if (spine && sync && sync != spine) spine->transform().SetRotation(sync->transform().rotation());
}

void PlayerInput::PlaceCamera() {
    NetworkPlayer& p = player_;
    SceneObject* camera = p.cam.get();
    SceneObject* anchor = p.cameraAnchor.get();
    SceneObject* pivot = p.cameraRotationAnchor.get();
    // Turning about the mount itself leaves the camera on its mount, where a shake's offset
    // from it must survive.
    if (!camera || !anchor || !pivot || anchor == pivot) return;
    // The mount's offset from the pivot turns with the camera: an offset of (0, 0, 1) and a
    // quarter turn about the up axis put the camera one unit to the pivot's side.
    const Vec3 a = anchor->transform().position(), c = pivot->transform().position();
    camera->transform().SetPosition(c + camera->transform().rotation() * (a - c));
}

void PlayerInput::ManageInput(float dt) {
    NetworkPlayer& p = player_;
    VoxelWorld* env = p.env;
    if (!env) return;
    const InputController& in = env->input();
    if (!in.enabled) return;
    const Input& keys = p.runtime().input();
    if (keys.KeyPressed("Z")) p.UnSelectItem();
    p.inpVer = in.GetVertical();
    p.inpHor = in.GetHorizontal();
    // Not clamped: it ends a frame's worth beyond either end.
    const bool shift = keys.KeyHeld("LeftShift");
    // Changes by one per second, so going from walking to running takes about half a second.
    if (shift && p.sprint < kRunFactor)
        p.sprint += dt;
    else if (!shift && p.sprint > kWalkFactor)
        p.sprint -= dt;
    if (in.ButtonDown(InputButton::Jump))
        if (AnimatorSync* sync = p.thisNetAnimator.get()) sync->SetTrigger(AnimationKeyword::Jump);
    // A pointer over a screen element holds back attacks and building, but not jumping or flying.
    if (!in.pointerOverScreenElement()) {
        if (in.ButtonDown(InputButton::Button1) || in.ButtonDown(InputButton::Shoot))
            p.ExecutePrimaryAttack();
        if (in.ButtonDown(InputButton::Button2)) p.Build();
    }
    if (in.ButtonDown(InputButton::Fly))
        if (FlyControl* fly = p.object().GetComponent<FlyControl>()) fly->changeFLYState();
}

void PlayerInput::ShowSpeed() {
    NetworkPlayer& p = player_;
    // Full forward input gives about 0.5 walking and 1 running; backward input gives negative
    // values.
    if (Animator* a = p.thisAnimator.get(); a && a->HasParameter(AnimationKeyword::Speed))
        a->SetFloat(AnimationKeyword::Speed, p.inpVer * p.sprint);
}

}  // namespace gh
