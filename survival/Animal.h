#pragma once
// A local character that lives only on this process: a capsule moved every frame with gravity,
// its distance to the player, and the probes and walking shared by every kind. Each kind
// decides how it moves and what a hit does.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "survival/AnimalContent.h"

namespace gh {

class Animator;
class CharacterController;
class VoxelWorld;
struct VoxelHit;

class Animal : public Component {
public:
    bool sesCal = true;
    Ref<CharacterController> movementMotor;
    ObjectHandle oyuncu;  // the player
    Ref<Animator> anim;
    ObjectHandle rayPoint;  // setting: origin of the probes
    float mesafe = 0;
    float _can = 10;
    VoxelWorld* env = nullptr;
    bool _isJump = false;
    Vec3 moveDirection{0, 0, 0};
    float jumpSpeed = 8;
    float gravity = 40;
    bool _oldu = false;
    bool isAlive = true;
    float speed = 0;
    float removeAfterDeathSeconds = 3;  // setting: how long a dead one lies before it goes
    AnimalMovement movement;            // setting

    virtual void Death() = 0;
    virtual void TakeDamage() = 0;

    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;
    void OnAfterFrame() override;

protected:
    virtual void Move() = 0;
    // The animator and speed of a walking frame.
    virtual void ShowWalk(bool beSave) = 0;

    // Freezes beyond the freeze distance on the ground (true), wakes up closer.
    bool FreezeWhenFar();
    // Gravity and the frame's motion.
    void Fall();
    void Walk(bool beSave);
    void Turn(float degrees);
    void SetAnimation(bool eating, bool walking, bool running, bool dead);
    bool grounded() const;

private:
    bool ProbeHits(const Vec3& direction, float distance, VoxelHit& hit) const;
};

}  // namespace gh
