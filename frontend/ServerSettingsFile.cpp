#include "frontend/ServerSettingsFile.h"

#include <cctype>
#include <charconv>

namespace gh {

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<int> ServerSettingsFile::ParseInt(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<ServerSettingsFile::Entry> ServerSettingsFile::Parse(std::string_view text) {
    std::vector<Entry> out;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view rest = line.substr(eq + 1);
        std::optional<int> value = ParseInt(rest.substr(0, rest.find('=')));
        if (!value) continue;
        std::string key(Trim(line.substr(0, eq)));
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        out.push_back({std::move(key), *value});
    }
    return out;
}

}  // namespace gh
