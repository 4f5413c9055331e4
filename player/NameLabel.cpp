/*
 * Copies the player's name into the label when the two differ, and pauses its own frame hook once
 * a headless run has one.
 */
#include "player/NameLabel.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Text.h"
#include "player/NetworkPlayer.h"

namespace gh {

void NameLabel::OnFrame() {
    NetworkPlayer* p = player.get();
    Text* t = label.get();
    if (!p || !t) return;
    if (t->text != p->playerName.get()) t->text = p->playerName.get();
    if (runtime().headless() && !t->text.empty()) PauseFrameHook(true);
}

}  // namespace gh
