/*
 * Records completed progressions in a short list in memory and, when there is a path, appends them
 * to a file from a writer thread. The frame's thread turns an event into a line and queues it
 * under the mutex; the writer takes the whole queue at once and writes with the mutex released.
 * Two conditions link them: wake_ tells the writer of work or of the stop, drained_ tells Flush
 * that a batch is done.
 */
#include "platform/services/AnalyticsService.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace gh {

namespace {

std::string UtcNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

AnalyticsService::AnalyticsService(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) writer_ = std::thread([this] { Write(); });
}

AnalyticsService::~AnalyticsService() {
    if (!writer_.joinable()) return;
    {
        // Set under the mutex, so the change cannot fall between the writer's test of its
        // condition and its going to sleep, which would leave join waiting for ever.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

AnalyticsService& AnalyticsService::Current() {
    std::shared_ptr<AnalyticsService>& service = current_.get();
    if (!service) {
        const std::string& settings = Runtime::Current().options().settingsPath;
        std::string path;
        if (!settings.empty()) path = (std::filesystem::path(settings).parent_path() / kFileName).string();
        service = std::make_shared<AnalyticsService>(path);
    }
    return *service;
}

bool AnalyticsService::ProgressionComplete(const std::string& name) {
    if (faultHook_ && !faultHook_()) return false;
    AnalyticsEvent e{UtcNow(), name, "complete"};
    recent_.push_back(e);
    if (recent_.size() > kRecent) recent_.pop_front();
    // Without a writer the event counts as accepted once it is in the recent list.
    if (!writer_.joinable()) return true;
    nlohmann::json line{{"time", e.time}, {"event", e.name}, {"value", e.value}};
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(line.dump());
        failed = std::exchange(writeFailed_, false);
    }
    // Told on the frame's thread, once a failure: the log belongs to it.
    if (failed && !warned_) {
        warned_ = true;
        LogWarning("analytics events could not be written to " + path_);
    }
    wake_.notify_one();
    return true;
}

void AnalyticsService::Flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the writer may still hold a batch it has taken. Lines of
    // a failed write are not queued again, so the wait ends after the attempt, whether or not it
    // succeeded.
    drained_.wait(lock, [this] { return !writer_.joinable() || (queue_.empty() && !writing_); });
}

void AnalyticsService::Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // A stop with lines still queued goes on to write them and returns on the next round.
        if (queue_.empty() && stop_) return;
        std::deque<std::string> lines;
        lines.swap(queue_);
        writing_ = true;
        lock.unlock();
        // Appending whole lines: a crash loses at most the lines not yet written, never a
        // line's half.
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        bool ok = false;
        if (std::FILE* f = std::fopen(path_.c_str(), "ab")) {
            ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            // The close comes first in the expression so that it also happens after a short write;
            // it flushes the buffer, so its failure counts too.
            ok = std::fclose(f) == 0 && ok;
        }
        lock.lock();
        writing_ = false;
        if (!ok) writeFailed_ = true;
        drained_.notify_all();
    }
}

}  // namespace gh
