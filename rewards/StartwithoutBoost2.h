#pragma once
// A boost panel's start button that waits before it can be used.
#include "rewards/WaitingStartButton.h"

namespace gh {

class StartwithoutBoost2 : public WaitingStartButton {
public:
    ObjectHandle player;
    // Bound to a button of the panel; there is nothing for it to do.
    void transformPlayer() {}
};

}  // namespace gh
