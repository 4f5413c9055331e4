#pragma once
// The dedicated server's settings file: lines of key=value. A "#" starts a comment; blanks
// around keys and values are allowed; keys are compared without regard to case. Every value is
// an integer except the password's and the chunk work time's (a decimal number). A line with an unknown key
// or a value that does not fit is skipped with a warning that names its line; the other lines still count.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

class ServerSettingsFile {
public:
    struct Entry {
        std::string key;  // lower case
        int value = 0;
        double number = 0;  // the value as a number: the integer, or the decimal one
        std::string text;   // the value as written (the password's)
        int line = 0;
    };
    struct Contents {
        std::vector<Entry> entries;
        std::vector<std::string> warnings;
    };

    static constexpr const char* kFileName = "server.config";
    // Larger files, and anything but a regular file, are not read.
    static constexpr size_t kMaxBytes = 64 * 1024;

    static Contents Parse(std::string_view text);
    static std::optional<int> ParseInt(std::string_view text);
    // A finite decimal number such as "0.5", "-2" or "+1e-1"; no hexadecimal, infinity or NaN.
    static std::optional<double> ParseDecimal(std::string_view text);
    // Reads the file at path if it is a regular file of at most kMaxBytes. Nothing when it does
    // not exist; otherwise its text, or an error that says why it was not read.
    static std::optional<std::string> Read(const std::string& path, std::string& error);
};

}  // namespace gh
