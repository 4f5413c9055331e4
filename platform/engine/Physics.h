#pragma once
// The physics world of one runtime: colliders, bodies, character controllers, queries.
// Colliders and bodies register themselves while they are switched on; the runtime steps the
// world once per frame with the scaled frame time.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/engine/ColliderGrid.h"
#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;
class PhysicsBody;
class CharacterController;
class SceneObject;
class Scene;
class Transform;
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
    explicit Physics(Scene& scene);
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
    friend class Collider;
    struct Impl;

    // A collider's sizes, centre or volume switch changed: its place and step entry are worked
    // out again, and what rested on it wakes.
    void Reshaped(Collider& c);

    // Whether two colliders may touch at all: layers, ignored pairs, and missiles that pass
    // through controllers.
    bool MayTouch(const Collider& a, const Collider& b) const;
    bool HitsVolumes(VolumeHits q) const;
    // A body or controller came or went there: the colliders at and below look for their owner again.
    void ForgetOwnersBelow(const SceneObject& object) const;
    // Puts the colliders below the transforms touched since the last call, and those that came
    // since the last step, where they now are in the grid.
    void CatchUp() const;
    void Replace(Collider& c) const;
    void MarkStale(Collider& c) const;
    // The colliders that may meet the box or the segment (grown by `grow`), in the order of
    // colliders_, so each query answers as testing every collider in turn would. The list is
    // reused by the next call.
    const std::vector<Collider*>& Near(const Aabb& box) const;
    const std::vector<Collider*>& Along(const Vec3& from, const Vec3& dir, float length, float grow) const;
    const std::vector<Collider*>& InOrder() const;
    // The solid shapes near a moving collider that may block it: colliders and terrain cells.
    void CollectObstacles(const Collider& mover, const Aabb& region, std::vector<ColliderShape>& out) const;
    // How far a continuous body may move along delta before its core meets something.
    Vec3 SweepBody(const std::vector<int>& colliders, const Vec3& delta) const;

    Scene& scene_;
    const TerrainCollider* terrain_ = nullptr;
    uint32_t layerMatrix_[32];  // bit b of row a: layers a and b collide
    std::set<std::pair<ComponentId, ComponentId>> ignoredPairs_;
    std::vector<Collider*> colliders_;
    std::vector<PhysicsBody*> bodies_;
    mutable ColliderGrid grid_;
    mutable std::vector<Transform*> touched_;
    mutable std::vector<Collider*> young_;  // registered since the last step
    mutable std::vector<Collider*> stale_;  // their step entry is worked out again
    mutable std::vector<Collider*> near_;
    mutable uint64_t caughtUp_ = 0;  // the scene's count at the last catching up
    Impl* impl_;                     // step state: contacts, trigger pairs, the sweep order
};

}  // namespace gh
