#pragma once
// The chosen character, shared by the menu and the connection: its number is sent on every
// connection.
#include "platform/engine/PerRuntime.h"

namespace gh {

class CharacterSelect {
public:
    static inline PerRuntime<int> selectedCharacter{0};
};

}  // namespace gh
