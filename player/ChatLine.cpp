#include "player/ChatLine.h"

namespace gh {

namespace {

// Cuts to at most `length` bytes, never inside a UTF-8 character (continuation bytes: 10xxxxxx).
void CutAt(std::string& text, size_t length) {
    if (text.size() <= length) return;
    size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

}  // namespace

std::string ChatLine::Clean(const std::string& typed) {
    // A line longer than a few times what is kept is cut first, so stripping stays cheap.
    std::string text = typed;
    CutAt(text, 8 * kMaxLength);
    // Until none is left: removing one tag may close another ("<<b>color=red>").
    for (bool removed = true; removed;) {
        removed = false;
        for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
            size_t close = text.find('>', open + 1);
            if (close == std::string::npos) break;
            if (text.find('<', open + 1) < close) continue;  // the innermost opening first
            text.erase(open, close - open + 1);
            removed = true;
            break;
        }
    }
    CutAt(text, kMaxLength);
    return text;
}

}  // namespace gh
