#pragma once
// A line of text the player types.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace gh {

class InputField : public Component {
public:
    bool interactable = true;
    int characterLimit = 0;  // 0: no limit
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Cuts to characterLimit; onValueChanged runs when the text changed.
    void SetText(const std::string& text);
    // The player finished typing (enter, or focus lost): onEndEdit gets the text.
    void EndEdit();
    // What a test does for a player: type the text and finish.
    void Submit(const std::string& text);

private:
    std::string text_;
};

}  // namespace gh
