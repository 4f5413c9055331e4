#pragma once
// The fly reward animation's holder; the fly flag is cleared by the advert manager.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class Animator;

class FlyAnimationControl : public Component {
public:
    Ref<Animator> anim;
};

}  // namespace gh
