#pragma once
// A small melee creature on the walkable ground: it pinches a player who comes within 4 units
// and walks home once the player is gone, dead or far away.
#include <memory>

#include "creatures/NetworkMob.h"

namespace gh {

class NetworkCrab : public NetworkMob {
public:
    NetworkCrab();

    int damage = 10;
    float attackDelay = 3;
    std::shared_ptr<const AudioClip> attackSoundEffect;  // at the hit moment of the attack
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;
    float lastAttackTime = 0;

    void Disengage(ILivingEntity* entity) override;

protected:
    void InitMob() override;
    void ManageState() override;
};

}  // namespace gh
