#pragma once
// What the panther and the gator share: they rest at home while hunger grows, then walk to
// random points of their hunt biome; resting or hunting they bite the nearest player who comes
// close until it dies or gets away, and walk home afterwards.
#include <memory>

#include "creatures/NetworkMob.h"

namespace gh {

class Hunter : public NetworkMob {
public:
    Hunter();

    const Biome* huntBiome = nullptr;  // where hunt destinations are chosen
    int damage = 40;
    float attackDelay = 2;
    Vec3 destination{0, 0, 0};  // the current hunt destination
    std::shared_ptr<const AudioClip> attackSoundEffect;
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;
    float lastAttackTime = 0;
    float hunger = 0;  // idle ticks so far; never reset
    float nextHunger = 0;

    void Disengage(ILivingEntity* entity) override;

protected:
    void InitMob() override;
    void ManageState() override;

    // The species' differences.
    virtual float NoticeDistance() const = 0;
    virtual float BiteReach2() const = 0;  // squared
    virtual const char* SpeciesWord() const = 0;
    virtual void SetRestingPace() {}
    virtual void SetChasingPace() {}

private:
    void FindPlayer(float distance);
    void GetRandomHuntTarget();
    void DrawNextHunger();
};

}  // namespace gh
