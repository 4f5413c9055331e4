#pragma once
// The player's name on the main menu: loaded from the stored settings at start, shown with a
// placeholder when none was set, and replaced by the typed text when a name change is granted.
#include <string>

#include "platform/engine/Component.h"

namespace gh {

class Text;
class TextField;

class nameSave : public Component {
public:
    static constexpr const char* kNameKey = "PLAYERSAVENAME";
    static constexpr const char* kPlaceholder = "Guest35135";

    std::string playerName;
    Text* playerNameText = nullptr;
    TextField* inputName = nullptr;

    void OnBegin() override;
    void nameChange();
};

}  // namespace gh
