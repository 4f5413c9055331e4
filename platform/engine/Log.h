#pragma once
// The runtime's log: info, warning and error lines to the terminal and a log file.
// Recent lines stay in memory so tests can check what was said.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace gh {

class LogQuota;

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    explicit Log(std::string name = "");
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Write(LogLevel level, std::string_view text);
    // Appends to this file from now on; an empty path closes it. Returns false if it cannot be opened.
    bool OpenFile(const std::string& path);
    void SetTerminal(bool on) { terminal_ = on; }
    void SetName(std::string name) { name_ = std::move(name); }

    const std::deque<LogLine>& Recent() const { return recent_; }
    bool Contains(LogLevel level, std::string_view fragment) const;
    int Count(LogLevel level) const;
    void ClearRecent() { recent_.clear(); }

private:
    friend class LogQuota;
    std::string name_;
    LogQuota* quota_ = nullptr;  // what lines are charged to now, if anything
    double quotaNow_ = 0;
    bool terminal_ = true;
    std::FILE* file_ = nullptr;
    std::deque<LogLine> recent_;
};

// Write to the current runtime's log, or to a process log when no runtime is current.
void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

}  // namespace gh
