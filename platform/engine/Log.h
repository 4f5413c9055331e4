#pragma once
// The runtime's log: debug, info, warning and error lines to the terminal and a log file that
// is rotated at 10 MB (three old files kept). Lines below the chosen level are not written out.
// Recent lines, debug ones too, stay in memory so tests can check what was said. Safe to write
// from other threads (a writer thread's errors).
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace spdlog {
class logger;
}

namespace gh {

class LogQuota;

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static constexpr size_t kFileBytes = 10 * 1024 * 1024;
    static constexpr size_t kOldFiles = 3;

    explicit Log(std::string name = "");
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Write(LogLevel level, std::string_view text);
    // Writes to this file from now on; an empty path closes it. Returns false if it cannot be opened.
    bool OpenFile(const std::string& path);
    void SetTerminal(bool on);
    void SetName(std::string name);
    // Lines below this level are kept in memory only.
    void SetLevel(LogLevel level);
    LogLevel level() const { return level_; }
    // The current runtime's log, else the process log: what LogInfo and the rest write to.
    static Log& Current();
    // "debug", "info", "warning" or "error".
    static std::optional<LogLevel> ParseLevel(std::string_view name);

    const std::deque<LogLine>& Recent() const { return recent_; }
    bool Contains(LogLevel level, std::string_view fragment) const;
    int Count(LogLevel level) const;
    void ClearRecent() { recent_.clear(); }

private:
    friend class LogQuota;
    void Rebuild();
    void WriteLine(LogLevel level, std::string_view text);
    // Charges this thread's lines to `quota` (null: to nobody); returns the previous one.
    LogQuota* Charge(LogQuota* quota, double now);

    std::string name_;
    LogQuota* quota_ = nullptr;  // what lines of quotaThread_ are charged to now, if anything
    double quotaNow_ = 0;
    std::thread::id quotaThread_;
    bool terminal_ = true;
    std::string filePath_;
    LogLevel level_ = LogLevel::Info;
    std::shared_ptr<spdlog::logger> out_;
    std::deque<LogLine> recent_;
    mutable std::mutex mutex_;
};

// Write to the current runtime's log, or to a process log when no runtime is current.
void LogDebug(std::string_view text);
void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

}  // namespace gh
