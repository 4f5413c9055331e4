#pragma once
// What skeletons and cannibals share: a melee weapon picked at start-up and a bow. They notice a
// player close by or in their field of view, shoot from a distance while walking closer, fight
// hand to hand once near (and always while swimming), answer gunshots and blasts within 50 units,
// and walk home when they lose their target. The hand item is shown on every client through
// RpcShowWeapon.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "combat/WeaponType.h"
#include "creatures/NetworkMob.h"
#include "platform/voxel/ItemDef.h"

namespace gh {

class NetworkPlayer;

class ArmedHumanoid : public NetworkMob {
public:
    static constexpr float kNoticeDistance = 5;
    static constexpr float kFieldOfView = 80;  // degrees either side of the facing
    static constexpr float kEyeHeight = 1.8f;
    static constexpr float kSweepRadius = 1;
    static constexpr size_t kMaxSweepHits = 20;
    static constexpr float kZoneReach = 3;  // a player's hit zones lie this close to its aim point

    ArmedHumanoid();

    // ---- Settings and state, in the order the class declares them.
    std::vector<const ItemDef*> allowedMeleeWeapons;
    const ItemDef* rangedWeapon = nullptr;  // the world's "Bow" when not set
    const ItemDef* meleeWeaponItem = nullptr;
    const ItemDef* currentItem = nullptr;
    ObjectHandle currentItemObject;
    WeaponType currentWeaponType = WeaponType::None;
    Replicated<int32_t> currentItemKind{this, int32_t(ItemKind::General)};
    Replicated<std::string> currentItemName{this, ""};
    ObjectHandle rightHand;
    std::map<std::string, ObjectHandle> weaponsObjects;
    ObjectHandle bowObject;
    int meleeBluntDamage = 20;
    float meleeAttackDelay = 2;
    const Template* Arrow = nullptr;         // the flying arrow; the "Arrow" template when not set
    const Template* ArrowDisplay = nullptr;  // the arrow on the drawn bow
    ObjectHandle ArrowDirTransform;          // "ArrowPointer": arrows leave from it
    ObjectHandle ArrowDirection;             // the creature's copy of ArrowDisplay
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;
    float lastAttackTime = 0;
    int currentWeaponDamage = 10;
    float currentWeaponHitDelay = 0;
    bool isSwimming = false;
    Vec3 lastSwimPosition{0, 0, 0};

    BroadcastCall<int32_t, std::string> RpcShowWeapon{this, "RpcShowWeapon", &ArmedHumanoid::OnRpcShowWeapon};

    std::string HandItemName() const override { return currentItemName.get(); }
    void Disengage(ILivingEntity* entity) override;
    void NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) override;

    // A field-of-view and range test: terrain does not hide a player, only the angle and the
    // distance to the player's hit zones count.
    bool PlayerInLOS(NetworkPlayer& player, float maxDistance);

protected:
    void InitMob() override;
    void ManageState() override;

private:
    void LookForPlayers();
    // The target's point (raised by a unit) and its squared distance; false when there is no
    // target to act on, or when the creature has just given it up and turned for home.
    bool ChaseTarget(Vec3& point, float& s);
    void EngageMelee();
    void EngageRange();
    void CheckSwimming();
    void SetHandItem(const ItemDef* item);
    void ShowHandObject();
    void OnRpcShowWeapon(const int32_t& itemKind, const std::string& itemObjName);
    void HideHandObjects();
    void ShootArrow(const Vec3& aim);
    void PlayItemSound();
};

}  // namespace gh
