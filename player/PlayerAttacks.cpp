/*
 * Carries out a player's attacks on both sides of the network. On the owner copy one attack press
 * is limited by the hit delay, then becomes a delayed bomb throw, an arrow, a potion or a ray
 * command, chosen by the hand item. On the server copy a claimed ray is checked against the
 * recorded hand item, the time of the last accepted attack and a short history of head positions
 * before it damages anything. Sounds, the arrow model and the owner's target life bar follow from
 * the results. Nearly all state lives in the NetworkPlayer; only the head history and the server's
 * attack schedule are kept here.
 */
#include "player/PlayerAttacks.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimationKeyword.h"
#include "combat/Weapon.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetRef.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr int kFirearmOpacity = 5;  // lighter voxels (leaves, grass) let a bullet through
// A zero-based layer index, so the animator needs at least five layers before this one may be
// queried.
constexpr int kBowLayer = 4;
constexpr const char* kBowShootState = "Bow_Attack_Shoot";
constexpr float kHeadlessEyeHeight = 1.6f;
// The server copy trails its owner by the stream's delay and the link's; a ray may start where
// the copy is heading within this time.
constexpr double kHeadLead = 0.35;
// Seconds of head positions kept for estimating velocity. A longer window smooths the estimate but
// reacts later to a turn or a stop.
constexpr double kHeadHistory = 0.25;
constexpr float kDeadTargetSeconds = 0.75f;
constexpr float kFollowUpMultiplier = 0.99f;  // a health change after the hit: never a headshot

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Projects p onto the line and clamps the result to the ends. With a at 0, b at 4 and p at 6 on
// one axis, t is 24 / 16 = 1.5, clamped to 1, so the distance is 2. When a equals b, t stays 0 and
// the distance to that single point is returned, which avoids a division by zero.
float DistanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

void Show(const ObjectHandle& handle, bool on) {
    if (SceneObject* o = handle.get()) o->SetActive(on);
}
}  // namespace

// Gives the range, damage and hit delay that the server uses as upper limits. With the default
// settings an empty hand gives 4, 20 and 0.5 s. A voxel in the hand changes only the range. Any
// other item uses its own properties, and a missing one counts as 0, so an item without hitDamage
// does no damage.
AttackParameters PlayerAttacks::ForItem(const ItemDef* item, const NetworkPlayer& player) {
    if (!item) return {player.meleeRange, player.meleeBluntDamage, player.meleeHitDelay};
    if (Weapon::GetWeaponType(item) == WeaponType::Voxel)
        return {kVoxelHitRange, player.meleeBluntDamage, player.meleeHitDelay};
    return {item->GetPropertyFloat("hitRange", 0), item->GetPropertyInt("hitDamage", 0),
            item->GetPropertyFloat("hitDelay", 0)};
}

// ---- The owner's attack.

void PlayerAttacks::ExecutePrimaryAttack() {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    if (!inventory) return;
    const float now = float(p.runtime().clock().time());
    // The delay comes from the inventory's current values. An attack pressed too early is dropped,
    // not queued.
    if (now - p.lastAttackTime < inventory->hitDelay) return;
    // Set before the branches, so a bow shot given up further down uses up the delay as well.
    p.lastAttackTime = now;
    // Remembered before anything is consumed, because ConsumeOne asks for the remaining quantity
    // of this item afterwards.
    p.lastUsedItem = p.currentItem;
    AnimatorSync* animator = p.thisNetAnimator.get();
    const WeaponType type = p.currentWeaponType;
    if (type == WeaponType::Bomb) {
        if (animator) animator->SetTrigger(AnimationKeyword::Attack);
        // The throw waits for the arm movement. The bomb is consumed in DelayedThrowBomb, not
        // here, so a throw that is called off costs nothing.
        p.CallLater("DelayedThrowBomb", kBombThrowDelay);
        return;
    }
    if (WeaponTypeExtensions::IsBow(type)) {
        const FirstPersonController* fp = p.fpController.get();
        if ((fp && fp->isRunning()) || !p.currentItem || inventory->GetItemQuantity(p.currentItem) <= 0)
            return;
        // No second arrow leaves while the shooting animation still plays. The layer count is
        // tested first so that the state query never uses a missing layer.
        if (Animator* a = p.thisAnimator.get();
            a && a->layerCount() > kBowLayer && a->IsInState(kBowLayer, kBowShootState))
            return;
        if (animator) animator->SetTrigger(AnimationKeyword::Attack);
        SceneObject* launch = p.arrowDirTransform.get();
        Transform& from = launch ? launch->transform() : p.transform();
        p.CmdSpawnArrow(from.position(), from.rotation(), p.currentItem->name);
        ConsumeOne();
        return;
    }
    if (p.currentItem && p.currentItem->GetPropertyInt("healthPoints", 0) > 0) {
        p.UsePotion(p.currentItem->name);
        PlaySound(p.currentItem->useSound);
        ConsumeOne();
        // Moves the last attack into the future, so the next one has to wait for the hit delay
        // plus this pause.
        p.lastAttackTime += kPotionPause;
        return;
    }
    if (animator) animator->SetTrigger(AnimationKeyword::Attack);
    SceneObject* camera = p.cam.get();
    const Transform& eye = camera ? camera->transform() : p.transform();
    const bool firearm = WeaponTypeExtensions::IsPistol(type) || WeaponTypeExtensions::IsMusket(type);
    // Without a weapon tip the scene origin is sent. The server uses the claimed tip only if it
    // lies near the ray's start.
    const Vec3 muzzle = p.weaponTip ? p.weaponTip->position() : Vec3(0);
    const Quat muzzleRotation = p.weaponTip ? p.weaponTip->rotation() : math::Identity();
    p.CmdRaycastWeapon(eye.position(), eye.forward(), inventory->hitRange, int32_t(inventory->hitDamage),
                       p.currentItemName.get(), firearm, muzzle, muzzleRotation);
}

