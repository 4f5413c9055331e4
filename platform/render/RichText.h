#pragma once
// Colour tags in screen text: "<color=#ff0000>red</color>", "<color=yellow>...</color>", nested.
// Bold, italic and size tags are taken out (one face, one size per text). A tag that is not
// closed by '>' or not known stays as written.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

struct TextRun {
    std::string text;
    Vec4 colour;
};

class RichText {
public:
    static std::vector<TextRun> Split(std::string_view text, const Vec4& colour);
    // "#rrggbb", "#rrggbbaa" or a colour name; false if none of these.
    static bool ParseColour(std::string_view value, Vec4& out);
};

}  // namespace gh
