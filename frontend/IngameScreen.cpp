/*
 * Builds the in-game overlay in code and returns the IngameMenu that runs it. Build puts the
 * shared components on the canvas first, because the button callbacks further down capture them by
 * reference. Each panel is then made and its handle stored in the menu, which is how IngameMenu
 * finds what to show and hide. The canvas is switched off last, so the menu's OnActivate can run
 * afresh when a game switches it on.
 */
#include "frontend/IngameScreen.h"

#include "frontend/IngameMenu.h"
#include "frontend/ScreenBuilder.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "rewards/AdManager.h"
#include "rewards/AnalyticsControl.h"
#include "rewards/EntranceWithBoost.h"
#include "rewards/StartwithoutBoost.h"

namespace gh {

namespace {
const Vec4 kPanelColour{0.04f, 0.12f, 0.18f, 0.85f};
}  // namespace

IngameMenu& IngameScreen::Build(Runtime& runtime) {
    Scene& scene = runtime.scene();
    // The builder lives just for this call, so no callback may capture it; the objects it makes
    // belong to the scene.
    ScreenBuilder b(scene);
    SceneObject& canvas = b.Canvas(kCanvasName, 10);
    canvas.AddComponent<AudioSource>();
    IngameMenu& menu = canvas.AddComponent<IngameMenu>();
    AnalyticsControl& analytics = canvas.AddComponent<AnalyticsControl>();
    AdManager& adverts = canvas.AddComponent<AdManager>();

    // A strip low on the screen: the island shows around it as it loads.
    SceneObject& loading = b.Box("LoadingPanel", canvas, {0, -420}, {900, 130});
    loading.AddComponent<Image>().color = kPanelColour;
    b.AddLabel(loading, "Title", "LOADING THE ISLAND...", {0, 30}, {860, 50}, 36);
    Slider& bar = b.AddSlider(loading, "LoadingSlider", {0, -30}, 1);
    // LoadingBar adds fractions between 0.2 and 0.7, which a slider of whole values could not
    // hold.
    bar.wholeValuesOnly = false;
    // The bar is for display; the player can't drag it.
    bar.acceptsInput = false;
    menu.loadingPanel = &loading;
    menu.loadingSlider = &bar;

    SceneObject& paused = b.Panel("PausedMenu", canvas, kPanelColour);
    b.AddLabel(paused, "Title", "PAUSED", {0, 300}, {700, 80}, 52);
    b.AddButton(paused, "Resume", "RESUME", {0, 150}, [&menu] { menu.Resume(); });
    Button& music = b.AddButton(paused, "Music", "MUSIC ON", {0, 60}, [&menu] { menu.ToggleMusic(); });
    // ToggleMusic rewrites this label. Its first text, MUSIC ON, has to agree with isMusicOn
    // starting as true.
    menu.toggleButtonLabel = music.object().FindInChildren<Text>();
    b.AddButton(paused, "Lobby", "RETURN TO LOBBY", {0, -30}, [&menu] { menu.ReturnToLobby(); });
    b.AddButton(paused, "Quit", "QUIT", {0, -120}, [&menu] { menu.Quit(); });
    paused.SetActive(false);
    menu.pausedMenu = &paused;

    SceneObject& over = b.Panel("GameOverMenu", canvas, Vec4(0.3f, 0.02f, 0.02f, 0.6f));
    b.AddLabel(over, "Title", "GAME OVER", {0, 200}, {700, 90}, 60);
    // Stays empty until the first UpdateCountdown fills it.
    menu.countdownDisplay = &b.AddLabel(over, "Countdown", "", {0, 80}, {900, 60}, 36);
    b.AddButton(over, "Respawn", "RESPAWN", {0, -60}, [&menu] { menu.ReSpawn(); });
    over.SetActive(false);
    menu.gameOverMenu = &over;

    // Not switched off here like the two panels before it; IngameMenu::OnActivate hides it
    // together with the two advert buttons.
    SceneObject& boost = b.Panel("BoostPanel", canvas, kPanelColour);
    b.AddLabel(boost, "Title", "START WITH A BOOST: 60 s OF FLIGHT AND 10 TNT", {0, 200}, {1400, 80}, 40);
    // The component sits on the panel itself, so the button inside can hold a reference to it.
    EntranceWithBoost& entrance = boost.AddComponent<EntranceWithBoost>();
    b.AddButton(boost, "Boost", "WATCH AND BOOST", {0, 60}, [&entrance] { entrance.EntrancewithBoost(); });
    // Declining just closes the panel.
    Button& plain = b.AddButton(boost, "StartWithoutBoost", "START WITHOUT BOOST", {0, -40},
                                [&boost] { boost.SetActive(false); });
    plain.object().AddComponent<StartwithoutBoost>();
    menu.BoostPanel = &boost;

    // The menu keeps the button's object, not the Button, because Show switches whole objects on
    // and off. The callback reports the click before it asks for the advert, so the click is
    // counted whatever comes of the request.
    menu.ButtonTnt = &b.AddButton(canvas, "ButtonTnt", "+5 TNT", {860, 300},
                                  [&adverts, &analytics] {
                                      analytics.TntButtonClicked();
                                      adverts.TntAdRequest();
                                  },
                                  {160, 64})
                          .object();
    // Same arrangement as the TNT button, placed 80 units lower with its own report and request.
    menu.ButtonFly = &b.AddButton(canvas, "ButtonFly", "+30 s FLY", {860, 220},
                                  [&adverts, &analytics] {
                                      analytics.FlyButtonClicked();
                                      adverts.FlydRequest();
                                  },
                                  {160, 64})
                          .object();
    // Comes alive when this process starts playing (the main menu switches it), and starts over
    // with every game.
    canvas.SetActive(false);
    return menu;
}

}  // namespace gh
