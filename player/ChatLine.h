#pragma once
// What the server lets through of a line a player typed: no rich-text tags (a player must not
// colour a line or pass it off as the game's own message) and at most kMaxLength bytes, cut
// where a character ends.
#include <string>

namespace gh {

class ChatLine {
public:
    static constexpr size_t kMaxLength = 200;

    static std::string Clean(const std::string& typed);
};

}  // namespace gh
