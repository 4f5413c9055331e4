/*
 * Sends each line to a bounded list in memory and to a spdlog logger with terminal and file
 * outputs. Write applies the quota set by Charge, then WriteLine stores and emits the line. A
 * change of name, terminal or file builds a new logger through Rebuild. One mutex guards these
 * steps, and the private helpers rely on their caller holding it.
 */
#include "platform/engine/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "platform/engine/LogQuota.h"
#include "platform/engine/Runtime.h"

namespace gh {

namespace {
constexpr size_t kRecentLines = 2000;

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return spdlog::level::debug;
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Made on first use and shared by all callers that have no current runtime.
Log& ProcessLog() {
    static Log log;
    return log;
}

}  // namespace

Log& Log::Current() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->log() : ProcessLog();
}

Log::Log(std::string name) : name_(std::move(name)) {
    Rebuild();
}

Log::~Log() = default;

// Matches exact lower-case names; anything else gives nullopt.
std::optional<LogLevel> Log::ParseLevel(std::string_view name) {
    if (name == "debug") return LogLevel::Debug;
    if (name == "info") return LogLevel::Info;
    if (name == "warning") return LogLevel::Warning;
    if (name == "error") return LogLevel::Error;
    return std::nullopt;
}

// Callers hold mutex_, except the constructor. out_ is replaced only after every sink is made, so
// a sink that throws leaves the old logger in place.
void Log::Rebuild() {
    std::vector<spdlog::sink_ptr> sinks;
    const std::string prefix = name_.empty() ? "" : "[" + name_ + "] ";
    if (terminal_) {
        auto terminal = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        terminal->set_pattern(prefix + "%l: %v");
        sinks.push_back(terminal);
    }
    if (!filePath_.empty()) {
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(filePath_, kFileBytes, kOldFiles);
        file->set_pattern("%Y-%m-%d %H:%M:%S " + prefix + "%l: %v");
        sinks.push_back(file);
    }
    out_ = std::make_shared<spdlog::logger>("gullhaven", sinks.begin(), sinks.end());
    // A new logger starts at spdlog's default level, so the chosen one is set again.
    out_->set_level(ToSpd(level_));
    // A line is on disk when Write returns: a crash right after it loses nothing.
    out_->flush_on(spdlog::level::debug);
}

bool Log::OpenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    filePath_ = path;
    try {
        Rebuild();
    } catch (const std::exception&) {  // spdlog reports a file it cannot open this way only
        // Without clearing the path, this second Rebuild would try the same file and throw again.
        // The log goes on without a file, even if one was open before.
        filePath_.clear();
        Rebuild();
        return false;
    }
    return true;
}

void Log::SetTerminal(bool on) {
    std::lock_guard lock(mutex_);
    terminal_ = on;
    Rebuild();
}

void Log::SetName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    Rebuild();
}

void Log::SetLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
    out_->set_level(ToSpd(level));
}

void Log::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    // Lines below the level stay in memory only, so they cost no quota.
    if (LogQuota* quota = quota_; quota && level >= level_ && std::this_thread::get_id() == quotaThread_) {
        // A refused line is only counted: it reaches neither the outputs nor recent_.
        if (!quota->bucket_.Take(quotaNow_)) {
            ++quota->heldBack_;
            return;
        }
        // After three refusals, the next accepted line is preceded by a warning that counts 3. It
        // goes through WriteLine because Write would lock mutex_ a second time, and so it takes
        // nothing from the bucket.
        if (quota->heldBack_ > 0) WriteLine(LogLevel::Warning, quota->TakeHeldBackLine());
    }
    WriteLine(level, text);
}

// The calling thread becomes the charged one, and `now` stays the bucket's time until the next
// Charge.
LogQuota* Log::Charge(LogQuota* quota, double now) {
    std::lock_guard lock(mutex_);
    LogQuota* previous = quota_;
    quota_ = quota;
    quotaNow_ = now;
    quotaThread_ = std::this_thread::get_id();
    return previous;
}

void Log::WriteLine(LogLevel level, std::string_view text) {
    recent_.push_back({level, std::string(text)});
    if (recent_.size() > kRecentLines) recent_.pop_front();
    // Passed as an argument, so braces in the text are not read as a format.
    out_->log(ToSpd(level), "{}", text);
}

bool Log::Contains(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : recent_)
        if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
    return false;
}

int Log::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : recent_) n += line.level == level;
    return n;
}

void LogDebug(std::string_view text) {
    Log::Current().Write(LogLevel::Debug, text);
}
void LogInfo(std::string_view text) {
    Log::Current().Write(LogLevel::Info, text);
}
void LogWarning(std::string_view text) {
    Log::Current().Write(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
    Log::Current().Write(LogLevel::Error, text);
}

}  // namespace gh
