/*
 * Steps through the playable characters and shows the choice as a turning ring, a set of numbers
 * and a sound. NextCharacter and PreviousCharacter change selectedCharacter and degrees together,
 * then refresh the numbers and the sound; OnFrame turns the ring after degrees bit by bit. OnBegin
 * has to find the network manager and the audio source before its first refresh, because the
 * refresh methods return early without them. Carousel runs alongside as a routine and gives the
 * show characters random moves.
 */
#include "frontend/CharacterSelect.h"

#include <string>

#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/engine/Transform.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "player/NetworkPlayer.h"
#include "world/CustomNetworkManager.h"

namespace gh {

namespace {

std::string Number(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

void CharacterSelect::OnCreate() {
    if (!charactersRoot) return;
    for (Animator* a : charactersRoot->object().FindAllInChildren<Animator>(true)) {
        // These figures are only for show, so their clips play without raising events.
        a->raiseEvents = false;
        thisAnimators.emplace_back(a);
    }
}

void CharacterSelect::OnBegin() {
    customNetworkManager = dynamic_cast<CustomNetworkManager*>(NetworkManager::Instance());
    thisAudioSource = object().GetComponent<AudioSource>();
    UpdateStatsDisplay();
    StartRoutine(Carousel());
    PlaySoundEffect();
}

int CharacterSelect::CharacterCount() const {
    CustomNetworkManager* m = customNetworkManager.get();
    // Without a manager the count is 0, and both step methods then do nothing.
    return m ? int(m->playerTemplates.size()) : 0;
}

void CharacterSelect::OnFrame() {
    Input& input = runtime().input();
    if (input.KeyPressed("Right")) NextCharacter();
    if (input.KeyPressed("Left")) PreviousCharacter();
    if (!charactersRoot) return;
    // Towards the target yaw, a degree a frame at most.
    charactersRoot->SetRotation(
        math::RotateTowards(charactersRoot->rotation(), math::Euler(0, float(degrees), 0), 1));
}

void CharacterSelect::NextCharacter() {
    const int n = CharacterCount();
    if (n == 0) return;
    // The index wraps, so with three templates 2 is followed by 0. The angle doesn't: it steps on
    // in the same direction, and nine steps of 40 make a full turn.
    selectedCharacter = selectedCharacter + 1 >= n ? 0 : selectedCharacter + 1;
    degrees -= kTurn;
    UpdateStatsDisplay();
    PlaySoundEffect();
}

void CharacterSelect::PreviousCharacter() {
    const int n = CharacterCount();
    if (n == 0) return;
    selectedCharacter = selectedCharacter - 1 < 0 ? n - 1 : selectedCharacter - 1;
    degrees += kTurn;
    UpdateStatsDisplay();
    PlaySoundEffect();
}

void CharacterSelect::SelectCharacter() {
    if (SceneObject* menu = mainMenu.get()) menu->SetActive(true);
    if (AudioSource* source = thisAudioSource.get(); source && buttonClick) source->PlayOnce(*buttonClick);
}

void CharacterSelect::OnHover() {
    if (AudioSource* source = thisAudioSource.get(); source && buttonHighlight)
        source->PlayOnce(*buttonHighlight);
}

void CharacterSelect::UpdateStatsDisplay() {
    CustomNetworkManager* m = customNetworkManager.get();
    const int i = selectedCharacter;
    // selectedCharacter is shared across the runtime and not reset here, so it is checked against
    // the current list before use.
    if (!m || i < 0 || i >= int(m->playerTemplates.size()) || !m->playerTemplates[size_t(i)]) return;
    // The template's numbers, read off an instance that never comes alive: its holder is off.
    Scene& scene = runtime().scene();
    SceneObject& holder = scene.CreateObject("CharacterStats");
    // This must come before the spawn, so that the sample is created under a holder that is
    // already off.
    holder.SetActive(false);
    SceneObject* sample =
        runtime().templates().Spawn(*m->playerTemplates[size_t(i)], {0, 0, 0}, math::Identity(), &holder);
    auto* player = sample ? sample->FindInChildren<NetworkPlayer>(true) : nullptr;
    auto* controller = sample ? sample->FindInChildren<FirstPersonController>(true) : nullptr;
    // Labels that aren't set are passed over, so a scene may leave some out.
    auto show = [](Ref<Text>& label, const std::string& text) {
        if (Text* t = label.get()) t->text = text;
    };
    if (controller) {
        show(walkSpeedDisplay, Number(controller->walkSpeed));
        show(runSpeedDisplay, Number(controller->runSpeed));
    }
    if (player) {
        show(maxHealthDisplay, std::to_string(player->maxHealth));
        show(meleeRangeDisplay, Number(player->meleeRange));
        show(meleeDamageDisplay, std::to_string(player->meleeBluntDamage));
    }
    // The sample hangs under the holder and has no cleanup of its own; the pointers into it must
    // not be used after this.
    scene.Destroy(&holder);
}

void CharacterSelect::PlaySoundEffect() {
    AudioSource* source = thisAudioSource.get();
    if (!source) return;
    // Characters 0 and 1 speak navy phrases, those from 2 on pirate ones. An empty list falls back
    // to the button click.
    const auto& phrases = selectedCharacter < 2 ? navyPhrases : piratePhrases;
    if (!phrases.empty()) {
        // The check for an empty list keeps the upper bound from becoming -1; a single phrase
        // gives Between(0, 0).
        const auto& clip = phrases[size_t(runtime().random().Between(0, int(phrases.size()) - 1))];
        if (clip) source->PlayOnce(*clip);
    } else if (buttonClick) {
        source->PlayOnce(*buttonClick);
    }
}

Routine CharacterSelect::Carousel() {
    for (;;) {
        Random& random = runtime().random();
        for (const Ref<Animator>& ref : thisAnimators) {
            Animator* a = ref.get();
            if (!a) continue;
            // Drawn anew for each figure, so they act independently; the field keeps just the last
            // draw.
            randomAction = random.Between(0, 3);
            switch (randomAction) {
                case 0:
                    a->SetFloat("Speed", random.Unit());
                    break;
                case 1:
                    a->SetTrigger("Attack");
                    break;
                case 2:
                    a->SetTrigger("Attack2");
                    break;
                default:
                    a->SetTrigger("Jump");
                    break;
            }
        }
        // This wait is what hands control back; without it the endless loop would never let a
        // frame pass.
        co_await WaitSeconds(float(random.Between(2, 4)));
    }
}

}  // namespace gh
