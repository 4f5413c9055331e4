/*
 * Turns presses of in-game controls into progression events and keeps a stored flag per control so
 * that a repeated press stays silent. A press arrives either through an operation registered by
 * name in the constructor or through the matching click method. Both paths end in ReportOnce with
 * a row number of the control table. The row supplies the flag's key in the stored settings and
 * the event name handed to the analytics service.
 */
#include "rewards/AnalyticsControl.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/services/AnalyticsService.h"

namespace gh {

// A row's position is its identity: TorchButtonClicked passes 3 and so depends on "Torch_Button"
// staying the fourth row. Inserting or moving a row makes the click methods report another
// control's event. A renamed key starts with no stored flag, so that control would be reported
// once more.
const AnalyticsControl::Control AnalyticsControl::kControls[19] = {
    {"PauseButtonClicked", "Pause_Button"},
    {"FlyLabelClicked", "Fly_Label"},
    {"FlyButtonClicked", "Fly_Button"},
    {"TorchButtonClicked", "Torch_Button"},
    {"HotBarSlot1Clicked", "HotBar_Slot1"},
    {"HotBarSlot2Clicked", "HotBar_Slot2"},
    {"HotBarSlot3Clicked", "HotBar_Slot3"},
    {"HotBarSlot4Clicked", "HotBar_Slot4"},
    {"HotBarSlot5Clicked", "HotBar_Slot5"},
    {"HotBarSlot6Clicked", "HotBar_Slot6"},
    {"HotBarSlotInventoryClicked", "HotBar_Inventory"},
    {"HotBarSlotInventoryCloseClicked", "HotBar_Inventory_Close"},
    {"BuildButtonClicked", "Build_Button"},
    {"JumpButtonClicked", "Jump_Button"},
    {"HitButtonClicked", "Hit_Button"},
    {"TntButtonClicked", "Tnt_Button"},
    {"TntLabelClicked", "Tnt_Label"},
    {"MiniMapClicked", "MiniMap"},
    {"FPSClicked", "FPS"},
};

// Each lambda copies i, so the operation registered in round 3 keeps calling ReportOnce(3) after
// the loop has ended.
AnalyticsControl::AnalyticsControl() {
    // By name too, so a scene can bind a control's press to its operation.
    for (int i = 0; i < 19; ++i)
        RegisterMethod(kControls[i].key, std::function<void()>([this, i] { ReportOnce(i); }));
}

void AnalyticsControl::PauseButtonClicked() {
    ReportOnce(0);
}
void AnalyticsControl::FlyLabelClicked() {
    ReportOnce(1);
}
void AnalyticsControl::FlyButtonClicked() {
    ReportOnce(2);
}
void AnalyticsControl::TorchButtonClicked() {
    ReportOnce(3);
}
void AnalyticsControl::HotBarSlot1Clicked() {
    ReportOnce(4);
}
void AnalyticsControl::HotBarSlot2Clicked() {
    ReportOnce(5);
}
void AnalyticsControl::HotBarSlot3Clicked() {
    ReportOnce(6);
}
void AnalyticsControl::HotBarSlot4Clicked() {
    ReportOnce(7);
}
void AnalyticsControl::HotBarSlot5Clicked() {
    ReportOnce(8);
}
void AnalyticsControl::HotBarSlot6Clicked() {
    ReportOnce(9);
}
void AnalyticsControl::HotBarSlotInventoryClicked() {
    ReportOnce(10);
}
void AnalyticsControl::HotBarSlotInventoryCloseClicked() {
    ReportOnce(11);
}
void AnalyticsControl::BuildButtonClicked() {
    ReportOnce(12);
}
void AnalyticsControl::JumpButtonClicked() {
    ReportOnce(13);
}
void AnalyticsControl::HitButtonClicked() {
    ReportOnce(14);
}
void AnalyticsControl::TntButtonClicked() {
    ReportOnce(15);
}
void AnalyticsControl::TntLabelClicked() {
    ReportOnce(16);
}
void AnalyticsControl::MiniMapClicked() {
    ReportOnce(17);
}
void AnalyticsControl::FPSClicked() {
    ReportOnce(18);
}

// Sends on every call, so avoiding repeats is up to the caller.
void AnalyticsControl::Analytics(const std::string& v) {
    AnalyticsService::Current().ProgressionComplete(v);
}

void AnalyticsControl::ReportOnce(int control) {
    StoredSettings& settings = runtime().settings();
    const Control& c = kControls[control];
    // A flag that was never stored reads as 0 and lets the report through; any other value ends
    // the call before the service is touched.
    if (settings.GetInt(c.key, 0) != 0) return;
    // The flag is set first: a failing service does not get the control reported twice.
    settings.SetInt(c.key, 1);
    AnalyticsService::Current().ProgressionComplete(c.event);
}

}  // namespace gh
