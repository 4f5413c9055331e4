/*
 * Sets "Boost" back to false on activation, if an animator is bound.
 */
#include "rewards/BoostAnimationControl.h"

#include "platform/engine/Animator.h"

namespace gh {

void BoostAnimationControl::OnActivate() {
    if (Animator* a = anim.get()) a->SetBool("Boost", false);
}

}  // namespace gh
