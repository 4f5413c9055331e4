// The advert manager: loading with back-off, time and sounds while an advert shows, and every
// grant of the reward table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/nameSave.h"
#include "frontend/pocketMainMenu.h"
#include "frontend/selectTypesc.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Input.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "tests/rewards/RewardsFixture.h"

namespace gh::test {
namespace {

using AdvertManagerTest = RewardsFixture;

// The test steps through about 200 simulated seconds and reads the provider's own record of load
// times, so the back-off is measured from outside the manager.
TEST_F(AdvertManagerTest, FailedLoadsWaitTwoFourEightUpToSixtyFourSecondsAndASuccessStartsOver) {
    ScriptedAdvertProvider::Unit& rewarded = provider->unit(AdvertKind::Rewarded);
    // Seven loads in a row fail, the eighth succeeds.
    rewarded.loadTimes.clear();
    rewarded.failNextLoads = 7;
    manager->LoadRewardedAd();
    // The seven waits add up to 2+4+8+16+32+64+64 = 190 s, so 200 s is long enough for the eighth
    // load to happen. A longer back-off needs a longer run here.
    Seconds(200);
    ASSERT_EQ(rewarded.loadTimes.size(), 8u);
    const double waits[] = {2, 4, 8, 16, 32, 64, 64};
    // Each gap between neighbouring loads is one wait. The tolerance of 0.05 s is three frames at
    // 60 a second, since a retry can only start on a frame.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_NEAR(rewarded.loadTimes[i] - rewarded.loadTimes[i - 1], waits[i - 1], 0.05) << i;
    EXPECT_TRUE(AdvertService::Current().IsReady(AdvertKind::Rewarded));
    EXPECT_EQ(manager->retryAttempt, 0);

    // One more failure after the success must wait 2 s again, not 64. The 2.5 s leave room for
    // that single retry, so the last two load times are the failed load and its repeat.
    rewarded.failNextLoads = 1;
    manager->LoadRewardedAd();
    Seconds(2.5f);
    EXPECT_NEAR(rewarded.loadTimes.back() - rewarded.loadTimes[rewarded.loadTimes.size() - 2], 2, 0.05);
}

// Three adverts run in turn: one rewarded, one closed early and one that fails to show. Time comes
// back after each, but the sounds return only with a granted reward.
TEST_F(AdvertManagerTest, TimeStandsStillAndSoundsStopWhileAnAdvertShows) {
    SceneObject& music = rt.scene().CreateObject("Music");
    AudioSource& source = music.AddComponent<AudioSource>();
    source.clip = std::make_shared<AudioClip>(AudioClip{"loop", 10});
    source.loop = true;
    source.Play();
    Frames(1);

    manager->ShowRewarded("FLY");
    // No frame runs between the request and this check, so time and sounds must stop inside the
    // call itself.
    EXPECT_EQ(rt.clock().timeScale(), 0);
    EXPECT_FALSE(source.isPlaying());
    // Half a second of frames passes with the time scale at 0, and the advert still goes on to its
    // reward. Its timing therefore cannot hang on scaled game time.
    Frames(30);
    EXPECT_EQ(rt.clock().timeScale(), 0);
    Seconds(1);  // the reward arrives
    EXPECT_EQ(rt.clock().timeScale(), 1);
    EXPECT_TRUE(source.isPlaying());

    // Closed before its reward: time goes on, the sounds wait for the next granted reward.
    provider->reward = false;
    // Showing an advert uses it up, so these frames give the next one time to load. Without a
    // ready advert the request would do nothing and the checks below would prove little.
    Seconds(0.2f);
    manager->ShowRewarded("FLY");
    Seconds(1.2f);
    EXPECT_EQ(rt.clock().timeScale(), 1);
    EXPECT_FALSE(source.isPlaying());
    // The first advert raised the time from 30 to 60. A reward wrongly given for the second would
    // make it 90.
    EXPECT_FLOAT_EQ(rt.settings().GetFloat("FlyTime", 30), 60);

    // One that fails to show gives time back at once.
    provider->failDisplay = true;
    Seconds(0.2f);
    manager->ShowRewarded("FLY");
    Frames(2);
    EXPECT_EQ(rt.clock().timeScale(), 1);
}

TEST_F(AdvertManagerTest, NoReadyAdvertMeansNothingHappens) {
    // A hundred failures are far more than the back-off can work through in this test, so no retry
    // can bring an advert in.
    provider->unit(AdvertKind::Rewarded).failNextLoads = 100;
    manager->LoadRewardedAd();
    Frames(2);
    manager->ShowRewarded("GOLD");
    Seconds(2);
    EXPECT_EQ(rt.clock().timeScale(), 1);
    EXPECT_EQ(provider->unit(AdvertKind::Rewarded).shows, 0);
    // A granted GOLD would have made this 150.
    EXPECT_EQ(pocketMainMenu::coinCount.get(), 100);
}

// What one request must leave behind. The numbers are final values, not increments: a request that
// changes nothing leaves 30 flying time, 5 in stock, 0 in the inventory and 100 coins. FLY, for
// example, moves only the first, from 30 to 60.
struct Grant {
    const char* request;
    float flyTime;
    int stock;
    float inventoryTnt;
    int coins;
    std::vector<std::string> events;  // with D for today's date
};

// Each request runs in a runtime of its own, so balances and event counts start afresh and one row
// cannot affect the next.
TEST_F(AdvertManagerTest, EveryRequestGrantsItsReward) {
    const std::string d = AdvertManager::DateTag();
    const Grant grants[] = {
        {"FLY", 60, 5, 0, 100, {"REWARD_FLY_D", "REWARD_FLY_PP_1"}},
        {"FLYIngame", 60, 5, 0, 100, {"REWARD_FLY_D", "REWARD_FLY_PP_1"}},
        {"TNT", 30, 10, 0, 100, {"REWARD_TNT_D", "REWARD_TNT_PP_1"}},
        {"EntranceBoost", 90, 15, 10, 100, {"REWARD_ENTRANCEBOOST_D", "REWARD_ENTRANCEBOOST_PP_1"}},
        {"TNTIngame", 30, 10, 5, 100, {"REWARD_TNT_D", "REWARD_TNT_PP_0"}},
        {"TNTInmenu", 30, 10, 0, 100, {}},
        {"GOLD", 30, 5, 0, 150, {}},
    };
    for (const Grant& g : grants) {
        SCOPED_TRACE(g.request);
        // The inner scope puts this runtime in place of the fixture's for the rest of the pass, so
        // the services reached through Current() belong to it.
        Runtime fresh(QuietOptions("fresh"));
        RuntimeScope freshScope(fresh);
        SourceContent();
        VoxelWorld& w = fresh.scene().CreateObject("World").AddComponent<VoxelWorld>();
        w.initialAreaChunks = 0;
        // The provider goes in before the manager is added, so that the manager's first load
        // already reaches the scripted one. The two frames below let that load finish.
        AdvertService::Current().SetProvider(std::make_unique<ScriptedAdvertProvider>());
        AdvertManager& m = fresh.scene().CreateObject("ADVERTMANAGER").AddComponent<AdvertManager>();
        for (int i = 0; i < 2; ++i) fresh.Step(1.0f / 60);
        m.ShowRewarded(g.request);
        // Ninety frames are 1.5 s, enough for the advert to play and its reward to arrive.
        for (int i = 0; i < 90; ++i) fresh.Step(1.0f / 60);
        StoredSettings& s = fresh.settings();
        EXPECT_FLOAT_EQ(s.GetFloat("FlyTime", 30), g.flyTime);
        EXPECT_EQ(s.GetInt(LocalInventory::kTntStockKey, 5), g.stock);
        EXPECT_FLOAT_EQ(w.localInventory().GetItemQuantity(w.FindItem(LocalInventory::kTntItem)),
                        g.inventoryTnt);
        EXPECT_EQ(s.GetInt(pocketMainMenu::kCoinKey, 100), g.coins);
        std::vector<std::string> sent;
        for (const auto& e : AnalyticsService::Current().recent()) sent.push_back(e.name);
        std::vector<std::string> expected;
        // Only a name ending in D is changed: REWARD_FLY_D becomes REWARD_FLY_ followed by the
        // date tag, while REWARD_FLY_PP_1 stays as it is. A new event name that really ends in D
        // would be altered too.
        for (std::string e : g.events)
            expected.push_back(e.back() == 'D' ? e.substr(0, e.size() - 1) + d : e);
        // Comparing whole lists checks the order as well, and fails on an event nobody expected.
        // That is how the empty rows show that TNTInmenu and GOLD send nothing.
        EXPECT_EQ(sent, expected);
    }
}

// Two rewards take the stock from 5 to 15 and the inventory from 0 to 10. The key then adds 5 to
// the inventory alone.
TEST_F(AdvertManagerTest, TheTntRewardInGameCountsNothingAndTheZKeyFillsOnlyTheInventory) {
    manager->ShowRewarded("TNTIngame");
    Seconds(1.5f);
    manager->ShowRewarded("TNTIngame");
    Seconds(1.5f);
    EXPECT_EQ(rt.settings().GetInt(LocalInventory::kTntStockKey, 5), 15);
    EXPECT_FLOAT_EQ(InventoryTnt(), 10);
    int zeros = 0;
    for (const auto& e : AnalyticsService::Current().recent()) zeros += e.name == "REWARD_TNT_PP_0";
    // Both events carry 0, so the number in the name does not rise with the second reward.
    EXPECT_EQ(zeros, 2);

    rt.input().Press("Z");
    Frames(1);
    rt.input().Release("Z");
    Frames(1);
    EXPECT_FLOAT_EQ(InventoryTnt(), 15);
    EXPECT_EQ(rt.settings().GetInt(LocalInventory::kTntStockKey, 5), 15);
}

TEST_F(AdvertManagerTest, ANameChangeTakesTheTypedName) {
    SceneObject& info = rt.scene().CreateObject("UserInfo");
    nameSave& names = info.AddComponent<nameSave>();
    names.playerNameText = &rt.scene().CreateObject("Label", &info).AddComponent<Text>();
    names.inputName = &rt.scene().CreateObject("Input", &info).AddComponent<TextField>();
    Frames(1);
    // The text goes in after a first frame, so the components have started before the name is
    // typed.
    names.inputName->SetText("Grete");
    manager->ShowRewarded("NAMECHANGE");
    Seconds(1.5f);
    EXPECT_EQ(rt.settings().GetString(nameSave::kNameKey), "Grete");
    EXPECT_EQ(names.playerNameText->text, "Grete");
}

// A failed advert and a shown one are tried in turn, because only the second may open the panel
// and count towards the stored type.
TEST_F(AdvertManagerTest, TheCharacterTypeAdvertReopensTheTypePanelWhenItCloses) {
    SceneObject& canvas = rt.scene().CreateObject("selectTypeCanvas");
    selectTypesc& select = canvas.AddComponent<selectTypesc>();
    SceneObject& panel = rt.scene().CreateObject("typePanel", &canvas);
    select.typePanel = &panel;
    panel.SetActive(false);
    Frames(1);

    provider->failDisplay = true;  // fails: grants nothing
    manager->ShowInter("characterType");
    Seconds(0.5f);
    // A failed show must give time back yet leave the panel shut.
    EXPECT_FALSE(panel.activeFlag());
    EXPECT_EQ(rt.clock().timeScale(), 1);

    provider->failDisplay = false;
    manager->ShowInter("characterType");
    // As with rewarded adverts, time stops within the call, before another frame runs.
    EXPECT_EQ(rt.clock().timeScale(), 0);
    Seconds(1.5f);
    EXPECT_TRUE(panel.activeFlag());
    // The stored number goes from its default 0 to 1, and the second event below carries that
    // number at its end.
    EXPECT_EQ(rt.settings().GetInt("characterType", 0), 1);
    EXPECT_TRUE(SentEvent("characterType"));
    EXPECT_TRUE(SentEvent("characterType1"));
}

TEST_F(AdvertManagerTest, ASecondManagerRemovesItself) {
    SceneObject& second = rt.scene().CreateObject("ADVERTMANAGER");
    second.AddComponent<AdvertManager>();
    // A handle turns false once its object is freed, so it can be tested after the frame, when the
    // plain reference may no longer be used.
    ObjectHandle handle(&second);  // the object itself is freed at the end of the frame
    Frames(1);
    EXPECT_EQ(AdvertManager::Instance(), manager);
    EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace gh::test
