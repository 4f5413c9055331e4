#pragma once
// The dedicated server's settings file: lines of key=integer. A line counts only when the text
// after the first "=" (up to a second "=") is a 32-bit integer, blanks around it allowed; the
// key is trimmed and compared without regard to case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

class ServerSettingsFile {
public:
    struct Entry {
        std::string key;  // lower case
        int value;
    };

    static constexpr const char* kFileName = "server.config";

    static std::vector<Entry> Parse(std::string_view text);
    static std::optional<int> ParseInt(std::string_view text);
};

}  // namespace gh
