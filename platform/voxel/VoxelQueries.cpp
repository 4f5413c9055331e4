/*
 * Answers questions about the voxel world: what a cell holds, how high the ground is, what a ray
 * meets and which solid boxes fill a region. Positions become a cell, then a chunk and an index in
 * it; a chunk that isn't loaded mostly counts as empty, though the terrain height falls back on
 * the generator. CastRay and CastTerrainRay share one grid walk, CastRayThroughVoxels, which works
 * in voxel positions, while physics and the terrain and box queries use scene positions. Voxels
 * are not edited here, but a ray may create chunks when asked to.
 */
#include "platform/voxel/VoxelQueries.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

constexpr int kMaxRayDistance = 4096;
// As many cells as a cube of 32 × 32 × 32.
constexpr int kMaxBoxCells = 32768;

}  // namespace

// Never creates a chunk. `chunk` and `index` may be used only after a true result, as `index`
// isn't written on failure.
bool VoxelQueries::Locate(const Vec3& pos, Chunk*& chunk, int& index) const {
    IVec3 cell;
    if (!ChunkStore::ToCell(pos, cell)) return false;
    chunk = world_.store_.Find(ChunkStore::CoordOfCell(cell));
    if (!chunk) return false;
    index = ChunkStore::IndexOfCell(cell);
    return true;
}

// An empty voxel comes back both for an empty cell and where no chunk is loaded; use Locate to
// tell them apart.
Voxel VoxelQueries::GetVoxel(const Vec3& pos) const {
    Chunk* c;
    int i;
    return Locate(pos, c, i) ? c->Get(i) : Voxel{};
}

bool VoxelQueries::IsSolidVoxel(const Voxel& v) const {
    if (v.empty()) return false;
    const VoxelType* t = world_.TypeOf(v);
    return t && t->solid;
}

// Gives the top of the highest solid voxel in the column, or of water if that is included and
// comes first. The height of `pos` plays no part beyond having to give a valid cell.
float VoxelQueries::GetTerrainHeight(const Vec3& pos, bool includeWater) const {
    IVec3 cell;
    if (!ChunkStore::ToCell(pos, cell)) return 0;
    // The generator's answer serves where no loaded voxel can settle the height.
    const int ground = world_.generator_->SurfaceHeight(cell.x, cell.z);
    const int wl = world_.waterLevel();
    const float generated = includeWater ? float(std::max(ground, wl)) : float(ground);
    const ChunkStore& store = world_.store_;
    if (store.empty()) return generated;
    const int cx = cell.x >> 4, cz = cell.z >> 4, lx = cell.x & 15, lz = cell.z & 15;
    for (int cy = store.maxY(); cy >= store.minY(); --cy) {
        const Chunk* c = store.Find(IVec3(cx, cy, cz));
        // With ground 40 the top voxel is at y = 39. A missing chunk at cy = 2 starts at 32, so
        // the generated height is returned; one at cy = 3 starts at 48, above the ground, and the
        // search goes on down.
        if (!c) {
            // Not loaded: its generated ground counts if the ground reaches into it.
            if (ground - 1 >= cy * 16 || (includeWater && wl - 1 >= cy * 16)) return generated;
            continue;
        }
        for (int y = 15; y >= 0; --y) {
            const Voxel v = c->Get(Chunk::Index(lx, y, lz));
            if (v.empty()) continue;
            const VoxelType* t = world_.TypeOf(v);
            if (t->solid) return float(cy * 16 + y + 1);
            // Water stands as high in its voxel as its amount: 128 of 255 at y = 19 gives about
            // 19.5. Other voxels that aren't solid are passed over.
            if (includeWater && t->isWater()) return float(cy * 16 + y) + float(v.amount) / 255.0f;
        }
    }
    return generated;
}

const Biome* VoxelQueries::GetBiome(const Vec3& pos) const {
    IVec3 cell;
    if (!ChunkStore::ToCell(pos, cell)) return nullptr;
    return world_.generator_->BiomeAt(cell.x, cell.z);
}

