/*
 * Charges a log's lines to a quota for a scope's lifetime and words the held-back count.
 */
#include "platform/engine/LogQuota.h"

#include "platform/engine/Log.h"

namespace gh {

LogQuota::LogQuota(double perSecond, double burst, std::string source)
    : bucket_(perSecond, burst), source_(std::move(source)) {}

// previousNow_ is read before Charge overwrites it, so nested scopes restore both quota and time.
LogQuota::Scope::Scope(Log& log, LogQuota* quota, double now) : log_(log), previousNow_(log.quotaNow_) {
    previous_ = log.Charge(quota, now);
}

LogQuota::Scope::~Scope() {
    log_.Charge(previous_, previousNow_);
}

std::string LogQuota::TakeHeldBackLine() {
    int n = heldBack_;
    heldBack_ = 0;
    return std::to_string(n) + " more log lines caused by " + source_ + " were held back";
}

void LogQuota::Report(Log& log) {
    if (heldBack_ == 0) return;
    // Uncharged, since a refusal would lose the count just reset.
    Scope uncharged(log, nullptr, 0);
    log.Write(LogLevel::Warning, TakeHeldBackLine());
}

}  // namespace gh
