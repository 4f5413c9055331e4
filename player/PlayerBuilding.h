#pragma once
// Building and voxel damage for one player: the owner's build action from the crosshair and the
// selected item, the server's check of a claimed placement, a weapon's hit on a voxel on the
// server, and the damage every peer applies to its own voxel world. Positions passed in and out
// are scene positions; each peer converts them with its own pivot at the voxel world's door.
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/TokenBucket.h"

namespace gh {

class NetworkPlayer;
struct VoxelHit;

class PlayerBuilding {
public:
    static constexpr int kPlacementsPerSecond = 20;

    explicit PlayerBuilding(NetworkPlayer& player) : player_(player) {}

    // Quarter turns that make a voxel face a player looking along `forward` (x, z); a diagonal
    // view counts by its z.
    static int FacingRotation(const Vec3& forward);

    // Owner copy: builds with the selected item where the crosshair points.
    void Build();
    // Server: a client's claim to place a voxel, checked against what the server knows.
    void PlaceClaimed(const Vec3& placePos, const std::string& voxelTypeName, float amount,
                      int textureRotation);
    // Server: a weapon's ray met a voxel (voxel positions in the hit); tells every peer.
    void HitVoxel(const VoxelHit& hit, int damage);
    // Damages the voxel in this peer's world; particles and sound only on a client.
    void DamageVoxel(const Vec3& chunkPosition, int voxelIndex, const Vec3& voxelCenter, const Vec3& normal,
                     const Vec3& point, int damage, bool isClient);

private:
    // Logs why a claim was refused, at most once a second for this player.
    void Refuse(const std::string& why);
    // Whether a solid voxel in this cell would sit inside another player.
    bool InsideAnotherPlayer(const Vec3& voxelPos, int rotation) const;
    Vec3 ServerEye() const;
    // How far from the eye a built voxel may lie: the crosshair's reach and the cell beyond it.
    float BuildMaxDistance() const;
    // A dedicated server applies the damage without broadcasting the chunk (every client applies
    // it itself), so it keeps the changed chunk for the next start here.
    void KeepChunk(const Vec3& chunkPosition) const;

    NetworkPlayer& player_;
    TokenBucket placements_{kPlacementsPerSecond, kPlacementsPerSecond};
};

}  // namespace gh
