/*
 * Carries a pickup from its spawn to its delivery. On the server OnBegin launches the body and
 * schedules the trigger, OnVolumeEnter records the collector, and OnFrame pulls the pickup to that
 * player until Deliver hands it over and RemoveEverywhere ends it. A client's copy sets up its
 * look and sound, gives up its body and switches itself off. A resting pickup pauses its frame
 * hook; a pose change, an activation or a collector resumes it.
 */
#include "combat/NetworkItem.h"

#include <climits>
#include <cmath>

#include "platform/engine/Appearance.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelType.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"

namespace gh {

namespace {
SceneObject& Topmost(SceneObject& o) {
    SceneObject* top = &o;
    while (SceneObject* up = top->parent()) top = up;
    return *top;
}
}  // namespace

NetworkItem::NetworkItem() {
    RegisterMethod("ActivatePickupTrigger", [this] { ActivatePickupTrigger(); });
}

// Fractions are lost: 2.9 delivers 2 and 0.9 delivers 0.
int NetworkItem::DeliveredAmount(float q) {
    // A quantity beyond an int (or no number at all) must not make the conversion undefined.
    if (!(q >= 1)) return 0;
    // As a float, INT_MAX rounds up to 2147483648, one more than an int holds, so equality must be
    // caught here too.
    if (q >= float(INT_MAX)) return INT_MAX;
    return int(std::trunc(q));
}

void NetworkItem::OnBegin() {
    rb = object().FindInChildren<PhysicsBody>(true);
    VoxelWorld* world = VoxelWorld::instance();
    // Done before the client's early return, because ShowVoxelIcon needs the resolved item on
    // clients as well.
    if (!itemDef && !voxelTypeName.get().empty() && world)
        itemDef = world->FindItem(ItemKind::Voxel, voxelTypeName.get());
    ShowVoxelIcon();
    if (isClient() && object().name() == kImpactArrowName)
        if (AudioSource* sound = object().GetComponent<AudioSource>()) sound->Play();
    if (!isServer()) {
        if (PhysicsBody* body = rb.get()) runtime().scene().DestroyComponent(body);
        rb = nullptr;
        SetEnabled(false);
        return;
    }
    if (PhysicsBody* body = rb.get()) body->velocity = initialVelocity;
    // Solid spheres are passed over, as only the volume is switched on and off later. With several
    // volumes the last one found is used.
    for (SphereCollider* sphere : object().FindAllInChildren<SphereCollider>(true))
        if (sphere->isVolume) itemPickerTriggerCollider = sphere;
    CallLater("ActivatePickupTrigger", kPickupDelay);
}

void NetworkItem::OnActivate() {
    // Takes the watcher slot only if it is free. When another watcher holds it, OnFrame does not
    // pause, since no PoseChanged would wake this pickup.
    if (!transform().watcher()) transform().SetWatcher(this);
    PauseFrameHook(false);
}

void NetworkItem::OnDeactivate() {
    if (transform().watcher() == this) transform().SetWatcher(nullptr);
}

void NetworkItem::ShowVoxelIcon() {
    if (voxelTypeName.get().empty() || !itemDef || itemDef->kind != ItemKind::Voxel || !itemDef->voxelType)
        return;
    if (Appearance* look = object().FindInChildren<Appearance>(true))
        look->OwnMaterial().mainTexture = itemDef->voxelType->icon;
}

void NetworkItem::ActivatePickupTrigger() {
    if (SphereCollider* trigger = itemPickerTriggerCollider.get()) trigger->SetEnabled(true);
}

void NetworkItem::OnVolumeEnter(Collider& other) {
    // A client's switched-off copy still hears volumes, hence the server test.
    if (!isServer() || currentNetworkPlayer || removing_) return;
    SceneObject& top = Topmost(other.object());
    NetworkPlayer* player = top.FindInChildren<NetworkPlayer>(true);
    // A dead player collects nothing; the first living one wins.
    if (!player || !player->isAlive()) return;
    currentNetworkPlayer = player;
    PauseFrameHook(false);
    if (SphereCollider* trigger = itemPickerTriggerCollider.get()) trigger->SetEnabled(false);
    // With the body gone, physics no longer competes with the positions OnFrame sets during the
    // flight.
    if (PhysicsBody* body = rb.get()) runtime().scene().DestroyComponent(body);
    rb = nullptr;
}

void NetworkItem::OnFrame() {
    if (!isServer() || removing_) return;
    if (transform().position().y < kLostHeight) return RemoveEverywhere();
    if (!itemDef) {
        LogWarning("Item not set on NetworkItem.");
        return RemoveEverywhere();
    }
    NetworkPlayer* collector = currentNetworkPlayer.get();
    if (!collector) {
        // Without a body awake (a collector that left took it) it stays where it is until
        // something moves it.
        const PhysicsBody* body = rb.get();
        if ((!body || body->asleep()) && !transform().parent() && transform().watcher() == this)
            PauseFrameHook(true);
        return;
    }
    const Vec3 target = collector->transform().position() + Vec3(0, 1, 0);
    const Vec3 d = target - transform().position();
    // Moves by a share of the remaining gap: a frame of 0.02 s covers a fifth of it, so the flight
    // slows down near the player.
    transform().SetPosition(transform().position() + d * (runtime().clock().frameTime() * kFlySpeed));
    // Compares the squared gap from before this step; the limit of 0.1 is a distance of about 0.32
    // units.
    if (glm::dot(d, d) < PICK_UP_END_DISTANCE_SQR) Deliver(*collector);
}

// Relies on OnFrame having checked itemDef. A voxel is handed over under its voxel type's name,
// which may differ from the item's.
void NetworkItem::Deliver(NetworkPlayer& collector) {
    const std::string& name =
        itemDef->kind == ItemKind::Voxel && itemDef->voxelType ? itemDef->voxelType->name : itemDef->name;
    collector.AddItem(DeliveredAmount(quantity.get()), itemDef->kind, name);
    RemoveEverywhere();
}

void NetworkItem::RemoveEverywhere() {
    // Keeps OnFrame and OnVolumeEnter from acting again, and so from delivering twice, if they are
    // called before the object is gone.
    removing_ = true;
    if (NetworkManager* manager = NetworkManager::Instance(); manager && manager->server().active())
        manager->Destroy(&object());
    else
        runtime().scene().Destroy(&object());
}

}  // namespace gh
