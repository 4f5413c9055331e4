/*
 * Creates pickups on the server and spawns them for the peers. Drop and DropVoxel let WorldState
 * build the object and then share SpawnMade, which spawns it or destroys it, so a failed drop
 * leaves nothing behind. DropLoot rolls a creature's rows and sends the successes through Drop.
 */
#include "combat/Pickups.h"

#include "combat/NetworkItem.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/WorldState.h"

namespace gh {

// Takes charge of the object: after a null result it has been destroyed and the caller must not
// touch it.
NetworkItem* Pickups::SpawnMade(SceneObject* made) {
    if (!made) return nullptr;
    NetworkItem* pickup = made->GetComponent<NetworkItem>();
    NetworkManager* manager = NetworkManager::Instance();
    if (!pickup || !manager || !manager->Spawn(made)) {
        made->scene().Destroy(made);
        return nullptr;
    }
    return pickup;
}

NetworkItem* Pickups::Drop(const ItemDef* item, const Vec3& position, const Quat& rotation, float quantity,
                           const Vec3& velocity) {
    WorldState* world = WorldState::instance();
    SceneObject* made = world ? world->DropItem(item, position, rotation) : nullptr;
    if (!made) return nullptr;
    // Set before the spawn, so every peer's first state carries them.
    if (NetworkItem* pickup = made->GetComponent<NetworkItem>()) {
        pickup->quantity = quantity;
        pickup->initialVelocity = velocity;
    }
    return SpawnMade(made);
}

NetworkItem* Pickups::Drop(const std::string& itemName, const Vec3& position, const Quat& rotation,
                           float quantity, const Vec3& velocity) {
    VoxelWorld* voxels = VoxelWorld::instance();
    const ItemDef* item = voxels ? voxels->FindItem(itemName) : nullptr;
    // An unknown name, or no voxel world, gives null without spawning anything.
    return item ? Drop(item, position, rotation, quantity, velocity) : nullptr;
}

NetworkItem* Pickups::DropVoxel(const VoxelType* type, const Vec3& position) {
    WorldState* world = WorldState::instance();
    return SpawnMade(world ? world->DropVoxel(type, position) : nullptr);
}

int Pickups::DropLoot(std::span<const Loot> rows, const Vec3& centre, const Quat& rotation) {
    Random& random = Runtime::Current().random();
    int made = 0;
    for (const Loot& row : rows) {
        // The amount is drawn only for a row that passes, so the count of random draws depends on
        // the earlier results.
        if (!(random.Unit() < row.probability)) continue;
        const int amount = random.Between(row.minAmount, row.maxAmount);
        // A 0 rolled from a range such as 0 to 2 skips this row and the roll goes on, unlike a
        // failed Drop.
        if (amount <= 0 || !row.item) continue;
        const Vec3 offset =
            math::RotationAbout(random.FloatBetween(0, 360), math::Up) * (math::Forward * kLootRadius);
        if (!Drop(row.item, centre + offset, rotation, float(amount))) break;
        // Counts pickups, not units: a row that yields 5 units adds 1.
        ++made;
    }
    return made;
}

}  // namespace gh
