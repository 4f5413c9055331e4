// The in-game overlay: loading, pause, game over with its countdown, music, the lobby.
#include <gtest/gtest.h>

#include "frontend/BackgroundAnimator.h"
#include "frontend/IngameMenu.h"
#include "frontend/IngameScreen.h"
#include "frontend/MainMenu.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Input.h"
#include "platform/engine/Slider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/voxel/InputController.h"
#include "tests/support/QuietOptions.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// Puts one client into a joined game and checks the in-game overlay by its visible effects: which
// panels are active, what the labels say, whether the voxel world takes input and whether the
// pointer is free. Playing joins, steps two frames and looks up the overlay and the world, so a
// test that uses it starts in play. Escape is sent through the input system and needs frames to
// act, while game over, the countdown and respawning are called directly. The background test
// needs no game and uses a bare Runtime.
struct Playing {
    GameCluster game;
    // Refers into game, so game has to be declared before it.
    Runtime& rt;
    IngameMenu* menu = nullptr;
    VoxelWorld* world = nullptr;
    static GameClusterOptions Options() {
        GameClusterOptions o;
        o.menus = true;
        o.clients = 1;
        return o;
    }
    Playing() : game(Options()), rt(game.client(0)) {
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed join is reported here but the test runs on.
        EXPECT_TRUE(game.JoinAll());
        game.Step(2);
        menu = GameCluster::Find<IngameMenu>(rt);
        world = GameCluster::Voxels(rt);
    }
    void Escape() {
        RuntimeScope scope(rt);
        // One frame with the key down and one with it up, so that a second Escape counts as a new
        // press.
        rt.input().Press("Escape");
        game.Step(1);
        rt.input().Release("Escape");
        game.Step(1);
    }
    // An empty handle counts as not showing. activeInTree also takes the parents into account, so
    // a panel under a hidden one is not showing either.
    bool Showing(const ObjectHandle& o) const { return o && o->activeInTree(); }
};

TEST(IngameMenuTest, TheOverlayComesUpWithTheGameAndLoadsInAFewSteps) {
    Playing p;
    ASSERT_NE(p.menu, nullptr);
    EXPECT_TRUE(p.menu->object().activeInTree());
    EXPECT_TRUE(p.Showing(p.menu->loadingPanel));
    EXPECT_FALSE(p.Showing(p.menu->BoostPanel));
    // The main menu's object stays in the scene with its canvas switched off, which is why it can
    // still be found here.
    EXPECT_FALSE(GameCluster::Find<MainMenu>(p.rt)->object().GetComponent<Canvas>()->enabled());
    // Five steps of 3 s make 15 s at worst, which leaves a second to spare.
    p.game.StepSeconds(16);  // at most 5 steps of at most 3 s
    EXPECT_FALSE(p.Showing(p.menu->loadingPanel));
    EXPECT_FLOAT_EQ(p.menu->loadingSlider->value(), 1);
}

TEST(IngameMenuTest, EscapePausesAndResumesButNotOnTheGameOverScreen) {
    Playing p;
    p.Escape();
    EXPECT_TRUE(p.Showing(p.menu->pausedMenu));
    EXPECT_FALSE(p.world->input().enabled);
    EXPECT_TRUE(p.rt.input().pointerFree());
    p.Escape();
    EXPECT_FALSE(p.Showing(p.menu->pausedMenu));
    EXPECT_TRUE(p.world->input().enabled);
    EXPECT_FALSE(p.rt.input().pointerFree());

    {
        RuntimeScope scope(p.rt);
        p.menu->GameOver();
    }
    EXPECT_TRUE(p.Showing(p.menu->gameOverMenu));
    // Escape must neither open the pause menu over the game over screen nor hand input back to a
    // dead player.
    p.Escape();
    EXPECT_FALSE(p.Showing(p.menu->pausedMenu));
    EXPECT_FALSE(p.world->input().enabled);
    {
        RuntimeScope scope(p.rt);
        // Seconds are rounded up, so 14.2 shows as 15 and the display does not reach 0 while time
        // is left.
        p.menu->UpdateCountdown(14.2f);
        EXPECT_EQ(p.menu->countdownDisplay->text, "RESPAWN IN: 15 SECONDS");
        p.menu->UpdateCountdown(0);
        EXPECT_EQ(p.menu->countdownDisplay->text, "RESPAWN IN: 0 SECONDS");
        p.menu->ReSpawn();
    }
    EXPECT_FALSE(p.Showing(p.menu->gameOverMenu));
    EXPECT_TRUE(p.world->input().enabled);
}

TEST(IngameMenuTest, MusicSaveAndTheWayBackToTheLobby) {
    Playing p;
    RuntimeScope scope(p.rt);
    p.menu->ToggleMusic();
    // The first toggle switches the music off, so it counts as on when play begins.
    EXPECT_EQ(p.menu->toggleButtonLabel->text, "MUSIC OFF");
    p.menu->ToggleMusic();
    EXPECT_EQ(p.menu->toggleButtonLabel->text, "MUSIC ON");
    p.menu->save();
    // The default of 0 tells a missing key from the 1 that save() stores.
    EXPECT_EQ(p.rt.settings().GetInt(IngameMenu::kPositionKey, 0), 1);

    p.menu->ReturnToLobby();
    p.game.Step(3);
    // Leaving has three parts to check: the network manager stops, the overlay goes and the main
    // menu's canvas comes back.
    EXPECT_FALSE(GameCluster::Manager(p.rt)->isActive());
    EXPECT_FALSE(p.menu->object().activeInTree());
    EXPECT_TRUE(GameCluster::Find<MainMenu>(p.rt)->object().GetComponent<Canvas>()->enabled());
}

TEST(IngameMenuTest, TheMenuBackgroundDrifts) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    SceneObject& o = rt.scene().CreateObject("Background");
    Image& image = o.AddComponent<Image>();
    BackgroundAnimator& drift = o.AddComponent<BackgroundAnimator>();
    drift.backgroundImage = &image;
    rt.Step(1.0f / 60);
    EXPECT_FLOAT_EQ(image.textureScale.x, 0.9f);
    rt.StepFor(100);
    // The clock reads 1/60 after the first step, so taking one frame off makes the drift start
    // from zero there. At t near 100 the offsets are 2 * sin(0.5), about 0.959, and 2 * cos(0.25),
    // about 1.938.
    const float t = float(rt.clock().time()) - 1.0f / 60;
    EXPECT_NEAR(image.textureOffset.x, 2 * std::sin(t * 0.005f), 1e-3);
    EXPECT_NEAR(image.textureOffset.y, 2 * std::cos(t * 0.0025f), 1e-3);
}

}  // namespace
}  // namespace gh::test
