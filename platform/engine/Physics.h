#pragma once
// The physics world of one runtime: colliders, bodies, character controllers, queries.
// Colliders and bodies register themselves while they are switched on; the runtime steps the
// world once per frame with the scaled frame time.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/engine/Collider.h"
#include "platform/engine/ColliderGrid.h"
#include "platform/engine/Math.h"
#include "platform/engine/PhysicsQueries.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;
class PhysicsBody;
class PhysicsStepState;
class CharacterController;
class SceneObject;
class Scene;
class Transform;
struct ColliderShape;
using ComponentId = uint64_t;

class Physics final : public PhysicsQueries {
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
    size_t ignoredPairCount() const { return ignoredPairs_.size(); }

    Vec3 gravity{0, -9.81f, 0};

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
    friend class PhysicsBody;

    // A collider's sizes, centre or volume switch changed: its place and step entry are worked
    // out again, and what rested on it wakes.
    void Reshaped(Collider& c);
    // A removed collider's ignored pairs go with it: switched off, it keeps them.
    void ForgetIgnoredPairs(Collider& c);
    // A body fell asleep, woke or flipped kinematic: it is kept among the bodies of its kind.
    void Refile(PhysicsBody& b);
    // The body takes part in the next step: it has a place to move to or a force to spend.
    void Nudge(PhysicsBody& b);

    // Whether two colliders may touch at all: layers, ignored pairs, and missiles that pass
    // through controllers.
    bool MayTouch(const Collider& a, const Collider& b) const;
    // A body or controller came or went there: the colliders at and below look for their owner again.
    void ForgetOwnersBelow(const SceneObject& object) const;
    // Puts the colliders below the transforms touched since the last call, and those that came
    // since the last step, where they now are in the grid.
    void CatchUp() const;
    void Replace(Collider& c) const;
    void MarkStale(Collider& c) const;
    // The grid's colliders near the box or the segment, in the order of colliders_.
    const std::vector<Collider*>& Near(const Aabb& box) const override;
    const std::vector<Collider*>& Along(const Vec3& from, const Vec3& dir, float length,
                                        float grow) const override;
    const std::vector<Collider*>& InOrder() const;
    // The solid shapes near a moving collider that may block it: colliders and terrain cells.
    void CollectObstacles(const Collider& mover, const Aabb& region, std::vector<ColliderShape>& out) const;
    // How far a continuous body may move along delta before its core meets something.
    Vec3 SweepBody(const std::vector<int>& colliders, const Vec3& delta) const;

    Scene& scene_;
    uint32_t layerMatrix_[32];  // bit b of row a: layers a and b collide
    std::set<std::pair<ComponentId, ComponentId>> ignoredPairs_;
    std::vector<Collider*> colliders_;
    std::vector<PhysicsBody*> bodies_;
    mutable ColliderGrid grid_;
    mutable std::vector<Transform*> touched_;
    // While catching up: the pose of each transform met and the one it was reached through.
    mutable std::vector<Collider::PoseCache> poses_;
    mutable std::vector<int> reachedFrom_;
    mutable std::vector<Collider*> young_;  // registered since the last step
    mutable std::vector<Collider*> stale_;  // their step entry is worked out again
    mutable std::vector<Collider*> near_;
    std::vector<int> waking_;        // sleeping bodies about to wake, gathered before they leave their list
    mutable uint64_t caughtUp_ = 0;  // the scene's count at the last catching up
    PhysicsStepState* state_;        // entries, body states, contacts, touching pairs
};

}  // namespace gh
