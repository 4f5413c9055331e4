// The survival bars on a server and a client with different pivots: the server holds health
// and satiety and decides death and restart; the owner's HUD shows what it is sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/Text.h"
#include "platform/voxel/FirstPersonController.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

// Applies damage, healing, hunger and food directly to the server's components, then reads the
// outcome there and on the owning client's copies and HUD. The fixture joins one client and keeps
// pointers to the server's player, health and hunger, while the owner's copies are looked up anew
// at each use. A RuntimeScope picks the runtime a block works in, and the steps between blocks
// carry a change from the server to the client. The last test runs a host instead, whose own
// player has its HUD in the server's runtime.
const Vec3 kSpawn{6, 45, -3};

// Restarts are expected at the first position. The second lies about 55 units from it, so a player
// put there would fail the 0.5 distance checks.
GameSceneOptions WithSpawn() {
    GameSceneOptions o;
    o.spawnPositions = {kSpawn, Vec3(40, 40, 40)};
    return o;
}

class HealthAndHungerTest : public ::testing::Test {
protected:
    PlayerCluster game{1, WithSpawn()};
    NetworkPlayer* server = nullptr;
    healthSystem* health = nullptr;  // the server's
    AclikSistemi* hunger = nullptr;

    void SetUp() override {
        // A failed join ends the set-up here and the test body is skipped, so no test runs with
        // the three server pointers still null.
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1);
        server = game.OnServer(0);
        health = PlayerCluster::Health(server);
        hunger = PlayerCluster::Hunger(server);
    }
    healthSystem* OwnHealth() { return PlayerCluster::Health(game.Own(0)); }
    AclikSistemi* OwnHunger() { return PlayerCluster::Hunger(game.Own(0)); }
    template <class F>
    void OnServer(F f) {
        // The scope lasts only for this call and f runs inside it at once, so lambdas may capture
        // the test's locals by reference.
        RuntimeScope scope(game.server());
        f();
    }
    int Count(const std::string& text) {
        auto lines = ConsoleLines(game.client(0));
        // Counts whole console lines equal to the text; a line that merely contains it is not
        // counted.
        return int(std::count(lines.begin(), lines.end(), text));
    }
};

TEST_F(HealthAndHungerTest, HitsHalveTheDamageLockTheReactionAndExactlyOneNeitherReactsNorKills) {
    OnServer([&] {
        Animator* model = health->_anim.get();
        ASSERT_TRUE(model);
        health->CanDus(10);

        // Half of the 10 is taken: 100 - 5 = 95, and the next hit gives 90.
        EXPECT_FLOAT_EQ(health->_can, 95);
        EXPECT_TRUE(model->IsInState(0, "attackAnim"));
        // Leaves the reaction's state by hand. Otherwise the model could still be in attackAnim
        // from the first hit, and a second reaction would go unnoticed.
        model->Play("bekle");
        health->CanDus(10);  // within 0.35 s: lower, but no reaction
        EXPECT_FLOAT_EQ(health->_can, 90);
        EXPECT_TRUE(model->IsInState(0, "bekle"));
    });
    game.StepSeconds(0.5f);
    OnServer([&] {
        EXPECT_TRUE(health->_canShake);
        // Half of the coming 4 is 2, so 3 - 2 lands on exactly 1, the value that counts neither as
        // dead nor as a hit to react to.
        health->_can = 3;
        health->CanDus(4);  // leaves exactly 1
        EXPECT_FLOAT_EQ(health->_can, 1);
        EXPECT_FALSE(health->isDead());
        EXPECT_TRUE(health->_canShake);
    });
}

