/*
 * Each hit is scaled and forwarded to a being that is looked up once, at creation, from the root
 * of the object tree.
 */
#include "world/NetworkDamageTaker.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace gh {

void NetworkDamageTaker::OnCreate() {
    SceneObject* top = &object();
    while (SceneObject* up = top->parent()) top = up;
    entity = top->FindInChildren<ILivingEntity>(true);
}

void NetworkDamageTaker::ApplyDamage(int damage, ILivingEntity* attacker) {
    ILivingEntity* being = entity.get();
    if (!being) {
        LogWarning("ApplyDamage: the hit zone '" + object().name() + "' belongs to no living being");
        return;
    }
    // With a multiplier of 1.5, a hit of 5 becomes 7.5 and arrives as 7.
    being->ReceiveDamage(int(damageMultiplier * float(damage)), attacker);
}

}  // namespace gh
