/*
 * Ties a collider to physics while its object is active, and works out its world pose, cheap bound
 * and owner. Roots read their transform directly; colliders below a root use a cached pose,
 * stamped with the scene's change count and rebuilt when a transform up the chain carries a later
 * mark. WorldPose and QuickBound both draw on that cache, one for the exact placement and the
 * other for a loose sphere.
 */
#include "platform/engine/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace gh {

PhysicsBody* Collider::body() const {
    return object().FindInParents<PhysicsBody>();
}

int Collider::layer() const {
    return physicsIndex_ >= 0 ? layer_ : object().layer();
}

void Collider::OnActivate() {
    runtime().physics().Register(*this);
}

void Collider::OnDeactivate() {
    runtime().physics().Unregister(*this);
}

void Collider::OnRemove() {
    runtime().physics().ForgetIgnoredPairs(*this);
}

const Collider::PoseCache& Collider::ChildPose() const {
    const Transform& t = transform();
    uint64_t moved = 0;
    for (const Transform* p = &t; p; p = p->parent()) moved = std::max(moved, p->poseChanged());
    if (pose_.known && moved <= pose_.mark) return pose_;
    PoseFromTop(t, pose_);
    pose_.known = true;
    pose_.mark = object().scene().lastMark();
    return pose_;
}

void Collider::Compose(PoseCache& pose, const PoseCache* parent, const Transform& t) {
    const Vec3& s = t.localScale();
    const float largest = std::max(std::abs(s.x), std::max(std::abs(s.y), std::abs(s.z)));
    if (!parent) {
        pose.world = t.LocalMatrix();
        pose.rotation = t.localRotation();
        pose.scale = s;
        pose.largestScale = largest;
        return;
    }
    pose.world = parent->world * t.LocalMatrix();
    pose.rotation = parent->rotation * t.localRotation();
    pose.scale = parent->scale * s;
    // A product of maxima, not the largest part of pose.scale, because rotation between levels can
    // line up different axes: scales (2, 1, 1) and (1, 3, 1) give 6, not 3.
    pose.largestScale = parent->largestScale * largest;
}

void Collider::TakePose(const PoseCache& pose, uint64_t mark) const {
    pose_ = pose;
    pose_.known = true;
    pose_.mark = mark;
}

void Collider::PoseFromTop(const Transform& t, PoseCache& pose) {
    if (!t.parent()) return Compose(pose, nullptr, t);
    PoseCache above;
    PoseFromTop(*t.parent(), above);
    Compose(pose, &above, t);
}

void Collider::WorldPose(Vec3& position, Quat& rotation, Vec3& scale) const {
    const Transform& t = transform();
    if (!t.parent()) {
        rotation = t.localRotation();
        scale = t.localScale();
        position = t.localPosition() + rotation * (scale * center.get());
        return;
    }
    const PoseCache& pose = ChildPose();
    rotation = pose.rotation;
    scale = pose.scale;
    position = Vec3(pose.world * glm::vec4(center.get(), 1));
}

void Collider::QuickBound(Vec3& c, float& radius) const {
    const Transform& t = transform();
    float k = 1;
    if (!t.parent()) {
        const Vec3& s = t.localScale();
        c = t.localPosition();
        k = std::max(std::abs(s.x), std::max(std::abs(s.y), std::abs(s.z)));
    } else {
        // The centre's offset and the shape grow by at most the product of each level's largest scale.
        const PoseCache& pose = ChildPose();
        c = Vec3(pose.world[3]);
        k = pose.largestScale;
    }
    // The sphere is centred on the object's origin, so it must cover the centre's offset as well:
    // offset 1, reach 0.5 and k = 2 give 3 before the margin.
    radius = glm::length(center.get()) + Reach();
    if (FollowsRotationAndScale()) radius *= k;
    // Rounding never makes a touching collider look clear, however far out it is.
    const float far = std::max(std::abs(c.x), std::max(std::abs(c.y), std::abs(c.z)));
    radius += 1e-4f * (1 + radius) + 1e-6f * far;
}

void Collider::ShapeChanged() {
    // A negative index means physics does not hold this collider, so there is nothing to work out
    // again.
    if (physicsIndex_ >= 0) runtime().physics().Reshaped(*this);
}

void Collider::RefreshOwner() {
    if (ownerKnown_) {
        uint64_t moved = 0;
        for (const Transform* t = &transform(); t; t = t->parent())
            moved = std::max(moved, t->parentChanged());
        // Only changes of parent are checked here; a body or controller that comes or goes is
        // noticed only once ownerKnown_ is cleared.
        if (moved <= ownerMark_) return;
    }
    ownerKnown_ = true;
    ownerMark_ = object().scene().lastMark();
    body_ = nullptr;
    const CharacterController* controller = nullptr;
    // The walk goes on past a controller, since a body farther up takes precedence. The nearest
    // controller counts only when no body is found, and the collider's own id when there is
    // neither.
    for (const SceneObject* o = &object(); o && !body_; o = o->parent()) {
        body_ = o->GetComponent<PhysicsBody>();
        if (!controller) controller = o->GetComponent<CharacterController>();
    }
    ownerKey_ = body_ ? body_->id() : controller ? controller->id() : id();
}

}  // namespace gh
