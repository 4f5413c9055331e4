/*
 * Launches an arrow on the server and follows it to its end. Shoot builds the object from a
 * template, stores the shooter and spawns it on the network; OnBegin then switches on the
 * collider, adds a body and pushes it forward. The first contact either routes damage to a hit
 * zone or leaves a pickup, and removes the arrow, while a repeating check removes one that falls
 * out of the world. The owner is set before the network spawn because OnBegin reads it to choose
 * which collisions to ignore.
 */
#include "combat/NetworkArrow.h"

#include "combat/NetworkItem.h"

#include "platform/engine/Collider.h"
#include "platform/engine/Contact.h"
#include "platform/engine/Log.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/net/NetworkManager.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kMass = 0.1f;
// Torque about the right axis as a share of the speed: at speed 2.5 it is -0.25.
constexpr float kNoseDown = -0.1f;
}  // namespace

NetworkArrow::NetworkArrow() {
    // CallRepeating in OnBegin finds the check by this string, so the two names must match.
    RegisterMethod("DestroyRunaways", [this] { DestroyRunaways(); });
}

NetworkArrow* NetworkArrow::Shoot(const Template* arrowTemplate, const Vec3& position, const Quat& rotation,
                                  ILivingEntity* shooter) {
    NetworkManager* manager = NetworkManager::Instance();
    if (!manager || !manager->server().active()) {
        LogWarning("NetworkArrow::Shoot called without an active server");
        return nullptr;
    }
    Runtime& rt = Runtime::Current();
    if (!arrowTemplate) arrowTemplate = rt.templates().Find(kTemplate);
    if (!arrowTemplate) return nullptr;
    SceneObject* o = rt.templates().Spawn(*arrowTemplate, position, rotation);
    NetworkArrow* arrow = o ? o->GetComponent<NetworkArrow>() : nullptr;
    // A template without a NetworkArrow has still produced an object, which must be destroyed or
    // it would stay in the server's scene.
    if (!arrow) {
        if (o) rt.scene().Destroy(o);
        return nullptr;
    }
    arrow->owner = shooter;
    if (!manager->Spawn(o)) {
        rt.scene().Destroy(o);
        return nullptr;
    }
    return arrow;
}

void NetworkArrow::OnBegin() {
    if (!thisCollider) thisCollider = object().FindInChildren<Collider>(true);
    // A client only shows the movement the server replicates.
    if (!isServer()) return;
    Collider* own = thisCollider.get();
    if (!own) return;
    own->SetEnabled(true);
    ownCollider_ = own;
    // An arrow never hits its own shooter. A character's movement capsule wraps its hit zones,
    // so arrows pass through it to meet a zone.
    if (ILivingEntity* shooter = owner.get())
        IgnoreCollisionsWith(shooter->GetTransform().object().FindAllInChildren<Collider>(true));
    own->passesThroughControllers = true;

    // Added past the server check, so a client's copy gets no body here that would work against
    // the replicated movement.
    PhysicsBody& body = object().AddComponent<PhysicsBody>();
    body.mass = kMass;
    body.continuousCollision = true;
    thisRigidbody = &body;
    // An impulse is divided by the mass: 2.5 at a mass of 0.1 gives a launch speed of 25 units per
    // second.
    body.ApplyForce(transform().forward() * speed, Push::Impulse);
    body.ApplyTorque(transform().right() * (speed * kNoseDown), Push::Force);
    CallRepeating("DestroyRunaways", kRunawaySeconds, kRunawaySeconds);
}

// Needs a live thisCollider, which OnBegin has checked. The pairs are recorded so that OnRemove
// can undo exactly these.
void NetworkArrow::IgnoreCollisionsWith(const std::vector<Collider*>& others) {
    Collider* own = thisCollider.get();
    for (Collider* c : others) {
        if (!c || c == own) continue;
        runtime().physics().IgnorePair(*own, *c);
        ignored_.push_back(c);
    }
}

void NetworkArrow::DestroyRunaways() {
    if (transform().position().y >= kRunawayHeight) return;
    if (NetworkManager* manager = NetworkManager::Instance()) manager->Destroy(&object());
}

bool NetworkArrow::SpawnEverywhere(const Template& effect, const Vec3& position, const Quat& rotation,
                                   const char* name) {
    SceneObject* o = runtime().templates().Spawn(effect, position, rotation);
    if (!o) return false;
    // Named before the network spawn, because a client's NetworkItem compares the name in its
    // OnBegin to decide whether to play the impact sound.
    if (name) o->SetName(name);
    NetworkManager* manager = NetworkManager::Instance();
    if (!manager || !manager->Spawn(o)) {
        runtime().scene().Destroy(o);
        return false;
    }
    return true;
}

void NetworkArrow::OnContactBegin(const Contact& contact) {
    if (spent || !isServer()) return;
    // Set before anything else happens, so a further contact reported before the arrow is gone
    // deals no second damage and leaves no second pickup.
    spent = true;
    // A contact without a collider is treated like a hit on something without a zone and takes the
    // pickup branch.
    NetworkDamageTaker* zone =
        contact.collider ? contact.collider->object().FindInChildren<NetworkDamageTaker>(true) : nullptr;
    if (zone) {
        if (WorldState* world = WorldState::instance()) world->CharacterGetDamage(zone, owner.get(), damage);
        // The blood faces out of the wound, as a weapon ray's does.
        if (BloodParticles)
            SpawnEverywhere(*BloodParticles, contact.point, math::FacingRotation(contact.normal));
    } else if (ArrowPickup) {
        SpawnEverywhere(*ArrowPickup, transform().position(), transform().rotation(),
                        NetworkItem::kImpactArrowName);
    }
    if (NetworkManager* manager = NetworkManager::Instance()) manager->Destroy(&object());
}

void NetworkArrow::OnRemove() {
    // The collider may already be removed with the object, but its memory lasts until the end
    // of the frame, and the pairs are known by its id.
    if (!ownCollider_) return;
    // A Ref gives null once its collider is gone, so pairs with a shooter that has left are
    // skipped.
    for (const Ref<Collider>& other : ignored_)
        if (Collider* c = other.get()) runtime().physics().IgnorePair(*ownCollider_, *c, false);
    ignored_.clear();
    // Makes a repeated call return at the check above.
    ownCollider_ = nullptr;
}

}  // namespace gh
