#pragma once
// On a shop character: refreshes the shop's preview whenever it becomes active.
#include "platform/engine/Component.h"

namespace gh {

class charProperties : public Component {
public:
    int charGold = 0;
    bool unlocked = false;

    void OnActivate() override;
};

}  // namespace gh
