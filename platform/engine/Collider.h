#pragma once
// Base of the shapes physics knows. A collider follows its object's world position, rotation
// and scale (uniform scale is assumed for spheres and capsules) and takes its object's layer.
#include "platform/engine/ColliderGrid.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class PhysicsBody;
class Collider;

// A value that makes a collider's shape. Setting it to something new tells physics to look at
// the collider again, so physics never checks the sizes of every collider itself.
template <class T>
class ShapeValue {
public:
    ShapeValue(Collider* owner, const T& value) : owner_(owner), value_(value) {}
    ShapeValue(const ShapeValue&) = delete;
    ShapeValue& operator=(const ShapeValue&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads like the value
    const T* operator->() const { return &value_; }
    ShapeValue& operator=(const T& value);

private:
    Collider* owner_;
    T value_;
};

// A collider in world space: a sphere (a point with a radius), a capsule (a segment with a
// radius) or an oriented box.
struct ColliderShape {
    enum class Kind { Sphere, Capsule, Box };
    Kind kind = Kind::Sphere;
    Vec3 center{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 halfExtents{0, 0, 0};    // box
    float radius = 0;             // sphere and capsule
    Vec3 a{0, 0, 0}, b{0, 0, 0};  // capsule segment; both at the centre for a sphere
    Aabb bounds;
};

class Collider : public Component {
public:
    ShapeValue<bool> isVolume{this, false};
    // Never meets a character controller, e.g. a missile that flies through a character's
    // movement capsule to the hit zones inside it.
    bool passesThroughControllers = false;
    ShapeValue<Vec3> center{this, Vec3(0, 0, 0)};  // in the object's own space

    virtual ColliderShape WorldShape() const = 0;
    virtual Aabb bounds() const { return WorldShape().bounds; }
    // A sphere holding the collider, cheap to get (queries use it to pass over far colliders):
    // below a root it is worked out again only after a transform on the way up has changed.
    void QuickBound(Vec3& center, float& radius) const;
    // The body on this object or the nearest parent that has one.
    PhysicsBody* body() const;
    // Its object's layer; physics keeps a copy while it holds the collider.
    int layer() const;

    void OnActivate() final;
    void OnDeactivate() final;
    void OnRemove() final;

protected:
    // World position of the centre and the object's world rotation and scale.
    void WorldPose(Vec3& position, Quat& rotation, Vec3& scale) const;
    // Distance from the centre to the farthest point of the shape, before scale.
    virtual float Reach() const = 0;
    // Whether the object's rotation and scale shape the collider (not for a controller).
    virtual bool FollowsRotationAndScale() const { return true; }

private:
    friend class Physics;
    friend class PhysicsStepState;
    friend class CharacterController;
    friend class ColliderGrid;
    template <class T>
    friend class ShapeValue;
    // A value of the shape changed: physics works the collider out again.
    void ShapeChanged();
    // The body and the owner (body, controller or this collider) it belongs to, cached until a
    // body or controller on the way up comes or goes, or something on the way up changes parent.
    void RefreshOwner();

    int physicsIndex_ = -1;
    int layer_ = 0;  // the object's layer as physics last saw it touched
    bool controller_ = false;
    bool ownerKnown_ = false;
    uint64_t ownerMark_ = 0;  // the scene's count when the owner was found
    // The world pose of a collider below a root, kept until a transform on the way up changes.
    // The pose fields are written before they are read, so making one costs nothing.
    struct PoseCache {
        bool known = false;
        uint64_t mark = 0;  // the scene's count when it was worked out
        glm::mat4 world;
        Quat rotation;
        Vec3 scale;          // the product of the local scales up the chain
        float largestScale;  // the product of each level's largest scale
    };
    const PoseCache& ChildPose() const;
    // The pose of t from its parent's (null at a root): the chain is worked out from the top,
    // so a pose handed down a subtree equals the one found from below.
    static void Compose(PoseCache& pose, const PoseCache* parent, const Transform& t);
    static void PoseFromTop(const Transform& t, PoseCache& pose);
    // The pose handed down by physics as it puts a moved subtree in place.
    void TakePose(const PoseCache& pose, uint64_t mark) const;
    mutable PoseCache pose_;
    PhysicsBody* body_ = nullptr;
    ComponentId ownerKey_ = 0;
    // Physics' bookkeeping: the grid columns it is in, and whether its step entry waits to be
    // worked out again.
    ColliderGrid::Span gridSpan_;
    mutable uint32_t gridSeen_ = 0;
    bool stale_ = false;
    bool inIgnoredPair_ = false;
    int pairs_ = 0;                     // touching and trigger pairs it is in
    Collider* nextOnObject_ = nullptr;  // the next collider physics holds on this object
};

template <class T>
ShapeValue<T>& ShapeValue<T>::operator=(const T& value) {
    if (value_ == value) return *this;
    value_ = value;
    owner_->ShapeChanged();
    return *this;
}

}  // namespace gh
