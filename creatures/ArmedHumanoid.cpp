/*
 * Drives an armed creature as a state machine: it looks for players while idle, changes between
 * melee and bow by distance, and heads home once ChaseTarget gives the target up. Both fighting
 * states call ChaseTarget first and share lastAttackTime as their one attack timer. SetHandItem
 * sets the damage, the delay and the replicated item fields, then shows the object and broadcasts
 * it; OnRpcShowWeapon repeats only the lookup and the showing. InitMob finds the hand and the bow
 * that this display relies on, so it has to run first.
 */
#include "creatures/ArmedHumanoid.h"

#include <cmath>
#include <functional>

#include "combat/ItemTemplates.h"
#include "combat/NetworkArrow.h"
#include "combat/Weapon.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/net/AnimatorSync.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kArrowDisplayTurn = -105;
constexpr float kTargetRaise = 1;
constexpr float kArrowDrop = 1;  // aimed above the target point, for the arrow's fall
// A squared distance, about 2.83 units. It is measured to the raised target point, so on level
// ground it allows about 2.65 units: 2.65 squared plus 1 squared is roughly 8.
constexpr float kCloseEnough2 = 8;
constexpr float kStopShort = 2;
constexpr float kAttackHitDelay = 0.5f;
constexpr float kAimingSpeed = 0.1f;

// Visits the object itself and then its children, depth first.
void Walk(Transform& t, const std::function<void(Transform&)>& visit) {
    visit(t);
    for (Transform* child : t.children()) Walk(*child, visit);
}

void Show(const ObjectHandle& h, bool on) {
    if (SceneObject* o = h.get()) o->SetActive(on);
}
}  // namespace

ArmedHumanoid::ArmedHumanoid() {
    // The damage is read when the call fires, not when the blow is scheduled, so a weapon change
    // in between counts. EngageMelee schedules it by this exact name.
    RegisterMethod("DamageTarget", [this] { HitTarget(currentWeaponDamage); });
    RegisterMethod("LoadArrow", [this] { Show(ArrowDirection, true); });
    // The arrow disappears from the bow as the attack starts, and "LoadArrow" brings it back.
    RegisterMethod("AttackStartEvent", [this] {
        Show(ArrowDirection, false);
        if (!WorldState::isDedicatedServer) PlayItemSound();
    });
    // Does nothing, because the damage of a blow comes from the delayed "DamageTarget" call.
    RegisterMethod("AttackHitEvent", [] {});
    RegisterMethod("HitEvent", [this] {
        if (!WorldState::isDedicatedServer) PlayOnce(hitSoundEffect);
    });
    RegisterMethod("DeathEvent", [this] {
        if (!WorldState::isDedicatedServer) PlayOnce(deathSoundEffect);
    });
}

void ArmedHumanoid::InitMob() {
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
    Walk(transform(), [this](Transform& t) {
        const std::string& name = t.object().name();
        // The first match in walking order wins, and a handle that is already set is kept.
        if (name == "Biped R Hand" && !rightHand) rightHand = &t.object();
        if (name == "Bow" && !bowObject) {
            bowObject = &t.object();
            t.object().SetActive(false);
        }
    });
    if (!rangedWeapon && env) rangedWeapon = env->FindItem("Bow");
    // An empty list is skipped, as it would ask for a number between 0 and -1; the creature then
    // fights with what meleeWeaponItem already holds, or with its blunt values.
    if (!allowedMeleeWeapons.empty())
        meleeWeaponItem =
            allowedMeleeWeapons[size_t(runtime().random().Between(0, int(allowedMeleeWeapons.size()) - 1))];

    Scene& scene = runtime().scene();
    SceneObject* display = ArrowDisplay ? runtime().templates().Spawn(*ArrowDisplay) : nullptr;
    if (!display) display = &scene.CreateObject("ArrowDisplay");
    if (SceneObject* hand = rightHand.get()) {
        display->transform().SetParent(&hand->transform(), false);
        display->transform().SetPose(hand->transform().position(), hand->transform().rotation());
    }
    display->transform().Rotate(math::Up, kArrowDisplayTurn, Space::Self);
    display->SetActive(false);
    ArrowDirection = display;
    // A separate child object, so that aiming turns the pointer and leaves the displayed arrow in
    // its place on the bow.
    SceneObject& pointer = scene.CreateObject("ArrowPointer");
    pointer.transform().SetParent(&display->transform(), false);
    pointer.transform().SetPose(display->transform().position(), display->transform().rotation());
    ArrowDirTransform = &pointer;
    // Starts with empty hands and the blunt values. On a client this leaves the replicated fields
    // alone, so the check below still sees the server's item.
    SetHandItem(nullptr);
    // A client that joins later missed the broadcast that showed the hand item to the others:
    // it shows what the replicated fields name.
    if (!isServer() && !currentItemName.get().empty())
        OnRpcShowWeapon(currentItemKind.get(), currentItemName.get());
}

