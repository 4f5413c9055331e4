#pragma once
// The in-game HUD's advert buttons: the input controller's TNT-advert and fly-advert buttons
// ask the advert manager for a rewarded advert.
#include "platform/engine/Component.h"

namespace gh {

class InputController;
class VoxelWorld;

class AdManager : public Component {
public:
    VoxelWorld* env = nullptr;
    InputController* input = nullptr;

    void OnBegin() override;
    void OnFrame() override;
    void TntAdRequest();
    void FlydRequest();
};

}  // namespace gh
