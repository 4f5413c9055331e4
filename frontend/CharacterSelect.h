#pragma once
// The lobby's character carousel: a ring of show characters turned 40 degrees a choice, the
// chosen character's numbers, a phrase when it changes. The chosen number is sent on every
// connection.
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"
#include "platform/engine/Routine.h"

namespace gh {

class Animator;
class AudioSource;
class CustomNetworkManager;
class Text;
class Transform;
struct AudioClip;

class CharacterSelect : public Component {
public:
    static constexpr int kTurn = 40;  // degrees between characters

    Ref<CustomNetworkManager> customNetworkManager;
    Transform* charactersRoot = nullptr;
    static inline PerRuntime<int> selectedCharacter{0};
    int degrees = 0;
    ObjectHandle mainMenu;
    Ref<Text> walkSpeedDisplay, runSpeedDisplay, maxHealthDisplay, meleeRangeDisplay, meleeDamageDisplay;
    std::shared_ptr<const AudioClip> buttonHighlight, buttonClick;
    Ref<AudioSource> thisAudioSource;
    std::vector<std::shared_ptr<const AudioClip>> piratePhrases, navyPhrases;
    std::vector<Ref<Animator>> thisAnimators;
    int randomAction = 0;

    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;

    void NextCharacter();
    void PreviousCharacter();
    void SelectCharacter();
    void OnHover();
    void UpdateStatsDisplay();
    void PlaySoundEffect();

private:
    int CharacterCount() const;
    Routine Carousel();
};

}  // namespace gh
