/*
 * Far away it freezes before anything else; nearer, it falls first and walks only within the
 * grazing distance.
 */
#include "survival/humanterrestrial.h"

namespace gh {

void humanterrestrial::Move() {
    if (FreezeWhenFar()) return;
    _isJump = false;
    Fall();
    if (mesafe <= movement.grazeDistance) Walk(false);
}

void humanterrestrial::ShowWalk(bool beSave) {
    SetAnimation(false, !beSave, beSave, false);
    speed = beSave ? movement.fleeSpeed : movement.walkSpeed;
}

}  // namespace gh
