/*
 * Cuts a tagged string into runs of a single colour. Split reads from left to right with a stack
 * of colours whose bottom entry is the caller's and whose top is the colour in force; ParseColour
 * turns the value of a colour tag into numbers. Runs come out in text order and are never empty,
 * so empty input gives an empty list.
 */
#include "platform/render/RichText.h"

#include <charconv>

namespace gh {

namespace {

struct NamedColour {
    std::string_view name;
    Vec4 colour;
};
constexpr NamedColour kNames[] = {
    {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},
    {"lime", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 0.92f, 0.016f, 1}},
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"orange", {1, 0.65f, 0, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},
    {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"brown", {0.65f, 0.16f, 0.16f, 1}},
    {"purple", {0.5f, 0, 0.5f, 1}},
};

bool Hex(std::string_view s, float& out) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + 2, v, 16);
    // from_chars also succeeds on a shorter number, such as "7g", so the end is compared to be
    // sure both digits were read. The caller must pass at least two characters.
    if (ec != std::errc() || end != s.data() + 2) return false;
    out = float(v) / 255.0f;
    return true;
}

}  // namespace

bool RichText::ParseColour(std::string_view value, Vec4& out) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (!value.empty() && value[0] == '#') {
        value.remove_prefix(1);
        if (value.size() != 6 && value.size() != 8) return false;
        // Alpha starts at 1, so six digits give an opaque colour: #ff8000 becomes about (1, 0.502,
        // 0, 1). The result is built aside so that a bad digit leaves `out` untouched.
        Vec4 c(1);
        for (size_t i = 0; i * 2 < value.size(); ++i)
            if (!Hex(value.substr(i * 2, 2), c[int(i)])) return false;
        out = c;
        return true;
    }
    for (const NamedColour& n : kNames)
        if (n.name == value) {
            out = n.colour;
            return true;
        }
    return false;
}

std::vector<TextRun> RichText::Split(std::string_view text, const Vec4& colour) {
    std::vector<TextRun> runs;
    std::vector<Vec4> stack{colour};
    std::string current;
    auto flush = [&] {
        // Has to run before the stack changes, since the gathered text belongs to the colour still
        // on top.
        if (!current.empty()) runs.push_back({std::move(current), stack.back()});
        current.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(i + 1, close - i - 1);
                Vec4 c;
                if (tag.starts_with("color=") && ParseColour(tag.substr(6), c)) {
                    flush();
                    stack.push_back(c);
                    i = close + 1;
                    continue;
                }
                if (tag == "/color") {
                    flush();
                    // The caller's colour stays at the bottom, so a stray closing tag cannot empty
                    // the stack that flush reads from.
                    if (stack.size() > 1) stack.pop_back();
                    i = close + 1;
                    continue;
                }
                if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                    tag.starts_with("size=")) {
                    i = close + 1;
                    continue;
                }
            }
        }
        current += text[i++];
    }
    flush();
    return runs;
}

}  // namespace gh
