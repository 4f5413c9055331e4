/*
 * Hands out the queued events that have come due, taking them off the queue first, so a report can
 * queue more without disturbing the loop.
 */
#include "platform/services/AdvertProvider.h"

namespace gh {

void AdvertProvider::ReportDue(double realNow) {
    now_ = realNow;
    std::vector<Due> ready;
    for (auto it = due_.begin(); it != due_.end();) {
        if (it->at <= now_) {
            ready.push_back(*it);
            it = due_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Due& d : ready)
        if (report) report(d.kind, d.event);
}

}  // namespace gh
