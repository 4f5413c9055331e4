#pragma once
// What the voxel world answers about its voxels: voxels and their types at positions, terrain
// heights, biomes, ray casts through voxels (and colliders), and the solid boxes physics meets.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Physics.h"
#include "platform/engine/TerrainCollider.h"
#include "platform/voxel/Chunk.h"

namespace gh {

class VoxelWorld;
struct VoxelHit;
struct VoxelType;
struct Biome;
enum class RayColliders;

class VoxelQueries {
public:
    explicit VoxelQueries(VoxelWorld& world) : world_(world) {}

    bool Locate(const Vec3& pos, Chunk*& chunk, int& index) const;
    Voxel GetVoxel(const Vec3& pos) const;
    bool IsSolidVoxel(const Voxel& v) const;
    float GetTerrainHeight(const Vec3& pos, bool includeWater) const;
    const Biome* GetBiome(const Vec3& pos) const;
    bool CastRay(const Vec3& origin, const Vec3& direction, VoxelHit& hit, float maxDistance, int minOpacity,
                 RayColliders rayColliders, int layerMask, bool createChunks);
    // Scene positions.
    void CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const;
    bool CastTerrainRay(const Vec3& origin, const Vec3& direction, float maxDistance, TerrainHit& hit) const;

private:
    bool CastRayThroughVoxels(const Vec3& origin, const Vec3& dir, float maxDistance, int minOpacity,
                              bool solidOnly, bool createChunks, VoxelHit& hit) const;

    VoxelWorld& world_;
};

}  // namespace gh
