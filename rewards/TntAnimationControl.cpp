/*
 * Resets the flag through the bound animator; an empty reference skips it.
 */
#include "rewards/TntAnimationControl.h"

#include "platform/engine/Animator.h"

namespace gh {

void TntAnimationControl::OnActivate() {
    if (Animator* a = anim.get()) a->SetBool("TNT", false);
}

}  // namespace gh
