/*
 * Opens a loot chest when a living player enters its volume. OnVolumeEnter starts the OpenChest
 * routine, which triggers the animation, waits, then rolls the rows in order and throws the
 * results out as pickups. isOpen is set before the routine starts and outlasts it, so further
 * touches do nothing until CloseChest clears it.
 */
#include "combat/NetworkChest.h"

#include "combat/AnimationKeyword.h"
#include "combat/Pickups.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/net/AnimatorSync.h"
#include "player/NetworkPlayer.h"

namespace gh {

void NetworkChest::OnBegin() {
    if (!isServer()) {
        SetEnabled(false);
        return;
    }
    isOpen = false;
    netAnimator = object().FindInChildren<AnimatorSync>(true);
}

void NetworkChest::OnVolumeEnter(Collider& other) {
    // Switched-off components still hear volumes: only the server's chest opens.
    if (!isServer() || isOpen) return;
    // The collider may sit deep in a player's hierarchy, so the search starts from its root.
    SceneObject* top = &other.object();
    while (SceneObject* up = top->parent()) top = up;
    NetworkPlayer* player = top->FindInChildren<NetworkPlayer>(true);
    if (!player || !player->isAlive()) return;
    isOpen = true;
    StartRoutine(OpenChest());
}

Routine NetworkChest::OpenChest() {
    isOpen = true;
    if (AnimatorSync* a = netAnimator.get()) {
        // Clears a Close that is still pending, so it cannot follow the opening.
        a->ResetTrigger(AnimationKeyword::Close);
        a->SetTrigger(AnimationKeyword::Open);
    }
    co_await WaitSeconds(kOpenDelay);
    Random& random = runtime().random();
    for (const Loot& row : loot) {
        // The strict comparison keeps a row of probability 0 from dropping even on a roll of
        // exactly 0.
        if (!(random.Unit() < row.probability)) continue;
        const int quantity = random.Between(row.minAmount, row.maxAmount);
        if (quantity > 0) ThrowLootItem(row.item, quantity);
    }
}

void NetworkChest::ThrowLootItem(const ItemDef* item, int quantity) {
    // A whole-degree direction in world space, independent of the chest's own rotation. An angle
    // of 0 puts the item 2 units along Forward and 2 up.
    const float angle = float(runtime().random().Between(0, 359));
    const Vec3 offset =
        math::RotationAbout(angle, math::Up) * (math::Forward * kThrowDistance) + Vec3(0, kThrowHeight, 0);
    // Through the world's own drop, so that a voxel in the table comes out as the voxel pickup.
    Pickups::Drop(item, transform().position() + offset, transform().rotation(), float(quantity));
}

void NetworkChest::CloseChest() {
    isOpen = false;
    if (AnimatorSync* a = netAnimator.get()) {
        a->ResetTrigger(AnimationKeyword::Open);
        a->SetTrigger(AnimationKeyword::Close);
    }
}

}  // namespace gh
