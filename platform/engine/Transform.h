#pragma once
// Position, rotation and scale of a scene object relative to its parent, and the hierarchy.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class SceneObject;
class Collider;
class Component;

enum class Space { Self, World };

// Hears of every change to one transform's own pose, re-parenting included; not of its parents'.
class PoseWatcher {
public:
    virtual void PoseChanged() = 0;

protected:
    ~PoseWatcher() = default;
};

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& object() const { return owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    // Setting what a transform already holds is no change: what caches world poses keeps them.
    void SetLocalPosition(const Vec3& p) { Change(localPosition_, p); }
    void SetLocalRotation(const Quat& q) { Change(localRotation_, glm::normalize(q)); }
    void SetLocalScale(const Vec3& s) { Change(localScale_, s); }

    Vec3 position() const;
    Quat rotation() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetPose(const Vec3& p, const Quat& q);
    Vec3 angles() const { return math::ToEuler(rotation()); }
    void SetAngles(const Vec3& deg) { SetRotation(math::Euler(deg)); }
    Vec3 localAngles() const { return math::ToEuler(localRotation_); }
    void SetLocalAngles(const Vec3& deg) { SetLocalRotation(math::Euler(deg)); }

    Vec3 forward() const { return rotation() * math::Forward; }
    Vec3 right() const { return rotation() * math::Right; }
    Vec3 up() const { return rotation() * math::Up; }

    // Local to world space, scale and rotation of every level included.
    glm::mat4 WorldMatrix() const;
    // This level's own part of it: local to parent space.
    glm::mat4 LocalMatrix() const;
    Vec3 ToWorldPoint(const Vec3& local) const;
    Vec3 ToLocalPoint(const Vec3& world) const;
    Vec3 ToWorldDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 ToLocalDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }

    // Turns the forward axis towards a world point, keeping `up` as close to up as possible.
    void LookAt(const Vec3& target, const Vec3& up = math::Up);
    void Rotate(const Vec3& eulerDeg, Space space = Space::Self);
    void Rotate(const Vec3& axis, float deg, Space space = Space::Self);
    void RotateAround(const Vec3& point, const Vec3& axis, float deg);
    void Translate(const Vec3& delta, Space space = Space::Self);

    Transform* parent() const { return parent_; }
    // Keeps the world pose when keepWorldPose is true, otherwise the local one.
    void SetParent(Transform* parent, bool keepWorldPose = true);
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int index) const;
    // A direct child by name, or a descendant by a path such as "Spine/Head".
    Transform* Find(std::string_view nameOrPath) const;
    const std::vector<Transform*>& children() const { return children_; }
    bool IsChildOf(const Transform& other) const;
    Transform& root();

    // Marks from the scene's one rising count: when this transform's own pose last changed
    // (re-parenting included), and when its parent last changed. Whatever caches a world pose or
    // an owner up the chain compares the largest mark along the chain with the count it saw.
    uint64_t poseChanged() const { return poseChanged_; }
    uint64_t parentChanged() const { return parentChanged_; }
    // One watcher at most: whatever follows a resting object then reads nothing of it.
    PoseWatcher* watcher() const { return watcher_; }
    void SetWatcher(PoseWatcher* watcher) { watcher_ = watcher; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class Physics;
    void Detach();
    void Touch();
    template <class T>
    void Change(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Touch();
    }

    SceneObject& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t poseChanged_ = 0;
    uint64_t parentChanged_ = 0;
    int touchSlot_ = -1;             // its place in the scene's list of touched transforms
    PoseWatcher* watcher_ = nullptr;
    Component* waiting_ = nullptr;   // paused until this pose changes
    Collider* colliders_ = nullptr;  // the first of this object's colliders that physics holds
    // How many colliders physics holds on it and below it: a moved subtree without any, such as
    // a model's bones, costs physics nothing.
    int collidersBelow_ = 0;
    // The children that have some, in the order of children_: physics searches a moved subtree
    // through them alone, and knows where they are before it reads them.
    std::vector<Transform*> colliderChildren_;
    void CountCollidersUp(int by);
    void RelistColliderChildren();
};

}  // namespace gh
