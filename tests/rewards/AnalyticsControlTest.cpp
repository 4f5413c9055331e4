// Control analytics: each control is reported once per installation, whatever the service does.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/services/AnalyticsService.h"
#include "rewards/AnalyticsControl.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Counts the events of this name held by the current runtime's service; each comparison adds 1 or
// 0. A new runtime starts from nothing, so the result covers one start of the game.
int Sent(const std::string& name) {
    int n = 0;
    for (const auto& e : AnalyticsService::Current().recent()) n += e.name == name;
    return n;
}

// Each outer pass is one start of the game on the same settings file, which is what makes two
// runtimes one installation. The folder is declared outside the loop so that the file outlives the
// first runtime.
TEST(AnalyticsControlTest, EachControlIsReportedOncePerInstallation) {
    TempDir dir;
    for (int start = 0; start < 2; ++start) {
        Runtime rt(QuietOptions("game", 1, dir.File("settings.json")));
        RuntimeScope scope(rt);
        AnalyticsControl& control = rt.scene().CreateObject("HUD").AddComponent<AnalyticsControl>();
        for (int click = 0; click < 2; ++click) {
            // Bound by name, as the scene binds a control's press.
            for (const auto& c : AnalyticsControl::kControls) EXPECT_TRUE(control.CallMethod(c.key));
        }
        control.FPSClicked();
        for (const auto& c : AnalyticsControl::kControls) {
            // The first start sends each event once despite repeated presses. The second finds the
            // flags in the file and sends none, though they still read 1.
            EXPECT_EQ(Sent(c.event), start == 0 ? 1 : 0) << c.event;
            EXPECT_EQ(rt.settings().GetInt(c.key, 0), 1);
        }
    }
}

TEST(AnalyticsControlTest, AFailingServiceLeavesTheFlagSet) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    AnalyticsControl& control = rt.scene().CreateObject("HUD").AddComponent<AnalyticsControl>();
    // A hook returning false makes the service fail. The flag is set all the same, so the press
    // after the hook is removed sends nothing either: a lost report is not repeated.
    AnalyticsService::Current().SetFaultHook([] { return false; });
    control.MiniMapClicked();
    EXPECT_EQ(rt.settings().GetInt("MiniMapClicked", 0), 1);
    AnalyticsService::Current().SetFaultHook(nullptr);
    control.MiniMapClicked();
    EXPECT_EQ(Sent("MiniMap"), 0);
    control.Analytics("Level_Start");  // no flag: every call is sent
    control.Analytics("Level_Start");
    EXPECT_EQ(Sent("Level_Start"), 2);
}

}  // namespace
}  // namespace gh::test
