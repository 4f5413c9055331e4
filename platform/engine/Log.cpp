#include "platform/engine/Log.h"

#include <ctime>

#include "platform/engine/LogQuota.h"
#include "platform/engine/Runtime.h"

namespace gh {

namespace {
constexpr size_t kRecentLines = 2000;

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

Log& ProcessLog() {
    static Log log;
    return log;
}

Log& CurrentLog() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->log() : ProcessLog();
}
}  // namespace

Log::Log(std::string name) : name_(std::move(name)) {}

Log::~Log() {
    if (file_) std::fclose(file_);
}

bool Log::OpenFile(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (path.empty()) return true;
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void Log::Write(LogLevel level, std::string_view text) {
    if (LogQuota* quota = quota_) {
        if (!quota->bucket_.Take(quotaNow_)) {
            ++quota->heldBack_;
            return;
        }
        quota->Report(*this);
    }
    recent_.push_back({level, std::string(text)});
    if (recent_.size() > kRecentLines) recent_.pop_front();
    std::string prefix = name_.empty() ? "" : "[" + name_ + "] ";
    if (terminal_) {
        std::fprintf(stderr, "%s%s: %.*s\n", prefix.c_str(), LevelName(level), int(text.size()), text.data());
    }
    if (file_) {
        std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::fprintf(file_, "%s %s%s: %.*s\n", stamp, prefix.c_str(), LevelName(level), int(text.size()),
                     text.data());
        std::fflush(file_);
    }
}

bool Log::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& line : recent_)
        if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
    return false;
}

int Log::Count(LogLevel level) const {
    int n = 0;
    for (const auto& line : recent_) n += line.level == level;
    return n;
}

void LogInfo(std::string_view text) {
    CurrentLog().Write(LogLevel::Info, text);
}
void LogWarning(std::string_view text) {
    CurrentLog().Write(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
    CurrentLog().Write(LogLevel::Error, text);
}

}  // namespace gh
