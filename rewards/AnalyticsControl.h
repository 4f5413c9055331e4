#pragma once
// Reports the first use of each in-game control, once per installation, as a progression
// event. The scene binds each control's press to its operation.
#include <string>

#include "platform/engine/Component.h"

namespace gh {

class AnalyticsControl : public Component {
public:
    struct Control {
        const char* key;    // stored flag, named like the operation
        const char* event;  // the progression event's name
    };
    static const Control kControls[19];

    AnalyticsControl();

    void PauseButtonClicked();
    void FlyLabelClicked();
    void FlyButtonClicked();
    void TorchButtonClicked();
    void HotBarSlot1Clicked();
    void HotBarSlot2Clicked();
    void HotBarSlot3Clicked();
    void HotBarSlot4Clicked();
    void HotBarSlot5Clicked();
    void HotBarSlot6Clicked();
    void HotBarSlotInventoryClicked();
    void HotBarSlotInventoryCloseClicked();
    void BuildButtonClicked();
    void JumpButtonClicked();
    void HitButtonClicked();
    void TntButtonClicked();
    void TntLabelClicked();
    void MiniMapClicked();
    void FPSClicked();

    // A progression event by name, with no stored flag.
    void Analytics(const std::string& v);

private:
    void ReportOnce(int control);
};

}  // namespace gh
