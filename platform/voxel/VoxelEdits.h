#pragma once
// Changes to the voxel world's voxels: placing, damaging and destroying voxels, and what every
// change brings with it (modified flag, walkable data due, bodies woken, chunk-changed event).
#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"

namespace gh {

class VoxelWorld;
struct VoxelHit;
struct VoxelType;

class VoxelEdits {
public:
    explicit VoxelEdits(VoxelWorld& world) : world_(world) {}

    bool PlaceVoxel(const Vec3& pos, const VoxelType* type, float amount, int rotation, const Vec4& tint,
                    bool playSound, bool refresh);
    bool WouldOverlap(const Vec3& pos, const VoxelType* type, int rotation, int layerMask) const;
    int VoxelStrength(Chunk* chunk, int voxelIndex) const;
    bool DamageVoxel(const VoxelHit& hit, int damage, bool addParticles, bool playSound);
    int DamageVoxelsAround(const Vec3& origin, int damage, float radius, bool attenuateWithDistance,
                           bool addParticles, bool playSound, bool showCracks,
                           bool canLeaveRecoverableVoxels);
    bool DestroyVoxel(const Vec3& pos, bool playSound);

private:
    void MarkNavDirty(Chunk* chunk, int index);
    void Touched(Chunk* chunk, int index, bool refresh);
    void RaiseChanged(Chunk* chunk);

    VoxelWorld& world_;
};

}  // namespace gh