void ArmedHumanoid::ManageState() {
    // Runs before the state is handled, because both fighting states decide by isSwimming.
    CheckSwimming();
    switch (mobState) {
        case MobState::Idle:
            LookForPlayers();
            break;
        case MobState::EngagingPlayerMelee:
            EngageMelee();
            break;
        case MobState::EngagingPlayerRange:
            EngageRange();
            break;
        case MobState::ReturnToStartPosition:
            ReturnToStart();
            break;
        default:
            break;
    }
}

void ArmedHumanoid::LookForPlayers() {
    // Closeness is tried first and leads straight to melee; the view test below only matters when
    // nobody is that near.
    if (TakeNearestPlayer(kNoticeDistance)) {
        SwitchState(MobState::EngagingPlayerMelee);
        return;
    }
    WorldState* world = WorldState::instance();
    if (!world) return;
    // The first in the list that is seen wins, whichever is nearer. Nothing here changes the
    // list before the loop ends.
    for (const Ref<NetworkPlayer>& ref : world->networkPlayers) {
        NetworkPlayer* player = ref.get();
        if (!player || !PlayerInLOS(*player, maxEngageDistance)) continue;
        target = player;
        Vec3 d = player->transform().position() - transform().position();
        // Squares are compared to avoid a root. With a melee distance of 10, a player 12 units
        // away gives 144 against 100 and is shot at, while one 8 units away gives 64 and is
        // charged.
        SwitchState(glm::dot(d, d) > maxEngageMeleeDistance * maxEngageMeleeDistance
                        ? MobState::EngagingPlayerRange
                        : MobState::EngagingPlayerMelee);
        return;
    }
}

// The outputs may only be used when this returns true, since the callers pass them in
// uninitialised. The raise is part of s: a target 2 units away on level ground gives 4 + 1 = 5.
bool ArmedHumanoid::ChaseTarget(Vec3& point, float& s) {
    ILivingEntity* t = target.get();
    if (!t) return false;
    point = t->GetTransform().position() + Vec3(0, kTargetRaise, 0);
    const Vec3 away = transform().position() - point;
    s = glm::dot(away, away);
    if (s > maxEngageDistance * maxEngageDistance || !t->isAlive()) {
        SwitchState(MobState::ReturnToStartPosition);
        return false;
    }
    return true;
}

void ArmedHumanoid::EngageMelee() {
    Vec3 point;
    float s;
    if (!ChaseTarget(point, s)) return;
    // A swimming creature cannot shoot: it keeps closing in instead of going back to the bow.
    if (!isSwimming && s > maxEngageMeleeDistance * maxEngageMeleeDistance) {
        SwitchState(MobState::EngagingPlayerRange);
        return;
    }
    // The comparison matters: SetHandItem restarts the attack timer, so calling it at every step
    // would keep the delay from ever running out.
    if (meleeWeaponItem && meleeWeaponItem != currentItem) SetHandItem(meleeWeaponItem);
    Animator* animator = thisAnimator.get();
    if (s < kCloseEnough2) {
        const float now = float(runtime().clock().time());
        // The creature stays where it is between blows, as this branch returns without a new
        // MoveTo.
        if (now - lastAttackTime > currentWeaponHitDelay) {
            if (animator) animator->SetFloat("Speed", kAimingSpeed);
            lastAttackTime = now;
            if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Attack");
            // The blow lands half a second after the animation is triggered.
            CallLater("DamageTarget", kAttackHitDelay);
        }
        return;
    }
    if (animator) animator->SetFloat("Speed", 1);
    // Aims for a spot 2 units short of the raised point, on the creature's side. Arriving there
    // gives a squared distance of 4, which is below kCloseEnough2, so the next step can strike.
    // Here s is at least 8, so normalize never gets a zero vector.
    MoveTo(point + glm::normalize(transform().position() - point) * kStopShort);
}

