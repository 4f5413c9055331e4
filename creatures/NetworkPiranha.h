#pragma once
// Comes up in deep water near a swimming player, swims straight at the nearest player by
// steering itself every frame, bites, and removes itself once it has nobody to chase, its target
// is too far away, or it has swum back to where it came up.
#include <memory>

#include "creatures/NetworkMob.h"

namespace gh {

class NetworkPiranha : public NetworkMob {
public:
    NetworkPiranha();

    float speed = 10;       // units per second
    float steerSpeed = 20;  // degrees per second
    int damage = 10;
    float attackDelay = 3;
    std::shared_ptr<const AudioClip> attackSoundEffect;
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;
    float lastAttackTime = 0;
    Vec3 destination{0, 0, 0};  // where it swims; never above the water

    void Disengage(ILivingEntity* entity) override;
    void OnFrame() override;

protected:
    void InitMob() override;
    void ManageState() override;

private:
    void Chase();
};

}  // namespace gh
