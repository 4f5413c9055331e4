#pragma once
// The local player's movement: walking, running, jumping and gravity through the character
// controller, swimming and the under-water state, flying (toggled by the Fly button or by the
// shared FlightSwitch::flymode request), mouse or touch look, and the crosshair ray each frame.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

class CharacterController;
class Transform;

class FirstPersonController : public Component {
public:
    static constexpr const char* kFlyOnMessage = "Flying on";
    static constexpr const char* kFlyOffMessage = "Flying off";

    float walkSpeed = 5;
    float runSpeed = 9;
    float jumpSpeed = 8;
    float gravity = 20;
    float flySpeed = 10;
    float swimSpeed = 3;
    float stepHeight = 1.1f;  // given to the character controller: one voxel is a step
    float eyeHeight = 1.6f;   // when there is no camera
    float crosshairDistance = 8;
    bool enableFlying = true;  // the fly handling: the Fly button and FlightSwitch::flymode
    // Off where a fly-mode component turns the Fly button into requests itself, so one press
    // toggles flight once.
    bool flyButtonToggles = true;
    bool flying = false;
    std::string cancelSound = "cancel";
    Transform* cameraTransform = nullptr;  // default: a child named "Camera", else the main camera

    bool onGround() const { return grounded_; }
    bool isRunning() const { return running_; }
    bool isSwimming() const { return swimming_; }
    bool isUnderWater() const { return underWater_; }
    // The crosshair: the voxel under it this frame (voxel positions).
    bool aimsAtVoxel() const { return aimsAtVoxel_; }
    const VoxelHit& aimHit() const { return aimHit_; }
    void PlayCancelSound();
    // Puts the character at a scene position.
    void MoveTo(const Vec3& scenePosition);

    void OnBegin() override;
    void OnFrame() override;

private:
    Vec3 EyePosition() const;
    void Move(const InputController& in, const Vec3& wish, float dt);
    Transform& Body() const;

    CharacterController* controller_ = nullptr;
    float verticalSpeed_ = 0;
    float yaw_ = 0, pitch_ = 0;
    Quat lastRotation_{1, 0, 0, 0};  // what this controller last gave the body
    bool grounded_ = false, running_ = false, swimming_ = false, underWater_ = false;
    bool aimsAtVoxel_ = false;
    VoxelHit aimHit_;
};

}  // namespace gh
