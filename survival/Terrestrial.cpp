/*
 * Chooses a land animal's action from its distance to the player and handles its hits and death.
 * Move applies jump and fall before grazing or walking; TakeDamage only requests a jump, which
 * Move carries out once grounded.
 */
#include "survival/Terrestrial.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

void Terrestrial::Move() {
    if (FreezeWhenFar()) return;
    if (_isJump && grounded()) {
        _isJump = false;
        moveDirection.y = jumpSpeed;
    }
    Fall();
    if (mesafe > movement.grazeDistance)
        Nibble();
    else
        Walk(mesafe <= movement.fleeDistance);
}

void Terrestrial::Nibble() {
    SetAnimation(true, false, false, false);
    moveDirection = Vec3(0);
}

void Terrestrial::ShowWalk(bool beSave) {
    SetAnimation(false, true, false, false);
    speed = beSave ? movement.fleeSpeed : movement.walkSpeed;
}

void Terrestrial::TakeDamage() {
    if (_oldu) return;
    if (_can <= 1) {
        _isJump = false;
        SetAnimation(false, false, false, true);
        moveDirection = Vec3(0);
        Death();
        return;
    }
    // From 10 health, the first seven hits leave 9 to 3 and cause a jump, the next two only lift
    // it, and the tenth kills.
    _can -= 1;
    if (!grounded()) return;
    if (_can > 2) _isJump = true;
    transform().SetPosition(transform().position() + Vec3(0, movement.hitLift, 0));
}

void Terrestrial::Death() {
    // A dead animal lies where it fell instead of walking on in its death pose.
    _oldu = true;
    isAlive = false;
    runtime().scene().Destroy(&object(), removeAfterDeathSeconds);
}

}  // namespace gh
