#pragma once
// The questions asked of physics' colliders and the terrain: rays, swept spheres and overlaps.
// Physics keeps the colliders and knows which are near a place; these answer from those.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;

constexpr int kAllLayers = ~0;

enum class VolumeHits { Default, Skip, Hit };

struct RayHit {
    Collider* collider = nullptr;  // null when the terrain was hit
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
};

class PhysicsQueries {
public:
    bool queriesHitVolumes = true;

    void SetTerrain(const TerrainCollider* terrain) { terrain_ = terrain; }
    const TerrainCollider* terrain() const { return terrain_; }

    // Nearest hit among colliders (and the terrain when hitTerrain). A collider that contains
    // the origin is not hit.
    bool CastRay(const Vec3& origin, const Vec3& direction, float maxDistance, RayHit& hit,
                 int layerMask = kAllLayers, VolumeHits q = VolumeHits::Default,
                 bool hitTerrain = true) const;
    // Every hit collider once (and the first terrain hit), nearest first.
    std::vector<RayHit> CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                   int layerMask = kAllLayers, VolumeHits q = VolumeHits::Default,
                                   bool hitTerrain = true) const;
    // The first collider or terrain cell touched by a sphere swept along the direction.
    // Colliders the sphere overlaps where it starts are not hit.
    bool CastSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, RayHit& hit,
                    int layerMask = kAllLayers, VolumeHits q = VolumeHits::Default) const;
    // Every collider the swept sphere touches (no terrain), nearest first, at most maxHits.
    // Colliders the sphere overlaps where it starts are not hit.
    std::vector<RayHit> CastSphereAll(const Vec3& origin, float radius, const Vec3& direction,
                                      float maxDistance, size_t maxHits, int layerMask = kAllLayers,
                                      VolumeHits q = VolumeHits::Default) const;
    std::vector<Collider*> CollidersInSphere(const Vec3& center, float radius, int layerMask = kAllLayers,
                                             VolumeHits q = VolumeHits::Default) const;
    std::vector<Collider*> CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                          int layerMask = kAllLayers,
                                          VolumeHits q = VolumeHits::Default) const;

protected:
    PhysicsQueries() = default;
    ~PhysicsQueries() = default;
    PhysicsQueries(const PhysicsQueries&) = delete;
    PhysicsQueries& operator=(const PhysicsQueries&) = delete;

    // The colliders that may meet the box or the segment (grown by `grow`), in the order physics
    // holds them, so each query answers as testing every collider in turn would. The list is
    // reused by the next call.
    virtual const std::vector<Collider*>& Near(const Aabb& box) const = 0;
    virtual const std::vector<Collider*>& Along(const Vec3& from, const Vec3& dir, float length,
                                                float grow) const = 0;
    // False when the collider's bounding sphere is certainly clear of the box.
    static bool MayTouchBox(const Collider& c, const Aabb& box);

    const TerrainCollider* terrain_ = nullptr;

private:
    bool HitsVolumes(VolumeHits q) const;
    // What every query asks first: the collider's layer is in the mask, and volumes count.
    static bool Wanted(const Collider& c, int layerMask, bool volumes);

    mutable std::vector<Aabb> boxes_;  // terrain cells, reused by each cast
};

}  // namespace gh
