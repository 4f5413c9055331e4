/*
 * Reads the settings file and turns its text into entries and warnings, in two independent steps.
 * Read deals with the file system and reports a missing file differently from an unreadable one;
 * Parse goes line by line, with ParseInt and ParseDecimal accepting a value only if the whole text
 * fits. Ranges are not checked here, and a key given twice yields two entries in file order, so
 * both matters are left to the user of the entries.
 */
#include "frontend/ServerSettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace gh {

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Parse lowers a key before the lookup, so names added here must be lower case to match.
constexpr const char* kIntegerKeys[] = {"servermode",     "cannibalsamount", "birdsamount",
                                        "wildlifeamount", "islandsize",      "port",
                                        "maxconnections", "maxperaddress",   "generationworkers"};
constexpr const char* kDecimalKeys[] = {"chunkworkmilliseconds"};
constexpr const char* kPasswordKey = "password";

template <size_t N>
bool IsOneOf(const std::string& key, const char* const (&keys)[N]) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}
}  // namespace

std::optional<int> ServerSettingsFile::ParseInt(std::string_view text) {
    text = Trim(text);
    // std::from_chars takes a leading minus but no plus, so the plus is removed first: "+5" gives
    // 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects overflow as well as leftovers: "12x" stops at the x, and 3000000000 is out of range
    // for a 32-bit int.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ServerSettingsFile::ParseDecimal(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

ServerSettingsFile::Contents ServerSettingsFile::Parse(std::string_view text) {
    Contents out;
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so warnings match the line numbers an editor shows.
        ++number;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // The cut at "#" comes before the key is known, so it applies to a password as well:
        // "password=ab#c" yields "ab".
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        auto warn = [&](const std::string& what) {
            out.warnings.push_back("line " + std::to_string(number) + ": " + what + "; skipped");
        };
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            warn("not of the form key=value");
            continue;
        }
        std::string key(Trim(line.substr(0, eq)));
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string_view rest = line.substr(eq + 1);
        Entry entry{key, 0, 0, std::string(Trim(rest)), number};
        // The password is kept whole in text, including any later "=": "password=a=b" yields
        // "a=b". Its value and number stay 0.
        if (key == kPasswordKey) {
            out.entries.push_back(std::move(entry));
            continue;
        }
        // Text after a second "=" does not count.
        const std::string_view written = rest.substr(0, rest.find('='));
        if (IsOneOf(key, kDecimalKeys)) {
            // This number hides the line counter of the same name; warn still reports the counter,
            // which it captured earlier.
            std::optional<double> number = ParseDecimal(written);
            if (!number) {
                warn("the value of " + key + " is not a number");
                continue;
            }
            entry.number = *number;
            out.entries.push_back(std::move(entry));
            continue;
        }
        if (!IsOneOf(key, kIntegerKeys)) {
            warn("unknown key '" + key + "'");
            continue;
        }
        std::optional<int> value = ParseInt(written);
        if (!value) {
            warn("the value of " + key + " is not an integer");
            continue;
        }
        entry.value = *value;
        entry.number = *value;
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// An empty optional means no such file, while an empty string with error set means it could not be
// read. The caller must pass an empty error, since text already in it would discard what was read.
std::optional<std::string> ServerSettingsFile::Read(const std::string& path, std::string& error) {
    // Opened without blocking, and looked at through the open descriptor: a FIFO or a device
    // put in the file's place can neither hang the start nor feed it without end.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        error = std::strerror(errno);
        return std::string();
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else if (size_t(st.st_size) > kMaxBytes) {
        error = "larger than " + std::to_string(kMaxBytes / 1024) + " KB";
    } else {
        char buffer[4096];
        ssize_t n = 0;
        // Stops at most one 4096-byte buffer past the limit, however much the file has grown.
        while (text.size() <= kMaxBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        if (n < 0)
            error = std::strerror(errno);
        else if (text.size() > kMaxBytes)  // it grew while being read
            error = "larger than " + std::to_string(kMaxBytes / 1024) + " KB";
    }
    ::close(fd);
    // Drops a partly read text, so a failure does not pass for a shorter file.
    if (!error.empty()) text.clear();
    return text;
}

}  // namespace gh
