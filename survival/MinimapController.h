#pragma once
// Moves the minimap camera after the player: it keeps AddValue above the followed point and
// closes in faster the farther it is, standing still within distdiff.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class MinimapController : public Component {
public:
    ObjectHandle player;  // the object tagged "Player", once it exists
    ObjectHandle target;  // the player's child 2, the point followed
    float time = 0.5f;
    float distance = 0;
    float AddValue = 0;  // setting
    float distdiff = 0;  // setting
    bool isplayerspawned = false;

    void OnAfterFrame() override;
};

}  // namespace gh
