#pragma once
// The jungle's hunter: it notices a player near its resting place, sprints while it chases, and
// charges a player who fires a gun or sets off a blast within 50 units.
#include "creatures/Hunter.h"

namespace gh {

class NetworkPanther : public Hunter {
public:
    float playerDistanceSensitivity = 5;  // how near a resting panther notices a player

    void NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) override;

protected:
    float NoticeDistance() const override { return playerDistanceSensitivity; }
    float BiteReach2() const override { return 9; }
    const char* SpeciesWord() const override { return "panther"; }
    void SetRestingPace() override;
    void SetChasingPace() override;
};

}  // namespace gh