void ArmedHumanoid::EngageRange() {
    Vec3 point;
    float s;
    if (!ChaseTarget(point, s)) return;
    // Mirrors the test in EngageMelee. At exactly the melee distance neither test switches, so a
    // creature on land keeps its current state.
    if (isSwimming || s < maxEngageMeleeDistance * maxEngageMeleeDistance) {
        SwitchState(MobState::EngagingPlayerMelee);
        return;
    }
    if (currentItem != rangedWeapon) SetHandItem(rangedWeapon);
    // It keeps walking towards its target while it shoots.
    MoveTo(point);
    const float now = float(runtime().clock().time());
    if (now - lastAttackTime > currentWeaponHitDelay) {
        lastAttackTime = now;
        if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Attack");
        // The point is already raised by 1, so the arrow is aimed 2 units above the target's
        // position.
        ShootArrow(point + Vec3(0, kArrowDrop, 0));
    }
}

// Only the pointer is turned; its position and new rotation become the arrow's start. Without a
// pointer no arrow is shot, though the caller has already restarted the timer.
void ArmedHumanoid::ShootArrow(const Vec3& aim) {
    SceneObject* pointer = ArrowDirTransform.get();
    if (!pointer) return;
    pointer->transform().LookAt(aim);
    NetworkArrow::Shoot(Arrow, pointer->transform().position(), pointer->transform().rotation(), this);
}

// Tests from cheap to costly: first the distance, then the angle, and last a sphere sweep that has
// to meet one of the player's hit zones.
bool ArmedHumanoid::PlayerInLOS(NetworkPlayer& player, float maxDistance) {
    const Vec3 eye = transform().position() + Vec3(0, kEyeHeight, 0);
    const Vec3 aim = player.transform().position() + Vec3(0, kTargetRaise, 0);
    const Vec3 toAim = aim - eye;
    const float toAim2 = glm::dot(toAim, toAim);
    // A vector of almost no length has no direction to normalize.
    if (toAim2 < 1e-8f) return false;
    // Hit zones beyond the sweep's reach cannot be met: no sweep for a player far away.
    const float reach = maxDistance + kSweepRadius + kZoneReach;
    // With a maxDistance of 50 the reach is 50 + 1 + 3 = 54 units.
    if (toAim2 > reach * reach) return false;
    const Vec3 direction = glm::normalize(toAim);
    // Rounding can push the dot product slightly past 1, and acos would then give NaN.
    const float cosine = std::clamp(glm::dot(direction, transform().forward()), -1.0f, 1.0f);
    if (glm::degrees(std::acos(cosine)) > kFieldOfView) return false;
    // Only the player's own layer is swept: terrain and other obstacles hide nobody.
    const int layerMask = 1 << player.object().layer();
    for (const RayHit& hit : runtime().physics().CastSphereAll(eye, kSweepRadius, direction, maxDistance,
                                                               kMaxSweepHits, layerMask)) {
        NetworkDamageTaker* zone =
            hit.collider ? hit.collider->object().GetComponent<NetworkDamageTaker>() : nullptr;
        ILivingEntity* being = zone ? zone->entity.get() : nullptr;
        // Others on the same layer can be hit too, so a hit counts only when its owner has this
        // very player's transform.
        if (being && &being->GetTransform() == &player.transform()) return true;
    }
    return false;
}

void ArmedHumanoid::CheckSwimming() {
    const Vec3 moved = transform().position() - lastSwimPosition;
    // The water test is repeated only at 1 unit or more from the last tested spot. Two steps of
    // 0.6 in a straight line give 1.2, whose square 1.44 passes.
    if (glm::dot(moved, moved) < 1) return;
    lastSwimPosition = transform().position();
    if (!env) return;
    const bool water = env->IsWater(env->ToVoxel(lastSwimPosition));
    // The animator is touched only when the answer changes.
    if (water == isSwimming) return;
    isSwimming = water;
    if (Animator* a = thisAnimator.get()) a->SetBool("Swimming", water);
}

// Has to run before currentItemObject is replaced, or the old object would stay visible. Objects
// are only hidden, so ShowHandObject can use them again.
void ArmedHumanoid::HideHandObjects() {
    Show(currentItemObject, false);
    Show(ArrowDirection, false);
}

