#pragma once
// The text over a player's head: shows the player's replicated name to everyone who sees it.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class NetworkPlayer;
class Text;

class NameLabel : public Component {
public:
    Ref<NetworkPlayer> player;
    Ref<Text> label;

    // The name may arrive with the first state or change later; a look each frame costs little.
    // Where nothing is drawn the label rests once it shows a name: a player is named once, when
    // it joins.
    void OnFrame() override;
};

}  // namespace gh