TEST_F(HealthAndHungerTest, DeathShowsThePanelAndRestartsAtTheFirstSpawnPositionFiveSecondsLater) {
    // Half of 250 is 125, more than the full 100, so one hit is enough to kill.
    OnServer([&] { health->CanDus(250); });
    game.Step(5);  // the client's next round brings it
    {
        RuntimeScope scope(game.client(0));
        EXPECT_TRUE(OwnHealth()->isDead());
        EXPECT_TRUE(healthSystem::_isDeath);
        SceneObject* panel = game.client(0).scene().Find("GameUICanvas/DeathPanel");
        EXPECT_TRUE(panel->activeFlag());
        EXPECT_EQ(panel->transform().GetChild(1)->object().GetComponent<Text>()->text, "6");
        EXPECT_FALSE(server->isAlive());
    }
    game.StepSeconds(2);
    OnServer([&] { EXPECT_GT(health->_can, 1); });  // regenerates while dead
    FirstPersonController* fp = nullptr;
    // Waits on the owner's copy rather than the server's, because the checks below read the
    // client's position, health and panel.
    ASSERT_TRUE(game.StepUntil([&] { return !OwnHealth()->isDead(); }, 300));
    game.Step(1);
    RuntimeScope scope(game.client(0));
    fp = game.Own(0)->fpController.get();
    EXPECT_FALSE(fp->enabled());  // held for 0.5 s after the move
    EXPECT_LT(glm::length(game.Own(0)->transform().position() - kSpawn), 0.5f);
    EXPECT_FLOAT_EQ(OwnHealth()->_can, 100);
    EXPECT_FALSE(healthSystem::_isDeath);
    EXPECT_FALSE(game.client(0).scene().Find("GameUICanvas/DeathPanel")->activeFlag());
    EXPECT_EQ(OwnHealth()->deaths(), 1);
    game.StepSeconds(0.6f);
    EXPECT_TRUE(fp->enabled());
}

TEST_F(HealthAndHungerTest, ThePlayerFollowsItsHealthBarWhenTheBarIsReplaced) {
    OnServer([&] {
        health->CanDus(250);
        EXPECT_FALSE(server->isAlive());
        // Without a bar the player's own health decides; a new bar is the one asked then.
        server->object().scene().DestroyComponent(health);
        EXPECT_TRUE(server->isAlive());
        // The fixture's health pointer still names the destroyed bar, so the rest of the test must
        // go through fresh.
        healthSystem& fresh = server->object().AddComponent<healthSystem>();
        fresh._can = 50;
        EXPECT_TRUE(server->isAlive());
        EXPECT_FLOAT_EQ(server->GetHealthPercentage(), 0.5f);
        // Takes 125 from 50. The player turning dead again shows that it asks the new bar and not
        // its own health.
        fresh.CanDus(250);
        EXPECT_FALSE(server->isAlive());
    });
}

TEST_F(HealthAndHungerTest, HealPickupIsCappedAtOneHundred) {
    OnServer([&] {
        health->_can = 90;
        SceneObject& pickup = game.server().scene().CreateObject("Heal");
        pickup.SetTag("heal");
        SphereCollider& c = pickup.AddComponent<SphereCollider>();
        c.isVolume = true;
        // Calls the contact handler directly, so the result does not depend on the player's
        // position or on physics.
        health->OnVolumeEnter(c);
        EXPECT_FLOAT_EQ(health->_can, 100);
        EXPECT_TRUE(pickup.destroyed());
    });
    game.Step(3);
    RuntimeScope scope(game.client(0));
    EXPECT_FLOAT_EQ(OwnHealth()->_can, 100);
    EXPECT_FALSE(game.client(0).scene().Find("healt")->GetComponent<AudioSource>()->history().empty());
}

