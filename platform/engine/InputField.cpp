/*
 * Holds typed text and tells listeners when it changes or editing ends.
 */
#include "platform/engine/InputField.h"

namespace gh {

void InputField::SetText(const std::string& text) {
    std::string cut = characterLimit > 0 && text.size() > size_t(characterLimit)
                          ? text.substr(0, size_t(characterLimit))
                          : text;
    // Compared after cutting: with limit 3, "abcd" over "abc" changes nothing and raises no event.
    if (cut == text_) return;
    text_ = std::move(cut);
    onValueChanged.Invoke(text_);
}

void InputField::EndEdit() {
    onEndEdit.Invoke(text_);
}

void InputField::Submit(const std::string& text) {
    if (!interactable || !isActiveAndEnabled()) return;
    SetText(text);
    EndEdit();
}

}  // namespace gh
