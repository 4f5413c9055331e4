#pragma once
// An item lying in the world, on every peer. The server decides everything: it lets the pickup
// fall, makes it collectable 0.75 s after it starts, gives it to the first living player who
// touches it (the pickup then flies to that player and is delivered into the inventory) and
// removes it everywhere. Clients only show it where the server puts it.
#include <string>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"
#include "platform/net/NetComponent.h"

namespace gh {

struct ItemDef;
class NetworkPlayer;
class PhysicsBody;
class SphereCollider;

class NetworkItem : public NetComponent, private PoseWatcher {
public:
    static constexpr float PICK_UP_END_DISTANCE_SQR = 0.1f;
    static constexpr float kPickupDelay = 0.75f;
    static constexpr float kFlySpeed = 10;
    static constexpr float kLostHeight = -1000;
    // The name an arrow's leftover pickup gets on the server; its copy then plays its sound.
    static constexpr const char* kImpactArrowName = "ImpactArrow";

    NetworkItem();

    Ref<NetworkPlayer> currentNetworkPlayer;  // the collector (server)
    const ItemDef* itemDef = nullptr;         // a template setting, or resolved from voxelTypeName
    Replicated<std::string> voxelTypeName{this, ""};
    Replicated<float> quantity{this, 1.0f};
    Vec3 initialVelocity{0, 0, 0};  // set by a thrower before the pickup is spawned
    Ref<SphereCollider> itemPickerTriggerCollider;
    Ref<PhysicsBody> rb;

    // The whole units a delivery adds: the quantity cut towards zero.
    static int DeliveredAmount(float quantity);

    void OnBegin() override;
    // Server: a pickup whose body sleeps and that nobody collects rests out of the frame loop,
    // until it moves or a collector comes.
    void OnFrame() override;
    void OnVolumeEnter(Collider& other) override;
    // It hears no moves while off: back on, it looks at least once.
    void OnActivate() override;
    void OnDeactivate() override;
    // Server: from now on a living player's touch collects the pickup.
    void ActivatePickupTrigger();

private:
    void ShowVoxelIcon();
    void Deliver(NetworkPlayer& collector);
    void RemoveEverywhere();
    void PoseChanged() override { PauseFrameHook(false); }
    bool removing_ = false;
};

}  // namespace gh
