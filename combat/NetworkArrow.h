#pragma once
// A networked arrow, simulated on the server with real physics: launched along its forward axis,
// it wounds the first hit zone it meets through the damage routing, or sticks where it lands as
// an arrow pickup. Clients only show its replicated movement.
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"
#include "world/LivingRef.h"

namespace gh {

class Collider;
class PhysicsBody;
class SceneObject;
struct Template;

class NetworkArrow : public NetComponent {
public:
    static constexpr const char* kTemplate = "Arrow";
    static constexpr float kRunawayHeight = -1000;
    static constexpr float kRunawaySeconds = 5;

    NetworkArrow();

    float speed = 2.5f;  // launch impulse along the forward axis
    int damage = 20;
    Ref<Collider> thisCollider;  // disabled in the template, switched on by the server
    Ref<PhysicsBody> thisRigidbody;
    LivingRef owner;
    bool spent = false;
    const Template* ArrowPickup = nullptr;
    const Template* BloodParticles = nullptr;

    // Server: an arrow of `arrowTemplate` (the "Arrow" template when null) at the launch point,
    // shot by `shooter` (may be null), spawned on all clients. Null without a server or template.
    static NetworkArrow* Shoot(const Template* arrowTemplate, const Vec3& position, const Quat& rotation,
                               ILivingEntity* shooter);

    void OnBegin() override;
    void OnContactBegin(const Contact& contact) override;
    void OnRemove() override;

private:
    void IgnoreCollisionsWith(const std::vector<Collider*>& others);
    void DestroyRunaways();
    // Spawns a copy of `effect` on all clients; false when it could not be made.
    bool SpawnEverywhere(const Template& effect, const Vec3& position, const Quat& rotation,
                         const char* name = nullptr);

    std::vector<Ref<Collider>> ignored_;  // pairs with the arrow's collider, undone at removal
    Collider* ownCollider_ = nullptr;
};

}  // namespace gh