// Steps from cell to cell across the nearest boundary, so no cell on the way is missed however
// long the ray. `hit` is written only when something stops the ray.
bool VoxelQueries::CastRayThroughVoxels(const Vec3& origin, const Vec3& direction, float maxDistance,
                                        int minOpacity, bool solidOnly, bool createChunks,
                                        VoxelHit& hit) const {
    IVec3 cell;
    float len = glm::length(direction);
    if (!ChunkStore::ToCell(origin, cell) || !std::isfinite(len) || len < 1e-6f || !(maxDistance > 0))
        return false;
    const Vec3 dir = direction / len;
    maxDistance = std::min(maxDistance, float(kMaxRayDistance));
    IVec3 step;
    Vec3 tMax, tDelta;
    for (int a = 0; a < 3; ++a) {
        step[a] = dir[a] > 0 ? 1 : (dir[a] < 0 ? -1 : 0);
        // `tDelta` is the ray length between two boundaries of an axis and `tMax` the length to
        // the next one. From x = 2.25 with dir.x = 0.5 the boundary is 3, so they are 2 and 1.5.
        // An axis the ray doesn't move along gets infinity and is never chosen.
        tDelta[a] = step[a] != 0 ? std::fabs(1.0f / dir[a]) : INFINITY;
        float boundary = step[a] > 0 ? float(cell[a] + 1) : float(cell[a]);
        tMax[a] = step[a] != 0 ? (boundary - origin[a]) / dir[a] : INFINITY;
    }
    // A hit in the starting cell has crossed no face, so its normal is set against the direction's
    // largest component.
    int major = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(dir[a]) > std::fabs(dir[major])) major = a;
    Vec3 normal(0);
    normal[major] = -float(step[major]);
    float t = 0;
    Chunk* chunk = nullptr;
    // A coordinate meant to match no real chunk forces a lookup for the first cell; after that the
    // chunk is looked up only when the ray enters another.
    IVec3 chunkCoord(0x7FFFFFF);
    // Bounds the loop by the boundaries three axes can cross, with a few to spare: 36 steps for a
    // distance of 10. A ray normally ends through `t`.
    const int maxSteps = int(maxDistance) * 3 + 6;
    for (int i = 0; i < maxSteps && t <= maxDistance; ++i) {
        IVec3 cc = ChunkStore::CoordOfCell(cell);
        if (cc != chunkCoord) {
            chunkCoord = cc;
            chunk = createChunks ? world_.GetChunkOrCreateAt(cc) : world_.store_.Find(cc);
        }
        if (chunk) {
            int index = ChunkStore::IndexOfCell(cell);
            const Voxel v = chunk->Get(index);
            if (!v.empty()) {
                const VoxelType* type = world_.TypeOf(v);
                // With `solidOnly` the opacity is ignored altogether.
                bool stops = solidOnly ? type->solid : type->opacity >= minOpacity;
                // A ray that starts in water (a swimmer's view) sees what lies in it.
                if (i == 0 && type->isWater()) stops = false;
                if (stops) {
                    hit.chunk = chunk;
                    hit.voxelIndex = index;
                    hit.voxelCenter = Vec3(cell) + Vec3(0.5f);
                    hit.normal = normal;
                    hit.distance = t;
                    hit.point = origin + dir * t;
                    hit.voxel = v;
                    hit.type = type;
                    hit.collider = nullptr;
                    return true;
                }
            }
        }
        // After the step `t` is the distance at which the new cell is entered, and the normal
        // points back through the face crossed.
        int a = tMax.x < tMax.y ? (tMax.x < tMax.z ? 0 : 2) : (tMax.y < tMax.z ? 1 : 2);
        t = tMax[a];
        tMax[a] += tDelta[a];
        cell[a] += step[a];
        normal = Vec3(0);
        normal[a] = -float(step[a]);
    }
    return false;
}

// Casts through the voxels first and then asks physics for colliders no farther than the voxel
// found, so a collider in front replaces it.
bool VoxelQueries::CastRay(const Vec3& origin, const Vec3& direction, VoxelHit& hit, float maxDistance,
                           int minOpacity, RayColliders rayColliders, int layerMask, bool createChunks) {
    hit = VoxelHit{};
    bool found = CastRayThroughVoxels(origin, direction, maxDistance, minOpacity, false, createChunks, hit);
    if (rayColliders == RayColliders::None) return found;
    float len = glm::length(direction);
    if (!std::isfinite(len) || len < 1e-6f) return found;
    float limit = found ? hit.distance : std::min(maxDistance, float(kMaxRayDistance));
    // Only the origin is converted: direction and distances are used as they are, which relies on
    // scene and voxel space differing by a shift alone.
    auto hits = world_.runtime().physics().CastRayAll(world_.ToScene(origin), direction / len, limit,
                                                      layerMask, VolumeHits::Default, false);
    // The first hit that passes is taken, which relies on physics listing the nearest first. A
    // skipped player doesn't block what stands behind it.
    for (const RayHit& h : hits) {
        if (!h.collider || h.distance > limit) continue;
        if (rayColliders == RayColliders::SkipPlayers && dynamic_cast<CharacterController*>(h.collider))
            continue;
        // Starting afresh drops the voxel found earlier, so no chunk or type of it stays beside
        // the collider.
        hit = VoxelHit{};
        hit.collider = h.collider;
        hit.point = world_.ToVoxel(h.point);
        hit.voxelCenter = hit.point;
        hit.normal = h.normal;
        hit.distance = h.distance;
        return true;
    }
    return found;
}

// Appends a unit box in scene space for each solid voxel the region touches; `out` isn't cleared.
// A region too large adds nothing.
void VoxelQueries::CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const {
    IVec3 lo, hi;
    if (!ChunkStore::ToCell(world_.ToVoxel(region.min), lo) ||
        !ChunkStore::ToCell(world_.ToVoxel(region.max), hi))
        return;
    // Both end cells count, hence the + 1. The first factor is widened so that the product is
    // computed in 64 bits.
    if (int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1) > kMaxBoxCells) {
        LogWarning("VoxelWorld.CollectSolidBoxes: region too large");
        return;
    }
    for (int y = lo.y; y <= hi.y; ++y)
        for (int z = lo.z; z <= hi.z; ++z)
            for (int x = lo.x; x <= hi.x; ++x) {
                const Chunk* c = world_.store_.Find(IVec3(x >> 4, y >> 4, z >> 4));
                if (!c || !IsSolidVoxel(c->Get(Chunk::Index(x & 15, y & 15, z & 15)))) continue;
                Vec3 min = world_.ToScene(Vec3(float(x), float(y), float(z)));
                out.push_back(Aabb{min, min + Vec3(1)});
            }
}

// Takes and returns scene positions, and stops at solid voxels only, so water and plants that
// aren't solid let it through.
bool VoxelQueries::CastTerrainRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                                  TerrainHit& hit) const {
    VoxelHit info;
    // With no chunk creation the cast changes nothing.
    if (!CastRayThroughVoxels(world_.ToVoxel(origin), direction, maxDistance, 0, true, false, info))
        return false;
    hit.point = world_.ToScene(info.point);
    hit.normal = info.normal;
    hit.distance = info.distance;
    return true;
}

}  // namespace gh
