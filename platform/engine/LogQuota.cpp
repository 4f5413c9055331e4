#include "platform/engine/LogQuota.h"

#include "platform/engine/Log.h"

namespace gh {

LogQuota::LogQuota(double perSecond, double burst, std::string source)
    : bucket_(perSecond, burst), source_(std::move(source)) {}

LogQuota::Scope::Scope(Log& log, LogQuota* quota, double now)
    : log_(log), previous_(log.quota_), previousNow_(log.quotaNow_) {
    log.quota_ = quota;
    log.quotaNow_ = now;
}

LogQuota::Scope::~Scope() {
    log_.quota_ = previous_;
    log_.quotaNow_ = previousNow_;
}

void LogQuota::Report(Log& log) {
    if (heldBack_ == 0) return;
    Scope uncharged(log, nullptr, 0);
    int n = heldBack_;
    heldBack_ = 0;
    log.Write(LogLevel::Warning,
              std::to_string(n) + " more log lines caused by " + source_ + " were held back");
}

}  // namespace gh
