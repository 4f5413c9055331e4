/*
 * Carries the player's name between the stored settings, `playerName` and the menu label, at start
 * and on each `nameChange`.
 */
#include "frontend/nameSave.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"

namespace gh {

void nameSave::OnBegin() {
    // The current value is the default, so a name preset on the component stays when none is
    // stored.
    playerName = runtime().settings().GetString(kNameKey, playerName);
    // The placeholder is only shown, never stored.
    if (playerNameText) playerNameText->text = playerName.empty() ? kPlaceholder : playerName;
}

void nameSave::nameChange() {
    if (!inputName) return;
    playerName = inputName->text();
    runtime().settings().SetString(kNameKey, playerName);
    if (playerNameText) playerNameText->text = playerName;
}

}  // namespace gh
