// Timed flight: the stored fly seconds, the label and icon, one toggle a press, and the forced
// landing when the time runs out; only the own player's copy spends this process's time.
#include <gtest/gtest.h>

#include "platform/engine/Image.h"
#include "platform/engine/Input.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/voxel/FirstPersonController.h"
#include "survival/FlyControl.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

struct Flight {
    FlyControl* control;
    FirstPersonController* controller;
    Image* icon;
    Text* label;
};

Flight FlightOf(NetworkPlayer* p) {
    FlyControl* control = p->object().GetComponent<FlyControl>();
    return {control, p->fpController.get(), control->flyImage.get(), control->flyText.get()};
}

void Tap(GameCluster& game, Runtime& rt, const char* key) {
    rt.input().Press(key);
    game.Step(1);
    rt.input().Release(key);
}

TEST(FlyControlTest, FreshInstallFliesThirtySecondsThenLands) {
    PlayerCluster game(2);
    ASSERT_TRUE(game.JoinAll());
    game.StepSeconds(1);
    Runtime& rt = game.client(0);
    Flight f = FlightOf(game.Own(0));
    ASSERT_TRUE(f.icon && f.label);
    EXPECT_EQ(f.label->text, "FLY Time : 30");
    EXPECT_FALSE(rt.settings().Has("FlyTime"));

    // The Fly button reaches the request from more than one place: one press is one toggle.
    Tap(game, rt, "F");
    game.Step(2);
    EXPECT_TRUE(f.controller->flying);
    EXPECT_TRUE(f.control->oldmode);
    EXPECT_EQ(f.icon->sprite, "fly");
    // Other copies of players on this client neither spend nor request anything.
    Flight other = FlightOf(game.CopyOf(rt, 1));
    EXPECT_FALSE(other.control->oldmode);

    game.StepSeconds(10);
    EXPECT_NEAR(rt.settings().GetFloat("FlyTime", -1), 20, 0.1f);
    Tap(game, rt, "X");  // lands while time is left
    game.Step(2);
    EXPECT_FALSE(f.controller->flying);
    EXPECT_EQ(f.icon->sprite, "move");
    float left = rt.settings().GetFloat("FlyTime", -1);
    game.StepSeconds(2);
    EXPECT_EQ(rt.settings().GetFloat("FlyTime", -1), left);  // walking spends nothing

    Tap(game, rt, "X");
    game.StepSeconds(25);
    float stored = rt.settings().GetFloat("FlyTime", -1);
    EXPECT_LE(stored, 0);
    EXPECT_GT(stored, -0.1f);
    EXPECT_EQ(f.label->text, "FLY Time : 0");
    EXPECT_FALSE(f.controller->flying);
    EXPECT_FALSE(f.control->oldmode);
    EXPECT_EQ(f.icon->sprite, "move");
    RuntimeScope scope(rt);
    EXPECT_FALSE(FlyControl::flymode);
}

TEST(FlyControlTest, NoTimeLeftRequestsNoFlightAndACallLands) {
    PlayerCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    Runtime& rt = game.client(0);
    rt.settings().SetFloat("FlyTime", 29.9f);
    game.Step(1);
    Flight f = FlightOf(game.Own(0));
    EXPECT_EQ(f.label->text, "FLY Time : 29");

    rt.settings().SetFloat("FlyTime", 0);
    Tap(game, rt, "X");
    game.Step(2);
    EXPECT_FALSE(f.controller->flying);
    EXPECT_FALSE(f.control->oldmode);

    RuntimeScope scope(rt);
    f.controller->flying = true;
    f.icon->sprite = "fly";
    f.control->changeFLYState();
    EXPECT_FALSE(f.controller->flying);
    EXPECT_EQ(f.icon->sprite, "move");
    EXPECT_FALSE(FlyControl::flymode);
}

}  // namespace
}  // namespace gh::test
