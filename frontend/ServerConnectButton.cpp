/*
 * Ties one list entry to the main menu: at its start it finds the menu, its label and its sound
 * source and listens to its own button. A press passes serverID to the menu, then opens the
 * password panel.
 */
#include "frontend/ServerConnectButton.h"

#include "frontend/MainMenu.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Text.h"

namespace gh {

void ServerConnectButton::OnBegin() {
    mainMenu = runtime().scene().FindComponent<MainMenu>();
    ButtonLabel = object().FindInChildren<Text>();
    // The name is copied once, so hostName must be set before this runs.
    if (Text* label = ButtonLabel.get()) label->text = hostName;
    thisAudioSource = object().FindInChildren<AudioSource>(true);
    if (auto* button = object().GetComponent<Button>()) button->onPress.Listen([this] { OnClick(); });
}

void ServerConnectButton::OnClick() {
    if (!isLive()) return;
    SetEnabled(false);  // one press per button
    if (AudioSource* source = thisAudioSource.get(); source && ButtonClick) source->PlayOnce(*ButtonClick);
    if (MainMenu* menu = mainMenu.get()) {
        menu->SetServerID(serverID);
        menu->ShowClientPasswordPanel();
    }
}

void ServerConnectButton::OnHover() {
    if (AudioSource* source = thisAudioSource.get(); source && ButtonHighlight)
        source->PlayOnce(*ButtonHighlight);
}

}  // namespace gh