void PlayerAttacks::DelayedThrowBomb() {
    NetworkPlayer& p = player_;
    SceneObject* camera = p.cam.get();
    SceneObject* hand = p.rightHand.get();
    // Checked again because the player may have emptied the hand or lost the camera during the
    // delay.
    if (!camera || !hand || !p.currentItem || !p.localInventory) return;
    const Vec3 aim = camera->transform().position() + camera->transform().forward() * kBombSpeedAim;
    const Vec3 from = hand->transform().position();
    // The bomb starts at the hand but must fly where the camera looks, so it is aimed at a point
    // far along the view instead of parallel to it.
    const Vec3 direction = glm::normalize(aim - from);
    p.CmdThrowBomb(from + direction * 0.5f, direction, int32_t(p.currentItem->kind), p.currentItem->name);
    ConsumeOne();
}

void PlayerAttacks::ConsumeOne() {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    if (!inventory) return;
    inventory->ConsumeItem();
    // When the last unit is gone the hand is emptied, so the next attack is a bare-handed one.
    if (!p.lastUsedItem || inventory->GetItemQuantity(p.lastUsedItem) <= 0) p.UnSelectItem();
}

// ---- The server's judgement of a claimed ray.

void PlayerAttacks::Refuse(const std::string& why) {
    // The command's name is also its kind, so these refusals have their own limit of one log line
    // a second.
    player_.WarnRefused("CmdRaycastWeapon", "CmdRaycastWeapon", why);
}

Vec3 PlayerAttacks::ServerHead() const {
    if (SceneObject* anchor = player_.cameraAnchor.get()) return anchor->transform().position();
    return player_.transform().position() + Vec3(0, kHeadlessEyeHeight, 0);
}

// Adds the current head position and drops samples older than the window, but keeps at least the
// newest. Calls must pass times from one clock in rising order, since NearHead divides by their
// difference.
void PlayerAttacks::FollowHead(double now) {
    heads_.push_back({now, ServerHead()});
    while (heads_.size() > 1 && now - heads_.front().time > kHeadHistory) heads_.pop_front();
}

// Accepts an origin near any of three places: the head as the server shows it, the path it will
// cover within the lead time, or the same path from the newest position the owner sent. A head
// that moved 1 unit in 0.25 s has a speed of 4, so the path is 1.4 units long. With fewer than two
// samples the velocity is 0 and the path shrinks to a point.
bool PlayerAttacks::NearHead(const Vec3& origin) const {
    const Vec3 head = ServerHead();
    if (glm::length(origin - head) <= kHeadReach) return true;
    Vec3 velocity(0);
    if (heads_.size() > 1 && heads_.back().time > heads_.front().time)
        velocity = (heads_.back().position - heads_.front().position) /
                   float(heads_.back().time - heads_.front().time);
    const Vec3 lead = velocity * float(kHeadLead);
    if (DistanceToSegment(origin, head, head + lead) <= kHeadReach) return true;
    // The newest state the owner sent, which the copy shows only later (after a jump too).
    const TransformSync* sync = nullptr;
    for (const TransformSync* s : player_.object().GetComponents<TransformSync>())
        if (!s->target) sync = s;  // the body's own stream, not the spine's
    if (!sync || !sync->hasState() || player_.transform().parent()) return false;
    // The stream carries the body's position, so the head's present offset from the body is added
    // to compare heads with heads.
    const Vec3 newest = sync->newestPosition() + (head - player_.transform().position());
    return DistanceToSegment(origin, newest, newest + lead) <= kHeadReach;
}

