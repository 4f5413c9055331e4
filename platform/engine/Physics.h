#pragma once
// NOTE FOR WHOEVER IMPLEMENTS PHYSICS NOW: read /work/briefs/common.md (the project's rules, tests
// rule and working agreements — binding) and /work/briefs/physics-api.md (the agreed API: the
// voxel layer codes against exactly these declarations). Delete this note when done.
//
// The physics world of one runtime: colliders, bodies, character controllers, queries.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;
class Rigidbody;
class CharacterController;

constexpr int kAllLayers = ~0;

enum class QueryTriggers { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Collider* collider = nullptr;  // null when the terrain was hit
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
};

class Physics {
public:
    Physics();
    ~Physics();

    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);

    bool queriesHitTriggers = true;
    Vec3 gravity{0, -9.81f, 0};

    void SetTerrain(const TerrainCollider* terrain) { terrain_ = terrain; }
    const TerrainCollider* terrain() const { return terrain_; }

    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                 int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal,
                 bool hitTerrain = true) const;
    std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                       int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal,
                                       bool hitTerrain = true) const;
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, RaycastHit& hit,
                    int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal) const;
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, int layerMask = kAllLayers,
                                         QueryTriggers q = QueryTriggers::UseGlobal) const;
    std::vector<Collider*> OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                      int layerMask = kAllLayers, QueryTriggers q = QueryTriggers::UseGlobal) const;

    // Called by the runtime each frame with the scaled frame time.
    void Step(float dt);

private:
    const TerrainCollider* terrain_ = nullptr;
};

}  // namespace gh
