// The owner's screen answers the replicated health, score and top players: a flash in the hit or
// the health colour that fades in a second, and at health 0 the death countdown of 15 s after
// which the server restores full health and score 0 and the player stands on a start position.
#include <gtest/gtest.h>

#include "frontend/IngameMenu.h"
#include "platform/engine/Image.h"
#include "platform/engine/Text.h"
#include "platform/voxel/FirstPersonController.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

struct Respawn : ::testing::Test {
    PlayerCluster game{1};
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1);
    }
    void OnServer(const std::function<void(NetworkPlayer&)>& change) {
        RuntimeScope scope(game.server());
        change(*game.OnServer(0));
    }
    std::string Countdown() {
        RuntimeScope scope(game.client(0));
        return game.Own(0)->gameOverMenu->countdownDisplay->text;
    }
};

TEST_F(Respawn, HealthFlashesInTheHitOrTheHealthColourAndFades) {
    struct Case {
        int health;
        Vec4 colour;
    };
    NetworkPlayer* own = game.Own(0);
    for (Case c : {Case{60, own->screenFXDamageColor}, Case{100, own->screenFXHealthColor},
                   Case{0, own->screenFXDamageColor}, Case{100, own->screenFXHealthColor}}) {
        OnServer([&](NetworkPlayer& p) { p.health = c.health; });
        // The change reaches the client within a round; a frame later its flash has begun to fade.
        ASSERT_TRUE(game.StepUntil([&] { return own->healthDisplay->text == std::to_string(c.health); }, 10));
        game.Step(1);
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(own->healthDisplay->text, std::to_string(c.health));
        EXPECT_FLOAT_EQ(PlayerCluster::Health(own)->_can, float(c.health));  // the bar follows
        if (c.health == 0) {
            EXPECT_FALSE(own->showingDamageEffect) << "no flash for a dead player";
            continue;
        }
        EXPECT_TRUE(own->showingDamageEffect) << c.health;
        EXPECT_TRUE(own->damageIndicator->enabled());
        EXPECT_EQ(Vec3(own->damageIndicator->color), Vec3(c.colour));
        EXPECT_LT(own->damageIndicator->color.w, c.colour.w);  // fading
        game.StepSeconds(1.1f);
        EXPECT_FALSE(own->showingDamageEffect);
        EXPECT_FALSE(own->damageIndicator->enabled());
    }
}

TEST_F(Respawn, DeathCountsDownFifteenSecondsThenTheServerRestoresHealthAndScore) {
    NetworkPlayer* own = game.Own(0);
    Vec3 diedAt;
    OnServer([&](NetworkPlayer& p) {
        p.IncreaseScore(700);
        p.health = 0;
        diedAt = p.transform().position();
    });
    game.Step(6);  // the client's next round brings it
    {
        RuntimeScope scope(game.client(0));
        EXPECT_TRUE(own->gameOver);
        EXPECT_EQ(own->healthDisplay->text, "0");
        EXPECT_TRUE(own->gameOverMenu->gameOverMenu->activeFlag());
        EXPECT_FALSE(own->fpController->enabled());
        EXPECT_EQ(Countdown(), "RESPAWN IN: 15 SECONDS");
    }
    game.StepSeconds(14.2f);
    EXPECT_EQ(Countdown(), "RESPAWN IN: 1 SECONDS");
    OnServer([](NetworkPlayer& p) { EXPECT_EQ(p.score.get(), 700); });  // not yet asked

    game.StepSeconds(1);
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(own->health.get(), 100);
    EXPECT_EQ(own->score.get(), 0);
    EXPECT_EQ(own->scoreDisplay->text, "SCORE: 0");
    EXPECT_FALSE(own->gameOver);
    EXPECT_FALSE(own->gameOverMenu->gameOverMenu->activeFlag());
    EXPECT_TRUE(own->fpController->enabled());
    EXPECT_NE(own->transform().position(), diedAt);  // back on a start position
}

TEST_F(Respawn, WhileTheResetHasNotArrivedTheRequestIsRepeatedOnceASecond) {
    // A server copy whose reset leaves it dead keeps the owner waiting.
    OnServer([](NetworkPlayer& p) {
        p.maxHealth = 0;
        p.health = 0;
    });
    game.StepSeconds(15.5f);
    int requests = 0;
    for (int frame = 0; frame < 180; ++frame) {
        OnServer([](NetworkPlayer& p) { p.IncreaseScore(5 - p.score.get()); });
        game.Step();
        OnServer([&](NetworkPlayer& p) { requests += p.score.get() == 0; });
    }
    EXPECT_GE(requests, 2);
    EXPECT_LE(requests, 4);
}

TEST_F(Respawn, TheTopPlayersTextShowsAndAnEmptyOneHides) {
    NetworkPlayer* own = game.Own(0);
    for (std::string top : {"Player1 20\n", ""}) {
        OnServer([&](NetworkPlayer& p) { p.NotifyTopPlayersChange(top); });
        game.Step(3);
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(own->topPlayersDisplay->text, top);
        EXPECT_EQ(own->topPlayersDisplay->object().activeFlag(), !top.empty());
    }
}

// Only the owner's screen shows the text, and the server writes it on every player: the others'
// copies are not sent it, while the same change's score still reaches everyone.
TEST(TopPlayers, TheTextGoesToItsOwnerAloneAndOtherChangesToEveryone) {
    PlayerCluster game{2};
    ASSERT_TRUE(game.JoinAll());
    game.StepSeconds(1);
    {
        RuntimeScope scope(game.server());
        NetworkPlayer* first = game.OnServer(0);
        first->NotifyTopPlayersChange("Player1 20\n");
        first->IncreaseScore(20);
    }
    game.Step(3);
    {
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(game.Own(0)->topPlayers.get(), "Player1 20\n");
    }
    RuntimeScope scope(game.client(1));
    NetworkPlayer* seenByOther = game.CopyOf(game.client(1), 0);
    ASSERT_NE(seenByOther, nullptr);
    EXPECT_EQ(seenByOther->topPlayers.get(), "");
    EXPECT_EQ(seenByOther->score.get(), game.Own(0)->score.get());
}

}  // namespace
}  // namespace gh::test