// Order matters here: each refusal comes before lastAttackAt_ changes, so a refused ray does not
// delay the next valid one. After that the claimed numbers are only limited, not refused.
void PlayerAttacks::RaycastClaimed(const Vec3& rayOrigin, const Vec3& rayDirection, float rayLength,
                                   int weaponDamage, const std::string& currentItemName, bool,
                                   const Vec3& muzzlePosition, const Quat& muzzleRotation) {
    NetworkPlayer& p = player_;
    VoxelWorld* env = p.env;
    WorldState* world = WorldState::instance();
    if (!env || !world) return;
    // Tested first because comparisons with NaN are false, and std::clamp would pass a NaN length
    // through.
    if (!Finite(rayOrigin) || !Finite(rayDirection) || !std::isfinite(rayLength))
        return Refuse("a ray that is no number");
    // The owner need not send a unit vector, but a nearly zero one cannot be scaled to length 1
    // reliably.
    const float directionLength = glm::length(rayDirection);
    if (!(directionLength > 1e-4f)) return Refuse("a ray without a direction");
    const Vec3 direction = rayDirection / directionLength;
    // Judged by the hand item the server recorded; a claim of an empty hand is an empty hand,
    // since unselecting is the owner's alone.
    const ItemDef* item = currentItemName.empty() ? nullptr : p.currentItem;
    const AttackParameters allowed = ForItem(item, p);
    const double now = p.runtime().clock().realTime();
    if (now < lastAttackAt_ + double(allowed.hitDelay) - double(kDelayTolerance))
        return Refuse("attacks faster than the hand item's hit delay");
    if (!NearHead(rayOrigin)) return Refuse("the ray starts away from the player's head");
    // The schedule advances by the delay, so the tolerance is never gained twice in a row.
    lastAttackAt_ = std::max(now, lastAttackAt_ + double(allowed.hitDelay));
    // The client may claim less than the hand item allows but not more: an empty hand claiming a
    // length of 10 and damage of 50 gets 4 and 20. Negative claims become 0.
    const float range = std::clamp(rayLength, 0.0f, allowed.hitRange);
    const int damage = std::clamp(weaponDamage, 0, allowed.hitDamage);
    const WeaponType type = Weapon::GetWeaponType(item);
    const bool firearm = WeaponTypeExtensions::IsPistol(type) || WeaponTypeExtensions::IsMusket(type);

    // Replicated, so that AttackStartEvent on the other copies can find the item's sound. It is
    // set even when the ray hits nothing, and emptied for a bare hand.
    p.lastUsedItemName = item ? item->name : std::string();
    NetworkManager* manager = NetworkManager::Instance();
    if (firearm) {
        // A tip claimed far from the ray's start shows the flash at the start.
        const bool tipNear = Finite(muzzlePosition) && glm::length(muzzlePosition - rayOrigin) <= kHeadReach;
        Quat rotation = glm::normalize(muzzleRotation);
        if (!std::isfinite(rotation.w) || !std::isfinite(rotation.x)) rotation = math::Identity();
        if (const Template* t = p.MuzzleFlash; t && manager)
            if (SceneObject* flash =
                    p.runtime().templates().Spawn(*t, tipNear ? muzzlePosition : rayOrigin, rotation))
                manager->Spawn(flash);
        // The shot is reported before the ray is cast, so a miss is reported too.
        world->NotifyShoot(rayOrigin, &p);
    }

    VoxelHit hit;
    if (!env->CastRay(env->ToVoxel(rayOrigin + direction * 0.5f), direction, hit, range,
                      firearm ? kFirearmOpacity : 0, RayColliders::SkipPlayers))
        return;
    if (hit.isVoxel()) return p.HitVoxel(hit, damage);
    if (!hit.collider) return;
    NetworkDamageTaker* zone = hit.collider->object().GetComponent<NetworkDamageTaker>();
    // Colliders without a damage zone absorb the ray without effect, and a zone of the shooter's
    // own body is ignored.
    if (!zone || zone->entity.get() == &p) return;
    world->CharacterGetDamage(zone, &p, damage);
    if (const Template* t = p.BloodParticles; t && manager)
        if (SceneObject* blood =
                p.runtime().templates().Spawn(*t, env->ToScene(hit.point), math::FacingRotation(hit.normal)))
            manager->Spawn(blood);
}

