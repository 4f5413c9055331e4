#pragma once
// How the world's terrain takes part in physics. The voxel layer implements it; physics asks it
// for the solid cells near a moving shape and for ray hits. All positions are scene positions.
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

struct Aabb {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    bool Overlaps(const Aabb& o) const {
        return min.x < o.max.x && max.x > o.min.x && min.y < o.max.y && max.y > o.min.y && min.z < o.max.z &&
               max.z > o.min.z;
    }
};

struct TerrainHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
};

class TerrainCollider {
public:
    virtual ~TerrainCollider() = default;
    // Appends the boxes of the solid terrain cells that overlap `region`.
    virtual void CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const = 0;
    // The first solid terrain cell along the ray within maxDistance.
    virtual bool CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                         TerrainHit& hit) const = 0;
};

}  // namespace gh
