#pragma once
// The boost panel's boost button.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class EntranceWithBoost : public Component {
public:
    ObjectHandle player;

    void EntrancewithBoost();
    void transformPlayer();
};

}  // namespace gh
