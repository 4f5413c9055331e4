/*
 * Turns the player's input into movement each frame: OnFrame settles the flight toggle, then the
 * heading and pitch, then the water state, and hands the wished direction to Move. The crosshair
 * ray comes last, so it starts from the eye's place after the move. verticalSpeed_ and grounded_
 * carry over between frames, so a jump relies on the contact found by an earlier Move. Without a
 * voxel world, OnFrame does nothing.
 */
#include "platform/voxel/FirstPersonController.h"

#include <algorithm>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/FlightSwitch.h"

namespace gh {

void FirstPersonController::OnBegin() {
    controller_ = object().FindInParents<CharacterController>();
    if (!controller_) controller_ = object().FindInChildren<CharacterController>(true);
    // Copied once here, so a later change of stepHeight does not reach the character controller.
    if (controller_) controller_->stepHeight = stepHeight;
    if (!cameraTransform) {
        if (Transform* c = transform().Find("Camera"))
            cameraTransform = c;
        else if (SceneObject* main = runtime().scene().FindByTag("MainCamera"))
            cameraTransform = &main->transform();
    }
    // Starting from the body's own heading keeps the first OnFrame from snapping it to yaw 0.
    yaw_ = math::ToEuler(Body().rotation()).y;
    lastRotation_ = Body().rotation();
}

Transform& FirstPersonController::Body() const {
    return controller_ ? controller_->transform() : transform();
}

Vec3 FirstPersonController::EyePosition() const {
    if (cameraTransform) return cameraTransform->position();
    return Body().position() + Vec3(0, eyeHeight, 0);
}

void FirstPersonController::PlayCancelSound() {
    if (VoxelWorld* w = VoxelWorld::instance(); w && !cancelSound.empty())
        w->PlaySound(cancelSound, w->ToVoxel(Body().position()));
}

void FirstPersonController::MoveTo(const Vec3& scenePosition) {
    Body().SetPosition(scenePosition);
    // Drops the speed of a fall in progress, so it does not go on at the new place.
    verticalSpeed_ = 0;
}

void FirstPersonController::OnFrame() {
    VoxelWorld* world = VoxelWorld::instance();
    if (!world) return;
    InputController& in = world->input();
    const float dt = runtime().clock().frameTime();

    // Both sources share one condition, so a press and a request in the same frame toggle flight
    // once. With enableFlying off, a raised request stays raised.
    if (enableFlying && ((flyButtonToggles && in.ButtonDown(InputButton::Fly)) || FlightSwitch::flymode)) {
        FlightSwitch::flymode = false;
        flying = !flying;
        verticalSpeed_ = 0;
        world->ShowMessage(flying ? kFlyOnMessage : kFlyOffMessage, 4);
    }

    // Look: the body turns about +y, the camera pitches. A turn given by someone else (a new
    // start position facing the island) becomes the heading.
    Transform& body = Body();
    if (math::Angle(body.rotation(), lastRotation_) > 0.01f) yaw_ = math::ToEuler(body.rotation()).y;
    yaw_ += in.GetLookX();
    // The limit stops the view short of straight up or down: a pitch of 85 with a look of -10
    // gives 95, held at 89.
    pitch_ = std::clamp(pitch_ - in.GetLookY(), -89.0f, 89.0f);
    body.SetRotation(math::Euler(0, yaw_, 0));
    lastRotation_ = body.rotation();
    // A camera that is not under the body, as the main camera may be, keeps its own rotation.
    if (cameraTransform && cameraTransform->IsChildOf(body))
        cameraTransform->SetLocalRotation(math::Euler(pitch_, 0, 0));

    const Vec3 feet = world->ToVoxel(body.position());
    // Sampled above the feet and again at the eye, so the body can swim while the eye is still out
    // of the water. Both use the position before this frame's move.
    swimming_ = world->IsWater(feet + Vec3(0, 0.9f, 0));
    underWater_ = world->IsWater(world->ToVoxel(EyePosition()));

    const float v = in.GetVertical(), h = in.GetHorizontal();
    // Needs forward input, so walking backwards or purely sideways stays at walkSpeed.
    running_ = in.runHeld() && v > 0 && !swimming_;
    const Vec3 forward = body.rotation() * math::Forward, right = body.rotation() * math::Right;
    Vec3 wish = Vec3(forward.x, 0, forward.z) * v + Vec3(right.x, 0, right.z) * h;
    // Only longer vectors are shortened: W with D gives a length of about 1.41, cut to 1, while a
    // half-pushed stick keeps 0.5 and walks at half speed.
    if (glm::length(wish) > 1) wish = glm::normalize(wish);

    if (controller_ && !controller_->isLive()) {
        // Held in place (waiting for the ground to load): no fall builds up meanwhile.
        verticalSpeed_ = 0;
        // Also means no jump on the first live frame, until Move has found ground again.
        grounded_ = false;
    } else {
        Move(in, wish, dt);
    }

    const Vec3 eye = EyePosition();
    const Vec3 look = cameraTransform ? cameraTransform->forward() : body.forward();
    aimsAtVoxel_ = world->CastRay(world->ToVoxel(eye), look, aimHit_, crosshairDistance, 0,
                                  RayColliders::None, kAllLayers, false);
}

// Flying wins over swimming, and swimming over walking. `wish` is horizontal with a length of at
// most 1, so each mode's speed is its top horizontal speed.
void FirstPersonController::Move(const InputController& in, const Vec3& wish, float dt) {
    Vec3 velocity;
    if (flying) {
        float up = (in.ButtonHeld(InputButton::Jump) ? 1.0f : 0.0f) - (in.downHeld() ? 1.0f : 0.0f);
        velocity = wish * flySpeed + Vec3(0, up * flySpeed, 0);
        verticalSpeed_ = 0;
    } else if (swimming_) {
        // Water holds the body up; Jump swims up.
        if (in.ButtonHeld(InputButton::Jump))
            verticalSpeed_ = swimSpeed;
        else
            verticalSpeed_ = std::max(verticalSpeed_ - gravity * 0.25f * dt, -2.0f);
        // Sinking is capped at 2: a body falling into water at -15 drops to -2 on its first frame
        // there.
        velocity = wish * swimSpeed + Vec3(0, verticalSpeed_, 0);
    } else {
        if (grounded_ && in.ButtonDown(InputButton::Jump))
            verticalSpeed_ = jumpSpeed;
        else
            verticalSpeed_ -= gravity * dt;
        velocity = wish * (running_ ? runSpeed : walkSpeed) + Vec3(0, verticalSpeed_, 0);
    }

    if (controller_) {
        MoveContacts flags = controller_->Move(velocity * dt);
        grounded_ = (flags & TouchedBelow) != 0;
        if (grounded_ && verticalSpeed_ < 0) verticalSpeed_ = -1;  // keeps it pressed to the ground
        // Without this a jump under a ceiling would hang there until gravity used up the speed, up
        // to 0.4 seconds at 8 against 20.
        if ((flags & TouchedAbove) != 0 && verticalSpeed_ > 0) verticalSpeed_ = 0;
    } else {
        Transform& body = Body();
        body.SetPosition(body.position() + velocity * dt);
        grounded_ = false;
    }
}

}  // namespace gh