void ArmedHumanoid::SetHandItem(const ItemDef* item) {
    // A weapon change restarts the attack timer: the first shot with the bow comes a whole
    // hit delay after taking it.
    lastAttackTime = float(runtime().clock().time());
    HideHandObjects();
    Animator* animator = thisAnimator.get();
    // The replicated fields are the server's; a client's copy only shows.
    const bool writes = isServer();
    if (item) {
        currentItem = item;
        if (writes) {
            currentItemName = item->name;
            currentItemKind = int32_t(item->kind);
        }
        // The type has to be known before ShowHandObject, which chooses between the bow and a hand
        // model by it.
        currentWeaponType = Weapon::GetWeaponType(item);
        currentWeaponDamage = item->GetPropertyInt("hitDamage", 1);
        currentWeaponHitDelay = item->GetPropertyFloat("hitDelay", 1);
        if (animator) animator->SetInt("Weapon", int(Weapon::GetWeaponAnimationId(currentWeaponType)));
        ShowHandObject();
        if (writes) RpcShowWeapon(int32_t(item->kind), item->name);
        return;
    }
    currentItem = nullptr;
    // The blunt values are copied at this moment, so a later change to them has no effect until
    // the hand is emptied again.
    currentWeaponDamage = meleeBluntDamage;
    currentWeaponHitDelay = meleeAttackDelay;
    if (animator) animator->SetInt("Weapon", 0);
    if (writes) {
        currentItemName = "";
        currentItemKind = int32_t(ItemKind::General);
    }
    currentWeaponType = WeaponType::None;
}

void ArmedHumanoid::ShowHandObject() {
    // The bow is part of the creature's own model, found by InitMob, so nothing is spawned for it.
    // An item whose weapon type text is "Arrow" also comes this way.
    if (WeaponTypeExtensions::IsBow(currentWeaponType)) {
        currentItemObject = bowObject;
        Show(bowObject, true);
        Show(ArrowDirection, true);
        return;
    }
    if (!currentItem) return;
    // The index operator adds an empty handle for a new name; that gives null here and falls
    // through to making the object.
    if (SceneObject* cached = weaponsObjects[currentItem->name].get()) {
        currentItemObject = cached;
        cached->SetActive(true);
        return;
    }
    TemplateRegistry& templates = runtime().templates();
    SceneObject* made = nullptr;
    if (const Template* t = templates.Find(ItemTemplates::HandModelName(*currentItem)))
        made = templates.Spawn(*t);
    // Without a hand model a plain object takes its place, so the cache is filled and the template
    // is not searched for again.
    if (!made) made = &runtime().scene().CreateObject(currentItem->name);
    if (SceneObject* hand = rightHand.get()) {
        made->transform().SetParent(&hand->transform(), false);
        made->transform().SetLocalPosition(Vec3(0));
        made->transform().SetLocalRotation(math::Identity());
    }
    currentItemObject = made;
    weaponsObjects[currentItem->name] = made;
}

// Sets only what the display needs; damage, delay and the attack timer stay untouched. An item
// that cannot be found leaves the hand empty, since the type becomes None and ShowHandObject
// returns early.
void ArmedHumanoid::OnRpcShowWeapon(const int32_t& itemKind, const std::string& itemObjName) {
    HideHandObjects();
    if (!env) env = VoxelWorld::instance();
    currentItem = env ? env->FindItem(ItemKind(itemKind), itemObjName) : nullptr;
    currentWeaponType = Weapon::GetWeaponType(currentItem);
    ShowHandObject();
}

void ArmedHumanoid::PlayItemSound() {
    // Goes by the replicated name and not by currentItem, so it follows what the server last
    // wrote.
    const ItemDef* item = env ? env->FindItem(currentItemName.get()) : nullptr;
    AudioSource* source = thisAudioSource.get();
    if (item && source && !item->useSound.empty()) source->PlayOnce(AudioClip{item->useSound, 1});
}

void ArmedHumanoid::Disengage(ILivingEntity* entity) {
    if (ReleaseTarget(entity)) SwitchState(MobState::ReturnToStartPosition);
}

void ArmedHumanoid::NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) {
    // Only the server decides on a charge; elsewhere the base class handles the call.
    if (!isServer()) {
        NetworkMob::NotifyLoudSound(soundSourcePosition, shooter);
        return;
    }
    ChargeAtLoudSound(soundSourcePosition, shooter);
}

}  // namespace gh
