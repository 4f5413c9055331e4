/*
 * Plays the part of an advert network by queueing events with Later and drawing a card into the
 * runtime's scene. Show puts up the card and queues what will be reported; Step then reports what
 * is due, counts down on the label and destroys the card when its time is over. The card's handle
 * also tells whether an advert is already showing.
 */
#include "platform/services/DesktopAdvertProvider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Text.h"

namespace gh {

void DesktopAdvertProvider::Initialize(const std::string&) {
    // A delay of 0 still leaves the report to a later step, so the caller is never called back
    // from inside its own request.
    Later(0, AdvertKind::Interstitial, AdvertEvent::Initialized);
}

void DesktopAdvertProvider::Load(AdvertKind kind, const std::string&) {
    Later(kLoadSeconds, kind, AdvertEvent::Loaded);
}

void DesktopAdvertProvider::Show(AdvertKind kind, const std::string&) {
    if (card_) {
        Later(0, kind, AdvertEvent::DisplayFailed);
        return;
    }
    ShowCard(kind);
    Later(0, kind, AdvertEvent::Displayed);
    // Queued before Hidden with the same due time; due events are reported in queue order, so the
    // reward comes first.
    if (kind == AdvertKind::Rewarded) Later(kShowSeconds, kind, AdvertEvent::RewardReceived);
    Later(kShowSeconds, kind, AdvertEvent::Hidden);
}

void DesktopAdvertProvider::Step(double realNow) {
    // This comes first because it also moves now() forward, which the card's checks below rely on.
    ReportDue(realNow);
    if (SceneObject* card = card_.get()) {
        if (now() >= cardUntil_) {
            runtime_.scene().Destroy(card);
        } else if (SceneObject* label = card->Find("Countdown")) {
            // Rounded up: 2.3 seconds left reads as 3, and 0 is not shown because the card is
            // destroyed by then.
            int left = int(std::ceil(cardUntil_ - now()));
            label->GetComponent<Text>()->text = "Back to the game in " + std::to_string(left) + " s";
        }
    }
}

void DesktopAdvertProvider::ShowCard(AdvertKind kind) {
    Scene& scene = runtime_.scene();
    SceneObject& card = scene.CreateObject(kCardName);
    Canvas& canvas = card.AddComponent<Canvas>();
    canvas.drawOrder = 1000;  // over every game screen
    card.AddComponent<ScreenRect>().Stretch();
    card.AddComponent<ScreenPicker>();  // takes every press meant for the game below
    card.AddComponent<Image>().color = Vec4(0.05f, 0.07f, 0.1f, 1);
    SceneObject& title = scene.CreateObject("Title", &card);
    title.AddComponent<ScreenRect>().Stretch();
    Text& text = title.AddComponent<Text>();
    text.text = kind == AdvertKind::Rewarded ? "Gullhaven: thanks for watching!" : "Gullhaven";
    text.alignment = Align::Center;
    text.fontSize = 48;
    SceneObject& countdown = scene.CreateObject("Countdown", &card);
    ScreenRect& rect = countdown.AddComponent<ScreenRect>();
    rect.lowAnchor = {0, 0};
    rect.highAnchor = {1, 0.2f};
    rect.lowOffset = {0, 0};
    rect.highOffset = {0, 0};
    countdown.AddComponent<Text>().alignment = Align::Center;
    card_ = &card;
    // Counted from the same step time as the Hidden event in Show, so both fall due in the same
    // step.
    cardUntil_ = now() + kShowSeconds;
}

}  // namespace gh
