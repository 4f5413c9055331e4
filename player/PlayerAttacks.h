#pragma once
// The player's primary action, whatever the hand holds: the owner's attack input (melee blows,
// pistol and musket shots, bow shots, bomb throws, potions), the server's judgement and
// resolution of a claimed weapon ray, the sounds every peer plays, and the owner's life bar of
// the target it hit last. Positions passed in and out are scene positions.
#include <deque>
#include <string>

#include "platform/engine/Math.h"

namespace gh {

class ILivingEntity;
class NetRef;
class NetworkPlayer;
struct ItemDef;

// What the hand item makes of an attack.
struct AttackParameters {
    float hitRange = 0;
    int hitDamage = 0;
    float hitDelay = 0;
};

class PlayerAttacks {
public:
    static constexpr float kVoxelHitRange = 8;
    static constexpr float kBombThrowDelay = 0.3f;
    static constexpr float kPotionPause = 2;
    static constexpr float kBombSpeedAim = 1000;  // the throw aims at the point this far ahead
    // How far from the server copy's head a claimed ray may start.
    static constexpr float kHeadReach = 2;
    // How much sooner than its hit delay an honest attack may arrive: the link's jitter and a
    // frame on either side.
    static constexpr float kDelayTolerance = 0.1f;

    explicit PlayerAttacks(NetworkPlayer& player) : player_(player) {}

    // None: the melee settings; any voxel: 8 units with the blunt damage and the melee delay;
    // anything else: the item's "hitRange", "hitDamage" and "hitDelay" (0 when absent).
    static AttackParameters ForItem(const ItemDef* item, const NetworkPlayer& player);

    // Owner copy: the attack input.
    void ExecutePrimaryAttack();
    // Owner copy: the bomb leaves the right hand towards the crosshair.
    void DelayedThrowBomb();

    // Server: a weapon ray the owner claims, judged against what the server knows.
    void RaycastClaimed(const Vec3& rayOrigin, const Vec3& rayDirection, float rayLength, int weaponDamage,
                        const std::string& currentItemName, bool ignoreVegetation, const Vec3& muzzlePosition,
                        const Quat& muzzleRotation);
    // Server copy, every frame: where its head has been, to judge where a ray may start.
    void FollowHead(double now);

    // Every client: the item's use sound at the player.
    void PlayItemSound(int category, const std::string& objName);
    // Animation events.
    void AttackStartEvent();
    void LoadArrow();

    // Owner copy: the target life bar.
    void ShowTargetLifebar(const NetRef& target, float multiplier);
    void UpdateLifebarIndicatorValues(ILivingEntity* target, float multiplier);
    void ShowTargetDamageIndicator();

private:
    // Takes one unit of the selected item; unselects when none of the last used item is left.
    void ConsumeOne();
    // Logs why a claim was refused, at most once a second for this player.
    void Refuse(const std::string& why);
    Vec3 ServerHead() const;
    // Whether a claimed ray start lies near the head, or where it is heading: the server copy
    // shows the owner a little in the past.
    bool NearHead(const Vec3& origin) const;
    void PlaySound(const std::string& clip);

    struct HeadPosition {
        double time;
        Vec3 position;
    };

    NetworkPlayer& player_;
    // Server: when the last accepted attack counts as made. It moves on by the hit delay at
    // least, so an attack sooner than the delay is refused whatever the arrivals before it.
    double lastAttackAt_ = -1e9;
    std::deque<HeadPosition> heads_;
};

}  // namespace gh
