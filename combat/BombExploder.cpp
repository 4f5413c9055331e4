/*
 * Runs a bomb on the server from its start to its removal. Either the fuse or a bump against
 * something that can take damage leads to Explode, which damages voxels and beings, tells the
 * clients to show the blast and schedules the object's destruction. Both paths share hasExploded,
 * which lets only the first one through.
 */
#include "combat/BombExploder.h"

#include "combat/NetworkItem.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Contact.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SphereCollider.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

BombExploder::BombExploder() {
    // CallLater and CancelCall find these methods by string, so the names here must match the ones
    // used below.
    RegisterMethod("Explode", [this] { Explode(); });
    RegisterMethod("DestroyWithDelay", [this] { DestroyWithDelay(); });
}

void BombExploder::OnStartServer() {
    if (isArmed)
        CallLater("Explode", countdown);
    else if (SceneObject* s = sparks.get())
        s->SetActive(false);
}

void BombExploder::OnContactBegin(const Contact& contact) {
    if (!isServer() || hasExploded || !contact.collider) return;
    // The collider hit may sit deep in a hierarchy, so the search for a damage taker starts from
    // the topmost parent; the thrower is compared at that level too.
    SceneObject* top = &contact.collider->object();
    while (SceneObject* up = top->parent()) top = up;
    if (!top->FindInChildren<NetworkDamageTaker>(true)) return;
    // Leaving the thrower's hand is no bump: a throw at one's feet brushes one's own body.
    if (ILivingEntity* thrower = owner.get(); thrower && &thrower->GetTransform().object() == top) return;
    CancelCall("Explode");
    Explode();
}

void BombExploder::Explode() {
    if (!isServer()) {
        LogWarning("Explode called without an active server");
        return;
    }
    if (hasExploded) return;
    // Set before any damage is dealt, so a contact or call that comes during the blast, or in the
    // second before removal, does nothing.
    hasExploded = true;
    const Vec3 p = transform().position();
    if (VoxelWorld* env = VoxelWorld::instance()) {
        env->DamageVoxelsAround(env->ToVoxel(p), damage, float(damageRadius), false, false, false, false,
                                false);
        RpcExplode(p);
    }
    if (WorldState* world = WorldState::instance())
        world->AreaDamage(p, float(damageRadius), float(damage), owner.get());
    if (SceneObject* m = model.get()) m->SetActive(false);
    // What is left of the bomb in its last second is nobody's to collect.
    if (NetworkItem* pickup = object().GetComponent<NetworkItem>()) {
        pickup->CancelCall("ActivatePickupTrigger");
        if (SphereCollider* trigger = pickup->itemPickerTriggerCollider.get()) trigger->SetEnabled(false);
    }
    CallLater("DestroyWithDelay", kRemoveDelay);
}

void BombExploder::DestroyWithDelay() {
    if (NetworkManager* manager = NetworkManager::Instance()) manager->Destroy(&object());
}

void BombExploder::OnRpcExplode(const Vec3& position) {
    VoxelWorld* env = VoxelWorld::instance();
    if (!env) return;
    if (!explosionSound.empty())
        env->PlayDestructionSound(explosionSound, env->ToVoxel(transform().position()));
    env->ParticleBurst(env->ToVoxel(position), VoxelEffect::Style::Explosion, kBurstParticles,
                       kBurstIntensity, nullptr, {{Vec3(1, 1, 0), 0}, {Vec3(1, 0.5f, 0.5f), 1}});
}

}  // namespace gh
