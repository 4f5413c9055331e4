#pragma once
// Where adverts come from. A provider starts work when asked and reports what happened later,
// from Step, through `report`. It runs in real time: game time stands still while one shows.
#include <functional>
#include <string>
#include <vector>

namespace gh {

enum class AdvertKind { Interstitial, Rewarded };
enum class AdvertEvent {
    Initialized,
    Loaded,
    LoadFailed,
    DisplayFailed,
    Displayed,
    Clicked,
    Hidden,
    RewardReceived
};

class AdvertProvider {
public:
    virtual ~AdvertProvider() = default;

    virtual void Initialize(const std::string& key) = 0;
    virtual void Load(AdvertKind kind, const std::string& unitId) = 0;
    virtual void Show(AdvertKind kind, const std::string& unitId) = 0;
    // Called once a frame with the runtime's real time.
    virtual void Step(double realNow) = 0;

    std::function<void(AdvertKind, AdvertEvent)> report;

protected:
    // Reports an event `seconds` after the last step's time.
    void Later(double seconds, AdvertKind kind, AdvertEvent event) {
        due_.push_back({now_ + seconds, kind, event});
    }
    // Takes the time and reports every event due by then, in order. Events that a report asks
    // for wait for a later step.
    void ReportDue(double realNow);
    double now() const { return now_; }

private:
    struct Due {
        double at;
        AdvertKind kind;
        AdvertEvent event;
    };
    double now_ = 0;
    std::vector<Due> due_;
};

}  // namespace gh
