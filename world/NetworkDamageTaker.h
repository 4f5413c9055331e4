#pragma once
// A hit zone: a collider of a character or creature that scales every hit on it and hands the
// damage to the living being it belongs to.
#include "platform/engine/Component.h"
#include "world/LivingRef.h"

namespace gh {

class NetworkDamageTaker : public Component {
public:
    float damageMultiplier = 1;  // setting
    LivingRef entity;            // found when created: the first living being under the topmost object

    void OnCreate() override;
    // Server: the multiplied damage, truncated toward zero, reaches the being.
    void ApplyDamage(int damage, ILivingEntity* attacker);
};

}  // namespace gh
