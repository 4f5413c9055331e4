#pragma once
// The physics world of one runtime: colliders, bodies, character controllers, queries.
// Colliders and bodies register themselves while they are switched on; the runtime steps the
// world once per frame with the scaled frame time.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;
class PhysicsBody;
class CharacterController;
class SceneObject;
struct ColliderShape;
using ComponentId = uint64_t;

constexpr int kAllLayers = ~0;

enum class VolumeHits { Default, Skip, Hit };

struct RayHit {
    Collider* collider = nullptr;  // null when the terrain was hit
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
};

class Physics {
public:
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // The collision matrix of the 32 layers; a pair of ignored layers neither collides, nor
    // raises trigger events, nor blocks a character controller.
    void IgnoreLayerPair(int a, int b, bool ignore = true);
    bool LayerPairIgnored(int a, int b) const;
    // One pair of colliders that never touch each other.
    void IgnorePair(Collider& a, Collider& b, bool ignore = true);
    bool PairIgnored(const Collider& a, const Collider& b) const;

    bool queriesHitVolumes = true;
    Vec3 gravity{0, -9.81f, 0};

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

    // Called by the runtime each frame with the scaled frame time. Sub-steps so fast bodies do
    // not tunnel; dt 0 moves nothing.
    void Step(float dt);

    // Sleeping bodies whose bounds touch the region wake up, e.g. after the terrain there changed.
    void WakeBodiesIn(const Aabb& region);

    size_t colliderCount() const { return colliders_.size(); }
    size_t bodyCount() const { return bodies_.size(); }

    // Called by colliders and bodies as they are switched on and off.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(PhysicsBody& b);
    void Unregister(PhysicsBody& b);

private:
    friend class CharacterController;
    struct Impl;

    // Whether two colliders may touch at all: layers, ignored pairs, and not parts of one owner.
    bool MayTouch(const Collider& a, const Collider& b) const;
    bool HitsVolumes(VolumeHits q) const;
    // A body or controller came or went there: the colliders at and below look for their owner again.
    static void ForgetOwnersBelow(const SceneObject& object);
    // The solid shapes near a moving collider that may block it: colliders and terrain cells.
    void CollectObstacles(const Collider& mover, const Aabb& region, std::vector<ColliderShape>& out) const;
    // How far a continuous body may move along delta before its core meets something.
    Vec3 SweepBody(const std::vector<int>& colliders, const Vec3& delta) const;

    const TerrainCollider* terrain_ = nullptr;
    uint32_t layerMatrix_[32];  // bit b of row a: layers a and b collide
    std::set<std::pair<ComponentId, ComponentId>> ignoredPairs_;
    std::vector<Collider*> colliders_;
    std::vector<PhysicsBody*> bodies_;
    Impl* impl_;  // step state: contacts, trigger pairs, the sweep order
};

}  // namespace gh
