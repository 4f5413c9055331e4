#include "survival/humanterrestrial.h"

namespace gh {

void humanterrestrial::Move() {
    if (FreezeWhenFar()) return;
    _isJump = false;
    Fall();
    if (mesafe <= kGrazeDistance) Walk(false);
}

void humanterrestrial::ShowWalk(bool beSave) {
    SetAnimation(false, !beSave, beSave, false);
    speed = beSave ? kFleeSpeed : kWalkSpeed;
}

}  // namespace gh
