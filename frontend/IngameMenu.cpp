/*
 * Switches the overlay's panels and passes control between play and menus. OnActivate resets the
 * panels and starts LoadingBar; afterwards OnFrame handles Escape, while buttons and calls by name
 * come in through the other methods. No separate paused flag exists: the active flags of the
 * panels are the state. Opening the pause or game-over menu goes with SetInput(false), and going
 * back to play with SetInput(true); a new path has to keep that pairing, or the pointer and the
 * controls no longer match the screen.
 */
#include "frontend/IngameMenu.h"

#include <cmath>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Slider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/InputController.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/AmbientSoundMixer.h"

namespace gh {

IngameMenu::IngameMenu() {
    // By name, for the player's death countdown and the scene's buttons.
    RegisterMethod("GameOver", std::function<void()>([this] { GameOver(); }));
    RegisterMethod("ReSpawn", std::function<void()>([this] { ReSpawn(); }));
    RegisterMethod("UpdateCountdown", std::function<void(const MethodArg&)>([this](const MethodArg& arg) {
                       // The pointer form of any_cast gives null for another type, so an argument
                       // that is not exactly a float is ignored instead of throwing.
                       if (const float* s = std::any_cast<float>(&arg)) UpdateCountdown(*s);
                   }));
}

void IngameMenu::OnActivate() {
    // Drawn once per activation: the seconds LoadingBar waits before each step.
    a = runtime().random().Between(1, 3);
    env = VoxelWorld::instance();
    networkManager = NetworkManager::Instance();
    thisAudioSource = object().GetComponent<AudioSource>();
    backgroundMusicSource = runtime().scene().FindComponent<AmbientSoundMixer>(true);
    for (ObjectHandle* o : {&BoostPanel, &ButtonTnt, &ButtonFly, &pausedMenu, &gameOverMenu}) Show(*o, false);
    if (Slider* slider = loadingSlider.get()) slider->SetValue(0);
    Show(loadingPanel, true);
    StartRoutine(LoadingBar());
}

// The bar follows time and random steps, not real loading progress. Against a maximum of 1, steps
// of 0.5 fill it on the second one, which takes 4 seconds when a is 2.
Routine IngameMenu::LoadingBar() {
    for (;;) {
        co_await WaitSeconds(float(a));
        b = runtime().random().FloatBetween(0.2f, 0.7f);
        // Fetched again after each wait, since the slider may have gone in the meantime.
        Slider* slider = loadingSlider.get();
        if (!slider) co_return;
        slider->SetValue(slider->value() + b);
        if (slider->value() >= slider->maxValue) {
            Show(loadingPanel, false);
            co_return;
        }
    }
}

void IngameMenu::OnFrame() {
    // Escape is ignored on the game-over screen, as it would otherwise open the pause menu over it
    // and a second press would give the controls back.
    if (!runtime().input().KeyPressed("Escape") || Showing(gameOverMenu)) return;
    // With the console open, Escape leaves the pause menu alone.
    if (env && env->console().visible()) return;
    if (Showing(pausedMenu)) {
        Show(pausedMenu, false);
        SetInput(true);
    } else {
        Show(pausedMenu, true);
        SetInput(false);
    }
}

void IngameMenu::SetInput(bool on) {
    if (env) env->input().enabled = on;
    runtime().input().SetPointerFree(!on);
}

void IngameMenu::GameOver() {
    Show(gameOverMenu, true);
    // The pause menu may be open when the game ends, so it is closed here.
    Show(pausedMenu, false);
    SetInput(false);
}

void IngameMenu::UpdateCountdown(float seconds) {
    if (Text* t = countdownDisplay.get())
        t->text = "RESPAWN IN: " + std::to_string(int(std::ceil(seconds))) + " SECONDS";
}

void IngameMenu::ReSpawn() {
    ClickSound();
    Show(gameOverMenu, false);
    Show(pausedMenu, false);
    SetInput(true);
}

void IngameMenu::Resume() {
    ClickSound();
    Show(pausedMenu, false);
    SetInput(true);
}

void IngameMenu::ReturnToLobby() {
    ClickSound();
    SetInput(false);
    gh::NetworkManager* m = networkManager.get();
    if (!m) return;
    // An active server means this process is hosting, so the whole host is stopped; a plain client
    // just leaves.
    if (m->server().active())
        m->StopHost();
    else
        m->StopClient();
    Show(pausedMenu, false);
    Show(gameOverMenu, false);
}

void IngameMenu::ToggleMusic() {
    isMusicOn = !isMusicOn;
    if (Text* label = toggleButtonLabel.get()) label->text = isMusicOn ? "MUSIC ON" : "MUSIC OFF";
    // The mixer may not have been there at activation, so it is looked for again.
    if (!backgroundMusicSource)
        backgroundMusicSource = runtime().scene().FindComponent<AmbientSoundMixer>(true);
    if (AmbientSoundMixer* mixer = backgroundMusicSource.get()) mixer->ToggleMusic(isMusicOn);
}

void IngameMenu::save() {
    runtime().settings().SetInt(kPositionKey, 1);
    if (env) saveGameData = env->SaveSnapshot();
}

void IngameMenu::OnHover() {
    if (AudioSource* source = thisAudioSource.get(); source && buttonHighlight)
        source->PlayOnce(*buttonHighlight);
}

void IngameMenu::Quit() {
    ClickSound();
    runtime().RequestQuit();
}

void IngameMenu::ClickSound() {
    if (AudioSource* source = thisAudioSource.get(); source && buttonClick) source->PlayOnce(*buttonClick);
}

void IngameMenu::Show(ObjectHandle& panel, bool on) {
    if (SceneObject* p = panel.get()) p->SetActive(on);
}

bool IngameMenu::Showing(const ObjectHandle& panel) const {
    SceneObject* p = panel.get();
    return p && p->activeFlag();
}

}  // namespace gh
