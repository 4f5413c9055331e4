/*
 * Stores each pose relative to the parent and works out world poses by walking up the chain on
 * request. Setters given world values convert them to the parent's space first, then go through
 * Change, which calls Touch only if the field differs. Touch is where the scene, the watcher and a
 * waiting component hear of it. Re-parenting also keeps the collider counts and lists of the
 * ancestors in step, so physics can skip subtrees without colliders.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace gh {

namespace {
glm::mat4 MatrixOf(const Vec3& p, const Quat& q, const Vec3& s) {
    // Scaling the columns of the rotation gives rotation times scale, so scale applies first, then
    // rotation, then translation.
    glm::mat4 m = glm::mat4_cast(q);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(p, 1);
    return m;
}

}  // namespace

glm::mat4 Transform::WorldMatrix() const {
    glm::mat4 m = LocalMatrix();
    return parent_ ? parent_->WorldMatrix() * m : m;
}

glm::mat4 Transform::LocalMatrix() const {
    return MatrixOf(localPosition_, localRotation_, localScale_);
}

Vec3 Transform::position() const {
    return parent_ ? parent_->ToWorldPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::Touch() {
    Scene& scene = owner_.scene();
    // The new mark is taken first, so the watcher and the scene already see it in poseChanged().
    poseChanged_ = scene.NextMark();
    // A slot of 0 or more means already listed, which keeps it from being listed twice.
    if (touchSlot_ < 0) scene.NoteTouched(*this);
    if (watcher_) watcher_->PoseChanged();
    if (waiting_) scene.EndWait(*this);
}

void Transform::SetPosition(const Vec3& p) {
    Change(localPosition_, parent_ ? parent_->ToLocalPoint(p) : p);
}

void Transform::SetRotation(const Quat& q) {
    Quat n = glm::normalize(q);
    // World rotation is parent times local, so local is the parent's inverse times the world one.
    Change(localRotation_, parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * n) : n);
}

void Transform::SetPose(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::ToWorldPoint(const Vec3& local) const {
    // Level by level up the chain: far cheaper than building each level's matrix.
    Vec3 p = local;
    for (const Transform* t = this; t; t = t->parent_)
        p = t->localPosition_ + t->localRotation_ * (t->localScale_ * p);
    return p;
}

Vec3 Transform::ToLocalPoint(const Vec3& world) const {
    return Vec3(glm::inverse(WorldMatrix()) * glm::vec4(world, 1));
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    Vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    SetRotation(math::FacingRotation(d, up));
}

void Transform::Rotate(const Vec3& eulerDeg, Space space) {
    Quat q = math::Euler(eulerDeg);
    // Multiplied on the right, the turn is about the object's own axes; on the left, about the
    // world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(const Vec3& axis, float deg, Space space) {
    Quat q = math::RotationAbout(deg, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float deg) {
    Quat q = math::RotationAbout(deg, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::Translate(const Vec3& delta, Space space) {
    SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

void Transform::CountCollidersUp(int by) {
    for (Transform* t = this; t; t = t->parent_) {
        const bool had = t->collidersBelow_ > 0;
        t->collidersBelow_ += by;
        // A parent's list changes only if this count crosses zero: 0 to 2 relists, 2 to 3 does
        // not.
        if (t->parent_ && had != (t->collidersBelow_ > 0)) t->parent_->RelistColliderChildren();
    }
}

void Transform::RelistColliderChildren() {
    colliderChildren_.clear();
    for (Transform* child : children_)
        if (child->collidersBelow_ > 0) colliderChildren_.push_back(child);
}

void Transform::Detach() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (collidersBelow_) {
        // CountCollidersUp starts at the parent and relists only from the grandparent up, so the
        // parent's own list is redone here, after the erase from children_.
        parent_->RelistColliderChildren();
        parent_->CountCollidersUp(-collidersBelow_);
    }
    parent_ = nullptr;
    owner_.RefreshActiveInTree();
    Touch();
    parentChanged_ = poseChanged_;
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    // IsChildOf counts a transform as its own child, so parenting to itself is refused too; a
    // cycle would make the walks up the chain endless.
    if (parent && parent->IsChildOf(*this)) {
        LogError("cannot parent '" + owner_.name() + "' under its own descendant");
        return;
    }
    Vec3 p = position();
    Quat q = rotation();
    Detach();
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        if (collidersBelow_) {
            parent_->colliderChildren_.push_back(this);  // last among the children too
            parent_->CountCollidersUp(collidersBelow_);
        }
    }
    owner_.RefreshActiveInTree();
    if (keepWorldPose) SetPose(p, q);
    // SetPose touches nothing if the local values come out the same, so the change of parent is
    // marked here in any case.
    Touch();
    parentChanged_ = poseChanged_;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        // Takes the first match on each level and does not go back: with two live children named
        // Spine, "Spine/Head" looks only under the first.
        for (Transform* c : at->children_) {
            if (!c->owner_.destroyed() && c->owner_.name() == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at == this ? nullptr : const_cast<Transform*>(at);
}

}  // namespace gh
