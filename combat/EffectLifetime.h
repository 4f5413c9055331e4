#pragma once
// A networked effect (blood, a muzzle flash) that the server removes on every peer after a while.
#include "platform/net/NetComponent.h"

namespace gh {

class EffectLifetime : public NetComponent {
public:
    EffectLifetime();

    float seconds = 2;

    void OnBegin() override;
};

}  // namespace gh
