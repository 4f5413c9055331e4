#pragma once
// Clears the reward animation's "TNT" flag whenever its object becomes active.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class Animator;

class TntAnimationControl : public Component {
public:
    Ref<Animator> anim;

    void OnActivate() override;
};

}  // namespace gh
