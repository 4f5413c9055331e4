#pragma once
// A status value on the player; nothing sets it yet, the in-game screens may read it.
#include "platform/engine/Component.h"

namespace gh {

enum class CurrentStatus { Normal = 0, InterAdShowing = 1, RewardAdShowing = 2, Boostpanel = 3, Rating = 4 };

class PlayerProperties : public Component {
public:
    CurrentStatus status() const { return status_; }
    void SetStatus(CurrentStatus s) { status_ = s; }

private:
    CurrentStatus status_ = CurrentStatus::Normal;
};

}  // namespace gh
