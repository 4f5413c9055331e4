/*
 * Answers requests with the outcomes a test has set, queued through Later and reported from Step,
 * so that the test decides the timing through the time it passes in.
 */
#include "platform/services/ScriptedAdvertProvider.h"

namespace gh {

void ScriptedAdvertProvider::Initialize(const std::string&) {
    Later(0, AdvertKind::Interstitial, AdvertEvent::Initialized);
}

void ScriptedAdvertProvider::Load(AdvertKind kind, const std::string&) {
    Unit& u = unit(kind);
    u.loadTimes.push_back(now());
    // With a count of 2, the next two loads of this kind fail and the third succeeds.
    if (u.failNextLoads > 0) {
        --u.failNextLoads;
        Later(loadSeconds, kind, AdvertEvent::LoadFailed);
    } else {
        Later(loadSeconds, kind, AdvertEvent::Loaded);
    }
}

void ScriptedAdvertProvider::Show(AdvertKind kind, const std::string&) {
    // Counted before the outcome is chosen, so a failed display is a show too.
    ++unit(kind).shows;
    if (failDisplay) {
        Later(0, kind, AdvertEvent::DisplayFailed);
        return;
    }
    Later(0, kind, AdvertEvent::Displayed);
    if (kind == AdvertKind::Rewarded && reward) Later(showSeconds, kind, AdvertEvent::RewardReceived);
    Later(showSeconds, kind, AdvertEvent::Hidden);
}

void ScriptedAdvertProvider::Step(double realNow) {
    ReportDue(realNow);
}

}  // namespace gh
