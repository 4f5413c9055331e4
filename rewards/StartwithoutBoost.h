#pragma once
// A boost panel's start button that waits before it can be used.
#include "rewards/WaitingStartButton.h"

namespace gh {

class StartwithoutBoost : public WaitingStartButton {};

}  // namespace gh
