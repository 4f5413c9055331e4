/*
 * Runs the life of a local animal: removal when it falls too low, movement while alive, and
 * sinking to the ground once dead. OnFrame hands a living animal to the kind's own Move, which can
 * build on FreezeWhenFar, Walk and Fall. These share moveDirection: Walk sets it, and Fall adds
 * gravity and passes it to the character controller. OnAfterFrame measures the distance that
 * FreezeWhenFar reads on the next frame.
 */
#include "survival/Animal.h"

#include <algorithm>

#include "platform/engine/Animator.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
constexpr float kObstacleProbe = 0.5f;
constexpr float kGroundProbe = 20;
constexpr float kWalkTurn = 0.1f;
constexpr float kObstacleTurn = 10;
constexpr float kDirtTurn = 45;

bool TurnsOnDirt(const VoxelType* type) {
    return type && (type->name == "VoxelForestDirt" || type->name == "VoxelGrasslandDirt");
}
}  // namespace

void Animal::OnCreate() {
    movementMotor = object().GetComponent<CharacterController>();
    env = VoxelWorld::instance();
    // The player this process shows; the voxel world keeps the chunks around it.
    if (env) oyuncu = env->followedObject;
}

void Animal::OnBegin() {
    transform().SetAngles(Vec3(0, float(runtime().random().Between(0, 359)), 0));
    anim = object().GetComponent<Animator>();
    jumpSpeed = movement.jumpSpeed;
}

void Animal::OnFrame() {
    if (transform().position().y < movement.fallHeight) {
        runtime().scene().Destroy(&object());
        return;
    }
    if (isAlive) {
        Move();
    } else if (_oldu) {
        // A dead one walks no more but still comes down to the ground.
        moveDirection = Vec3(0, std::min(moveDirection.y, 0.0f), 0);
        Fall();
    }
}

void Animal::OnAfterFrame() {
    // With no player the distance keeps its last value, which is 0 from the start.
    if (SceneObject* player = oyuncu.get())
        mesafe = glm::length(transform().position() - player->transform().position());
}

bool Animal::grounded() const {
    CharacterController* motor = movementMotor.get();
    return motor && motor->onGround();
}

bool Animal::FreezeWhenFar() {
    Animator* animator = anim.get();
    CharacterController* motor = movementMotor.get();
    // The ground check keeps an animal from being frozen in mid-air.
    if (mesafe > movement.freezeDistance && grounded()) {
        if (animator) animator->SetEnabled(false);
        if (motor) motor->SetEnabled(false);
        return true;
    }
    // The disabled animator is what marks the animal as frozen, so waking up happens once and not
    // on every near frame.
    if (animator && !animator->enabled()) {
        animator->SetEnabled(true);
        if (motor) motor->SetEnabled(true);
    }
    return false;
}

void Animal::Fall() {
    const float dt = runtime().clock().frameTime();
    // With the default gravity of 40 the pull is 120 units per second squared, so a 0.02 s frame
    // adds 2.4 to the downward speed.
    moveDirection.y -= 3 * gravity * dt;
    if (CharacterController* motor = movementMotor.get()) motor->Move(moveDirection * dt);
}

void Animal::Turn(float degrees) {
    // Only the heading is kept; pitch and roll return to 0, which also removes a tilt taken over
    // from the player's rotation in Walk.
    transform().SetAngles(Vec3(0, transform().angles().y + degrees, 0));
}

void Animal::SetAnimation(bool eating, bool walking, bool running, bool dead) {
    Animator* animator = anim.get();
    if (!animator) return;
    animator->SetBool("isEating", eating);
    animator->SetBool("isWalking", walking);
    animator->SetBool("isRunning", running);
    animator->SetBool("isDead", dead);
}

bool Animal::ProbeHits(const Vec3& direction, float distance, VoxelHit& hit) const {
    SceneObject* origin = rayPoint.get();
    // Without a world or a ray point the probe counts as a miss, which Walk treats as a clear
    // path.
    if (!env || !origin) return false;
    return env->CastRay(env->ToVoxel(origin->transform().position()), direction, hit, distance);
}

// Sets direction and heading but moves nothing; the motion happens when Fall is called. In the air
// it returns at once and the earlier moveDirection carries on.
void Animal::Walk(bool beSave) {
    if (!grounded()) return;
    ShowWalk(beSave);
    // Applied on each grounded frame whatever its length, so a walk bends gently: 60 frames turn
    // it by 6 degrees.
    Turn(kWalkTurn);
    moveDirection = transform().forward() * speed;
    VoxelHit hit;
    if (ProbeHits(transform().forward(), kObstacleProbe, hit)) {
        const VoxelType* type = hit.isVoxel() ? env->TypeOf(env->GetVoxel(hit.voxelCenter, true)) : nullptr;
        if (type && type->solid) {
            _isJump = true;
            // moveDirection was taken before this turn, so the new heading takes effect on the
            // next grounded frame. Facing a wall, the animal keeps turning about 10 degrees a
            // frame until the probe is clear.
            Turn(kObstacleTurn);
        }
    } else {
        _isJump = false;
        if (SceneObject* player = oyuncu.get(); beSave && player) {
            // Runs the way the player looks, which is away from the player.
            sesCal = true;
            // The factor grows with frame time: a 0.02 s frame covers 4 percent of the remaining
            // angle, so the animal swings round gradually.
            transform().SetRotation(math::Slerp(transform().rotation(), player->transform().rotation(),
                                                2 * runtime().clock().frameTime()));
        }
    }
    VoxelHit ground;
    if (ProbeHits(Vec3(0, -1, 0), kGroundProbe, ground) && TurnsOnDirt(ground.type)) Turn(kDirtTurn);
}

}  // namespace gh
