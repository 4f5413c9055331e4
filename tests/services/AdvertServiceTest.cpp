// The advertising service: readiness, handlers, and the desktop build's own full-screen card.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/services/AdvertService.h"
#include "platform/services/DesktopAdvertProvider.h"
#include "platform/services/ScriptedAdvertProvider.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Keeps the events of one advert kind in the order they arrive, so a test can compare a whole run
// at once. The handlers hold this object's address, so it must stay in place while they are set.
struct Recorder {
    std::vector<AdvertEvent> events;
    void Listen(AdvertService& s, AdvertKind kind) {
        for (AdvertEvent e : {AdvertEvent::Loaded, AdvertEvent::LoadFailed, AdvertEvent::DisplayFailed,
                              AdvertEvent::Displayed, AdvertEvent::Hidden, AdvertEvent::RewardReceived})
            s.SetHandler(kind, e, [this, e] { events.push_back(e); });
    }
};

TEST(AdvertServiceTest, AnAdvertShowsOnlyOnceLoadedAndOnlyOnce) {
    Runtime rt(test::QuietOptions());
    RuntimeScope scope(rt);
    AdvertService& service = AdvertService::Current();
    auto scripted = std::make_unique<ScriptedAdvertProvider>();
    ScriptedAdvertProvider& provider = *scripted;
    service.SetProvider(std::move(scripted));
    Recorder rec;
    rec.Listen(service, AdvertKind::Rewarded);
    provider.loadSeconds = 0.5;

    // The early request is not kept for later either: the list at the end begins with Loaded and
    // holds a single Displayed.
    service.Show(AdvertKind::Rewarded, "unit");  // nothing loaded: nothing happens
    service.Load(AdvertKind::Rewarded, "unit");
    // Loading takes 0.5 s, so the advert is not ready after 0.2 s but is after 0.7 s.
    rt.StepFor(0.2f);
    EXPECT_FALSE(service.IsReady(AdvertKind::Rewarded));
    rt.StepFor(0.5f);
    ASSERT_TRUE(service.IsReady(AdvertKind::Rewarded));
    // Readiness is kept for each kind apart.
    EXPECT_FALSE(service.IsReady(AdvertKind::Interstitial));
    service.Show(AdvertKind::Rewarded, "unit");
    service.Show(AdvertKind::Rewarded, "unit");  // already used
    rt.StepFor(1.5f);
    EXPECT_EQ(provider.unit(AdvertKind::Rewarded).shows, 1);
    // The reward comes before Hidden, so a handler for closing can rely on the reward having been
    // given already.
    EXPECT_EQ(rec.events, (std::vector<AdvertEvent>{AdvertEvent::Loaded, AdvertEvent::Displayed,
                                                    AdvertEvent::RewardReceived, AdvertEvent::Hidden}));
}

// The card must come and go by real time. If it counted game time, a paused game would never get
// rid of it.
TEST(AdvertServiceTest, TheDesktopCardCoversTheScreenWhileTimeStandsStill) {
    Runtime rt(test::QuietOptions());
    RuntimeScope scope(rt);
    AdvertService& service = AdvertService::Current();  // the desktop provider by default
    Recorder rec;
    rec.Listen(service, AdvertKind::Rewarded);
    bool initialised = false;
    service.onInitialized = [&] { initialised = true; };
    service.SetKey("key");
    service.Initialize();
    service.Load(AdvertKind::Rewarded, "unit");
    // One second covers both the start of the service and the load.
    rt.StepFor(1);
    EXPECT_TRUE(initialised);
    ASSERT_TRUE(service.IsReady(AdvertKind::Rewarded));

    rt.clock().SetTimeScale(0);  // as the game does while an advert shows
    service.Show(AdvertKind::Rewarded, "unit");
    // After 60 frames, one second, the card is up and no reward has come. After 150 more, 3.5 s in
    // all, it has paid out and left the scene.
    for (int i = 0; i < 60; ++i) rt.Step(1.0f / 60);
    EXPECT_NE(rt.scene().Find(DesktopAdvertProvider::kCardName), nullptr);
    EXPECT_EQ(rec.events.back(), AdvertEvent::Displayed);
    for (int i = 0; i < 150; ++i) rt.Step(1.0f / 60);  // real time passes, game time does not
    EXPECT_EQ(rt.scene().Find(DesktopAdvertProvider::kCardName), nullptr);
    EXPECT_EQ(rec.events, (std::vector<AdvertEvent>{AdvertEvent::Loaded, AdvertEvent::Displayed,
                                                    AdvertEvent::RewardReceived, AdvertEvent::Hidden}));
}

}  // namespace
}  // namespace gh
