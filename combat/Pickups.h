#pragma once
// The server's ways to put pickups into the world: an item or a broken voxel with its quantity,
// spawned on every peer at once, and a creature's loot roll.
#include <span>
#include <string>

#include "combat/Loot.h"
#include "platform/engine/Math.h"

namespace gh {

class SceneObject;
struct ItemDef;
struct VoxelType;
class NetworkItem;

class Pickups {
public:
    // Loot falls on a circle of this radius around its creature.
    static constexpr float kLootRadius = 2;

    // Server: `quantity` units of the item at the position, launched with the velocity. Null,
    // and nothing spawned, when the item cannot be dropped or no server is active.
    static NetworkItem* Drop(const ItemDef* item, const Vec3& position, const Quat& rotation, float quantity,
                             const Vec3& velocity = Vec3(0));
    // The same for an item named as the content names it (a voxel type's name for its voxel).
    static NetworkItem* Drop(const std::string& itemName, const Vec3& position, const Quat& rotation,
                             float quantity, const Vec3& velocity = Vec3(0));
    // Server: what a broken voxel of the type leaves at its centre.
    static NetworkItem* DropVoxel(const VoxelType* type, const Vec3& position);
    // Server: rolls each row in order and drops what comes up at a random point of the circle
    // around the centre; a row whose item cannot be dropped ends the roll. Returns the pickups made.
    static int DropLoot(std::span<const Loot> rows, const Vec3& centre, const Quat& rotation);

private:
    static NetworkItem* SpawnMade(SceneObject* made);
};

}  // namespace gh