TEST_F(HealthAndHungerTest, HungerWarnsEverySecondBelowTwentyTwoAndStarvingCostsFiftyHealth) {
    const std::string message = AclikSistemi::kHungryMessage;
    // Just under the limit of 22, so the warning is due at once and the drain during the wait
    // keeps it due.
    OnServer([&] { hunger->_aclik = 21.9f; });
    game.StepSeconds(2.5f);
    EXPECT_GE(Count(message), 1);
    {
        RuntimeScope scope(game.client(0));
        EXPECT_NEAR(OwnHunger()->_aclik, 21.5f, 0.6f);
        ScreenRect* bar = game.client(0).scene().FindByTag("meat_actual")->GetComponent<ScreenRect>();
        // The bar's left edge moves in by two units for each point lost: full satiety gives 200 -
        // 200 = 0, and 21.5 gives 157.
        EXPECT_NEAR(bar->lowOffset.x, 200 - OwnHunger()->_aclik * 2, 1e-3);
    }
    OnServer([&] {
        health->_can = 100;
        hunger->_aclik = 0.9f;
        hunger->_uyari = true;
    });
    game.Step(1);
    OnServer([&] {
        // Starving took 50 from the 100 set above and refilled satiety in the same frame. The
        // tolerance leaves room for health regenerating meanwhile.
        EXPECT_NEAR(health->_can, 50, 0.1f);
        EXPECT_FLOAT_EQ(hunger->_aclik, 100);
    });
    game.Step(3);
    RuntimeScope scope(game.client(0));
    EXPECT_NEAR(OwnHealth()->_can, 50, 0.6f);
    EXPECT_NEAR(OwnHunger()->_aclik, 100, 0.1f);
}

TEST_F(HealthAndHungerTest, EatingMeatFillsUpToOneHundredOnTheNextFrame) {
    OnServer([&] {
        hunger->_aclik = 80;
        SceneObject& meat = game.server().scene().CreateObject("Meat");
        meat.SetTag("meat");
        SphereCollider& c = meat.AddComponent<SphereCollider>();
        c.isVolume = true;
        hunger->OnVolumeEnter(c);
        // Meat adds 50 with no cap inside the handler, so 80 becomes 130 until a later frame cuts
        // it to 100.
        EXPECT_FLOAT_EQ(hunger->_aclik, 130);
    });
    game.Step(3);
    OnServer([&] { EXPECT_LE(hunger->_aclik, 100); });
    RuntimeScope scope(game.client(0));
    EXPECT_GT(OwnHunger()->_aclik, 99);
    EXPECT_TRUE(game.client(0).scene().Find("Foodanim")->GetComponent<Animator>()->IsInState(0, "yemek"));
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

TEST(HostHealthTest, TheHostsOwnPlayerShowsItsBarsAndRestartsWithoutMessages) {
    // No separate clients: the single player found below belongs to the host itself.
    GameClusterOptions o = DistinctPivots(0, WithSpawn());
    o.host = true;
    GameCluster host(o);
    ASSERT_TRUE(host.Launch());
    host.StepSeconds(1);
    RuntimeScope scope(host.server());
    auto players = GameCluster::Players(host.server());
    ASSERT_EQ(players.size(), 1u);
    NetworkPlayer* own = players[0];
    ASSERT_TRUE(own->localInventory);
    EXPECT_EQ(own->scoreDisplay->text, "SCORE: 0");
    // The own-player flag comes after the first frame here; the camera is still mounted in the head.
    EXPECT_EQ(host.server().scene().FindByTag("MainCamera")->parent(), own->cameraAnchor.get());
    healthSystem* bar = PlayerCluster::Health(own);
    ScreenRect* rect = host.server().scene().FindByTag("Hearth_Actual")->GetComponent<ScreenRect>();
    bar->CanDus(60);
    // Half of 60 leaves 70, so the right edge stands at 140 - 200 = -60. No step comes between hit
    // and check, so the host's bar must change within the call.
    EXPECT_FLOAT_EQ(rect->highOffset.x, 70 * 2 - 200);
    // Takes 100 from the remaining 70, which kills.
    bar->CanDus(200);
    EXPECT_TRUE(healthSystem::_isDeath);
    EXPECT_TRUE(host.server().scene().Find("GameUICanvas/DeathPanel")->activeFlag());
    host.StepSeconds(5.1f);
    EXPECT_FALSE(healthSystem::_isDeath);
    EXPECT_LT(glm::length(own->transform().position() - kSpawn), 0.5f);
    EXPECT_FALSE(host.server().scene().Find("GameUICanvas/DeathPanel")->activeFlag());
}

}  // namespace
}  // namespace gh::test
