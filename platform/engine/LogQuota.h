#pragma once
// Log lines charged to one source, such as a client's connection: at most `perSecond` a second
// after a burst, so no peer can fill the log. Lines over the quota are counted, and the count is
// reported with the next line that gets through (or by Report when the source goes).
#include <string>

#include "platform/engine/TokenBucket.h"

namespace gh {

class Log;

class LogQuota {
public:
    LogQuota(double perSecond, double burst, std::string source);

    // While a scope lives, lines written to the log are charged to the quota.
    class Scope {
    public:
        Scope(Log& log, LogQuota* quota, double now);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Log& log_;
        LogQuota* previous_ = nullptr;
        double previousNow_;
    };

    // Writes the count of held-back lines, if any, uncharged.
    void Report(Log& log);
    int heldBack() const { return heldBack_; }
    void SetSource(std::string source) { source_ = std::move(source); }

private:
    friend class Log;
    std::string TakeHeldBackLine();
    TokenBucket bucket_;
    std::string source_;
    int heldBack_ = 0;
};

}  // namespace gh
