#pragma once
// A line of text the player types.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace gh {

class TextField : public Component {
public:
    bool acceptsInput = true;
    int maxLength = 0;  // 0: no limit
    UiEvent<const std::string&> onChanged;
    UiEvent<const std::string&> onFinished;

    const std::string& text() const { return text_; }
    // Cuts to maxLength; onChanged runs when the text changed.
    void SetText(const std::string& text);
    // The player finished typing (enter, or focus lost): onFinished gets the text.
    void Finish();
    // What a test does for a player: type the text and finish.
    void Submit(const std::string& text);

private:
    std::string text_;
};

}  // namespace gh
