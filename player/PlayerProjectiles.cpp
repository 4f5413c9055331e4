/*
 * Turns a launch claim into a projectile in stages: Admit charges the rate budget and checks the
 * launch point, the calling method then checks direction and item, and only after that is an
 * object made. Arrows and bombs draw on one budget, so their launches count together against
 * kPerSecond. A claim refused by a check leaves lastUsedItemName as it was.
 */
#include "player/PlayerProjectiles.h"

#include <cmath>

#include "combat/BombExploder.h"
#include "combat/NetworkArrow.h"
#include "combat/NetworkItem.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kMiddleHeight = 1;
constexpr int kBombDamage = 100;
constexpr int kBombRadius = 5;
constexpr float kBombFuse = 4;
}  // namespace

void PlayerProjectiles::Refuse(const char* command, const std::string& why) {
    player_.WarnRefused(command, command, why);
}

bool PlayerProjectiles::Admit(const char* command, const Vec3& position) {
    // The token is taken before the point is checked, so a claim refused for its distance still
    // uses up part of the budget.
    if (!launches_.Take(player_.runtime().clock().realTime())) {
        Refuse(command, "more than " + std::to_string(kPerSecond) + " launches a second");
        return false;
    }
    // A player's position is at its feet. With the feet at the origin the middle is (0, 1, 0), so
    // a launch from (0, 1, 3) passes and one from (0, 1, 5) is refused.
    const Vec3 middle = player_.transform().position() + Vec3(0, kMiddleHeight, 0);
    if (glm::distance(position, middle) > kLaunchReach) {
        Refuse(command, "the launch point lies beyond the player's reach");
        return false;
    }
    return true;
}

void PlayerProjectiles::SpawnArrow(const Vec3& pos, const Quat& rot, const std::string& itemName) {
    if (!Admit("CmdSpawnArrow", pos)) return;
    const float length = std::sqrt(glm::dot(rot, rot));
    // Written as a negated comparison so that a NaN length is refused too. It also keeps the
    // division below away from zero.
    if (!(length > 1e-3f)) return Refuse("CmdSpawnArrow", "a rotation of no length");
    VoxelWorld* env = player_.env ? player_.env : VoxelWorld::instance();
    if (!env || !env->FindItem(itemName)) return Refuse("CmdSpawnArrow", "an item this world does not know");
    if (!WeaponTypeExtensions::IsBow(player_.currentWeaponType))
        return Refuse("CmdSpawnArrow", "no bow in the player's hand");
    player_.lastUsedItemName = itemName;
    NetworkArrow::Shoot(nullptr, pos, rot / length, &player_);
}

void PlayerProjectiles::ThrowBomb(const Vec3& position, const Vec3& direction, int category,
                                  const std::string& objName) {
    if (!Admit("CmdThrowBomb", position)) return;
    const float length = glm::length(direction);
    if (!(length > 1e-3f)) return Refuse("CmdThrowBomb", "a direction of no length");
    VoxelWorld* env = player_.env ? player_.env : VoxelWorld::instance();
    const ItemDef* item = env ? env->FindItem(ItemKind(category), objName) : nullptr;
    if (!item) return Refuse("CmdThrowBomb", "an item this world does not know");
    WorldState* world = WorldState::instance();
    NetworkManager* manager = NetworkManager::Instance();
    // Stays null without a world or a manager, and the throw then ends with no warning, since the
    // claim itself was not at fault.
    SceneObject* o = world && manager ? world->DropItem(item, position, math::Identity()) : nullptr;
    if (!o) return;
    player_.lastUsedItemName = item->name;
    // Dividing by the length leaves the client no say in the speed: direction (0, 3, 4) has length
    // 5 and gives (0, 9, 12), which is 15 long.
    if (NetworkItem* pickup = o->GetComponent<NetworkItem>())
        pickup->initialVelocity = direction / length * kThrowSpeed;
    // The item's own properties win over the constants, which serve only as defaults. Everything
    // is set before Spawn, so the bomb is armed and has its owner by the time it is spawned.
    if (BombExploder* bomb = o->GetComponent<BombExploder>()) {
        bomb->isArmed = true;
        bomb->owner = &player_;
        bomb->damage = item->GetPropertyInt("hitDamage", kBombDamage);
        bomb->damageRadius = item->GetPropertyInt("hitDamageRadius", kBombRadius);
        bomb->countdown = item->GetPropertyFloat("explosionDelay", kBombFuse);
    }
    // A failed spawn leaves a local object behind, so it is destroyed here and no throw sound is
    // sent.
    if (!manager->Spawn(o)) {
        player_.runtime().scene().Destroy(o);
        return;
    }
    player_.RpcPlayItemSound(int32_t(category), objName);
}

}  // namespace gh
