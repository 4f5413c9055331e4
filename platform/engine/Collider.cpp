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
    return object().layer();
}

void Collider::OnActivate() {
    runtime().physics().Register(*this);
}

void Collider::OnDeactivate() {
    runtime().physics().Unregister(*this);
}

void Collider::WorldPose(Vec3& position, Quat& rotation, Vec3& scale) const {
    const Transform& t = transform();
    if (!t.parent()) {
        rotation = t.localRotation();
        scale = t.localScale();
        position = t.localPosition() + rotation * (scale * center);
        return;
    }
    rotation = t.rotation();
    scale = t.localScale();
    for (const Transform* p = t.parent(); p; p = p->parent()) scale *= p->localScale();
    position = t.ToWorldPoint(center);
}

void Collider::QuickBound(Vec3& c, float& radius) const {
    const Transform& t = transform();
    auto largest = [](const Vec3& s) {
        return std::max(std::abs(s.x), std::max(std::abs(s.y), std::abs(s.z)));
    };
    float k = 1;
    if (!t.parent()) {
        c = t.localPosition();
        k = largest(t.localScale());
    } else {
        uint64_t moved = 0;
        for (const Transform* p = &t; p; p = p->parent()) moved = std::max(moved, p->poseChanged());
        if (!boundKnown_ || moved > boundMark_) {
            boundKnown_ = true;
            boundMark_ = object().scene().lastMark();
            boundOrigin_ = t.position();
            // The centre's offset and the shape grow by at most the product of each level's largest scale.
            boundScale_ = 1;
            for (const Transform* p = &t; p; p = p->parent()) boundScale_ *= largest(p->localScale());
        }
        c = boundOrigin_;
        k = boundScale_;
    }
    radius = glm::length(center) + Reach();
    if (FollowsRotationAndScale()) radius *= k;
}

void Collider::RefreshOwner() {
    if (ownerKnown_) {
        uint64_t moved = 0;
        for (const Transform* t = &transform(); t; t = t->parent())
            moved = std::max(moved, t->parentChanged());
        if (moved <= ownerMark_) return;
    }
    ownerKnown_ = true;
    ownerMark_ = object().scene().lastMark();
    body_ = nullptr;
    const CharacterController* controller = nullptr;
    for (const SceneObject* o = &object(); o && !body_; o = o->parent()) {
        body_ = o->GetComponent<PhysicsBody>();
        if (!controller) controller = o->GetComponent<CharacterController>();
    }
    ownerKey_ = body_ ? body_->id() : controller ? controller->id() : id();
}

}  // namespace gh
