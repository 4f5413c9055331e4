#pragma once
// The in-game overlay: a short loading screen, the pause menu (Escape), the game-over screen
// with the respawn countdown, and the buttons to resume, respawn, return to the lobby, quit and
// switch the music.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace gh {

class AmbientSoundMixer;
class AudioSource;
class NetworkManager;
class Slider;
class Text;
class VoxelWorld;
struct AudioClip;

class IngameMenu : public Component {
public:
    static constexpr const char* kPositionKey = "POSDEGER";

    ObjectHandle loadingPanel;
    Ref<Slider> loadingSlider;
    VoxelWorld* env = nullptr;
    ObjectHandle pausedMenu;
    ObjectHandle gameOverMenu;
    ObjectHandle BoostPanel, ButtonTnt, ButtonFly;
    Ref<gh::NetworkManager> networkManager;
    Ref<Text> countdownDisplay;
    std::vector<uint8_t> saveGameData;
    std::shared_ptr<const AudioClip> buttonHighlight, buttonClick;
    Ref<AudioSource> thisAudioSource;
    Ref<AmbientSoundMixer> backgroundMusicSource;
    bool isMusicOn = true;
    Ref<Text> toggleButtonLabel;
    int a = 1;
    float b = 0;

    IngameMenu();
    // Each game brings the overlay up afresh: loading first.
    void OnActivate() override;
    void OnFrame() override;

    void GameOver();
    void UpdateCountdown(float seconds);
    void ReSpawn();
    void Resume();
    void ReturnToLobby();
    void ToggleMusic();
    void save();
    void OnHover();
    void Quit();

private:
    Routine LoadingBar();
    void ClickSound();
    void Show(ObjectHandle& panel, bool on);
    bool Showing(const ObjectHandle& panel) const;
    // The player's controls: off in menus, with the pointer free; on in play.
    void SetInput(bool on);
};

}  // namespace gh