// ---- Sounds and animation events.

void PlayerAttacks::PlaySound(const std::string& clip) {
    if (clip.empty()) return;
    if (AudioSource* source = player_.thisAudioSource.get()) source->PlayOnce(AudioClip{clip, 1});
}

void PlayerAttacks::PlayItemSound(int category, const std::string& objName) {
    VoxelWorld* env = player_.env;
    if (const ItemDef* item = env ? env->FindItem(ItemKind(category), objName) : nullptr)
        PlaySound(item->useSound);
}

void PlayerAttacks::AttackStartEvent() {
    // The arrow leaves the hand model as the attack starts; LoadArrow shows it again.
    NetworkPlayer& p = player_;
    Show(p.arrowDirection, false);
    if (!p.isClient() || !p.env) return;  // a dedicated server plays nothing
    if (const ItemDef* item = p.env->FindItem(p.lastUsedItemName.get())) PlaySound(item->useSound);
}

void PlayerAttacks::LoadArrow() {
    Show(player_.arrowDirection, true);
    if (const AudioClip* clip = player_.BowReload.get())
        if (AudioSource* source = player_.thisAudioSource.get()) source->PlayOnce(*clip);
}

// ---- The owner's target life bar.

void PlayerAttacks::ShowTargetLifebar(const NetRef& target, float multiplier) {
    SceneObject* o = target.get();
    // The target may be gone on this peer by the time the call arrives; then the bar stays as it
    // is.
    if (ILivingEntity* being = o ? o->GetComponent<ILivingEntity>() : nullptr)
        UpdateLifebarIndicatorValues(being, multiplier);
}

void PlayerAttacks::UpdateLifebarIndicatorValues(ILivingEntity* target, float multiplier) {
    NetworkPlayer& p = player_;
    if (!p.isOwnPlayer() || !target) return;
    const float now = float(p.runtime().clock().time());
    p.indicatorShowLifebarTime = now;
    // A new target starts with both values equal, so its bar does not slide from the previous
    // target's health. For the same target the old value is kept, and the bar slides from there.
    if (p.indicatorTarget.get() != target) {
        p.indicatorPrevValue = target->GetHealthPercentage();
        p.indicatorTarget = target;
    }
    p.indicatorCurrentValue = target->GetHealthPercentage();
    if (p.indicatorCurrentValue <= 0)
        p.indicatorShowLifebarTime -= p.indicatorVisibilityDuration - kDeadTargetSeconds;
    if (Text* name = p.targetNameText.get()) name->text = target->GetScreenName();
    if (Text* headshot = p.headshotText.get()) headshot->text = multiplier > 1 ? "HEADSHOT!" : "";
    p.indicatorChangeStartTime = now;
}

// Needs to run every frame while a target is shown, because it hides the expired panel, notices
// health changes and moves the bar.
void PlayerAttacks::ShowTargetDamageIndicator() {
    NetworkPlayer& p = player_;
    if (!p.isOwnPlayer()) return;
    SceneObject* panel = p.targetLifebarIndicatorPanel.get();
    ILivingEntity* target = p.indicatorTarget.get();
    const float now = float(p.runtime().clock().time());
    if (!target || now - p.indicatorShowLifebarTime > p.indicatorVisibilityDuration) {
        p.indicatorTarget = LivingRef();
        if (panel) panel->SetActive(false);
        return;
    }
    // Health can also change without a new hit report, for example by healing. Such a change
    // restarts the display time and the slide, and clears the headshot text.
    if (p.indicatorCurrentValue != target->GetHealthPercentage())
        UpdateLifebarIndicatorValues(target, kFollowUpMultiplier);
    // A dead target's bar blinks: three frames shown, three hidden.
    if (panel) panel->SetActive(p.indicatorCurrentValue != 0 || p.runtime().clock().frameNumber() % 6 > 2);
    const float k =
        std::clamp((now - p.indicatorChangeStartTime) / p.indicatorLifebarChangeDuration, 0.0f, 1.0f);
    if (k >= 1) p.indicatorPrevValue = p.indicatorCurrentValue;
    if (SceneObject* fill = p.targetLifebarAmountPanel.get()) {
        Transform& t = fill->transform();
        // Slides in a straight line from the old to the new value. From 1.0 to 0.6 with a duration
        // of 0.5 s, the bar stands at 0.8 after 0.25 s.
        const float value = p.indicatorPrevValue + (p.indicatorCurrentValue - p.indicatorPrevValue) * k;
        t.SetLocalScale(Vec3(value, t.localScale().y, 1));
    }
}

}  // namespace gh
