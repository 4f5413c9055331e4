/*
 * Stores typed text and reports it: Submit does nothing unless the field is live and accepts
 * input, and onFinished runs even when the text is unchanged.
 */
#include "platform/engine/TextField.h"

namespace gh {

void TextField::SetText(const std::string& text) {
    std::string cut =
        maxLength > 0 && text.size() > size_t(maxLength) ? text.substr(0, size_t(maxLength)) : text;
    if (cut == text_) return;
    text_ = std::move(cut);
    onChanged.Run(text_);
}

void TextField::Finish() {
    onFinished.Run(text_);
}

void TextField::Submit(const std::string& text) {
    if (!acceptsInput || !isLive()) return;
    SetText(text);
    Finish();
}

}  // namespace gh
