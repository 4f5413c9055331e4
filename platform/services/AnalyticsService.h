#pragma once
// The analytics service of a runtime: progression events by name, each appended as one JSON
// line (time, event, value) to a file by a writer thread, so a frame never waits on the disk.
// Without a file (tests, a runtime that keeps its settings in memory) events are only kept in
// the recent list.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/PerRuntime.h"

namespace gh {

class Runtime;

struct AnalyticsEvent {
    std::string time;  // UTC, ISO 8601
    std::string name;
    std::string value;
};

class AnalyticsService {
public:
    static constexpr const char* kFileName = "analytics.jsonl";
    static constexpr size_t kRecent = 256;

    explicit AnalyticsService(std::string path);
    // Writes what is queued, then stops the writer.
    ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    // The current runtime's service, made on first use: its file lies beside the runtime's
    // stored settings.
    static AnalyticsService& Current();

    // A progression event with status complete. False when the service refused it.
    bool ProgressionComplete(const std::string& name);

    const std::deque<AnalyticsEvent>& recent() const { return recent_; }
    const std::string& path() const { return path_; }
    // Blocks until the writer has written everything queued (tests, shutdown).
    void Flush();
    // Makes every send fail while it returns false (tests of a failing service).
    void SetFaultHook(std::function<bool()> hook) { faultHook_ = std::move(hook); }

private:
    void Write();

    std::string path_;
    std::deque<AnalyticsEvent> recent_;
    std::function<bool()> faultHook_;

    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<std::string> queue_;  // lines not yet written
    bool writing_ = false;
    bool stop_ = false;
    bool writeFailed_ = false;
    bool warned_ = false;  // frame thread only
    std::thread writer_;

    static inline PerRuntime<std::shared_ptr<AnalyticsService>> current_{};
};

}  // namespace gh
