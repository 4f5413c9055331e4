#pragma once
// A provider whose outcomes a test sets: how many loads fail next, how long loading takes,
// whether showing fails or pays no reward. It keeps count of what it was asked.
#include <array>
#include <string>
#include <vector>

#include "platform/services/AdvertProvider.h"

namespace gh {

class ScriptedAdvertProvider : public AdvertProvider {
public:
    struct Unit {
        int failNextLoads = 0;
        std::vector<double> loadTimes;  // real time of each load request
        int shows = 0;
    };
    double loadSeconds = 0;
    bool failDisplay = false;
    bool reward = true;
    double showSeconds = 1;

    Unit& unit(AdvertKind kind) { return units_[kind == AdvertKind::Rewarded ? 1 : 0]; }

    void Initialize(const std::string& key) override;
    void Load(AdvertKind kind, const std::string& unitId) override;
    void Show(AdvertKind kind, const std::string& unitId) override;
    void Step(double realNow) override;

private:
    std::array<Unit, 2> units_;
};

}  // namespace gh
