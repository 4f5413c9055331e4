#pragma once
// A harmless animal on the walkable ground: it runs to random points of its biome when a player
// comes within 4 units, when it is hurt, or when a gunshot or blast goes off within 50 units,
// and walks home once the danger is over.
#include <memory>

#include "creatures/NetworkMob.h"

namespace gh {

class NetworkPig : public NetworkMob {
public:
    NetworkPig();

    const Biome* huntBiome = nullptr;  // where flee points are chosen
    Vec3 destination{0, 0, 0};         // the current flee point
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;

    void NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) override;
    // The nearest player closer than distance becomes the target, and the pig runs.
    void FindPlayer(float distance);
    void FleeToRandomPosition();

protected:
    void InitMob() override;
    void ManageState() override;

private:
    // Its agent is on the way to the flee point.
    bool RunningToDestination() const;
};

}  // namespace gh
