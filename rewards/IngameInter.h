#pragma once
// The entrance boost and the death screen's continue.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class PlayerProperties;

class IngameInter : public Component {
public:
    Ref<PlayerProperties> pp;

    void OnBegin() override;
    void EntranceBoostRewardAdRequest();
    void DeathInter();
};

}  // namespace gh
