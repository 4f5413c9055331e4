#include "platform/engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Contact.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/PhysicsStepState.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace gh {

namespace {

constexpr float kMaxSubstep = 1.0f / 60.0f;
constexpr int kMaxSubsteps = 8;
constexpr float kContactMargin = 0.02f;  // contacts this close are kept, so resting bodies stay put
constexpr float kSlop = 0.005f;          // penetration left alone, so resting contacts do not jitter
constexpr float kCorrection = 0.8f;      // share of the remaining penetration removed per substep
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kFriction = 0.6f;
constexpr float kSleepSpeed = 0.08f;
constexpr float kSleepAfter = 0.5f;
constexpr float kSweepSkin = 0.001f;

using PairKey = PhysicsStepState::PairKey;
using State = PhysicsStepState;

PairKey Key(ComponentId a, ComponentId b) {
    return PhysicsStepState::Key(a, b);
}

using geometry::Grow;
using geometry::Touches;
using geometry::Union;

// Components of a collider's object, and of its body's object when that is another one.
std::vector<Component*> Receivers(Collider& c) {
    std::vector<Component*> out;
    for (const auto& owned : c.object().components())
        if (!owned->destroyed()) out.push_back(owned.get());
    if (PhysicsBody* body = c.body(); body && &body->object() != &c.object())
        for (const auto& owned : body->object().components())
            if (!owned->destroyed()) out.push_back(owned.get());
    return out;
}

bool Live(const Collider* c) {
    return c && !c->destroyed() && c->isLive();
}

// Asks for an object's memory ahead of its use. The transforms and colliders a catching up meets
// lie all over memory and each is read only to find the next, so without this their waits come
// one after another instead of overlapping.
template <class T>
void Prefetch(const T* p, size_t bytes = sizeof(T)) {
    const char* at = reinterpret_cast<const char*>(p);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
    __builtin_prefetch(at + bytes - 1);
}

}  // namespace

Physics::Physics(Scene& scene) : scene_(scene), state_(new PhysicsStepState) {
    for (uint32_t& row : layerMatrix_) row = ~0u;
}

Physics::~Physics() {
    for (Collider* c : colliders_) {
        c->transform().CountCollidersUp(-1);
        c->physicsIndex_ = -1;
        c->gridSpan_ = {};
        c->stale_ = false;
    }
    for (PhysicsBody* b : bodies_) b->physicsIndex_ = -1;
    delete state_;
}

void Physics::IgnoreLayerPair(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        LogError("IgnoreLayerPair: layers are 0 to 31");
        return;
    }
    state_->retestTriggers = true;
    if (ignore) {
        layerMatrix_[a] &= ~(1u << b);
        layerMatrix_[b] &= ~(1u << a);
    } else {
        layerMatrix_[a] |= 1u << b;
        layerMatrix_[b] |= 1u << a;
    }
}

bool Physics::LayerPairIgnored(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (layerMatrix_[a] & (1u << b)) == 0;
}

void Physics::IgnorePair(Collider& a, Collider& b, bool ignore) {
    // Only this pair's overlap may begin or end: the two are looked at again in the next step.
    for (Collider* c : {&a, &b})
        if (c->physicsIndex_ >= 0) MarkStale(*c);
    if (ignore) {
        ignoredPairs_.insert(Key(a.id(), b.id()));
        a.inIgnoredPair_ = b.inIgnoredPair_ = true;
    } else {
        ignoredPairs_.erase(Key(a.id(), b.id()));
    }
}

void Physics::ForgetIgnoredPairs(Collider& c) {
    if (!c.inIgnoredPair_) return;
    c.inIgnoredPair_ = false;
    const ComponentId id = c.id();
    std::erase_if(ignoredPairs_, [id](const PairKey& k) { return k.first == id || k.second == id; });
}

bool Physics::PairIgnored(const Collider& a, const Collider& b) const {
    return ignoredPairs_.count(Key(a.id(), b.id())) > 0;
}

bool Physics::MayTouch(const Collider& a, const Collider& b) const {
    int la = std::clamp(a.layer(), 0, 31), lb = std::clamp(b.layer(), 0, 31);
    if ((layerMatrix_[la] & (1u << lb)) == 0) return false;
    if ((a.passesThroughControllers && b.controller_) || (b.passesThroughControllers && a.controller_))
        return false;
    return ignoredPairs_.empty() || !ignoredPairs_.count(Key(a.id(), b.id()));
}

void Physics::Register(Collider& c) {
    if (c.physicsIndex_ >= 0) return;
    c.physicsIndex_ = int(colliders_.size());
    c.layer_ = c.object().layer();
    c.controller_ = dynamic_cast<CharacterController*>(&c) != nullptr;
    colliders_.push_back(&c);
    state_->AddEntry(c);
    c.nextOnObject_ = c.transform().colliders_;
    c.transform().colliders_ = &c;
    c.transform().CountCollidersUp(1);
    c.ownerKnown_ = false;
    young_.push_back(&c);
    Replace(c);
    if (c.controller_) ForgetOwnersBelow(c.object());
}

void Physics::Unregister(Collider& c) {
    if (c.physicsIndex_ < 0) return;
    size_t i = size_t(c.physicsIndex_);
    state_->RemoveEntry(int(i));
    colliders_[i] = colliders_.back();
    colliders_[i]->physicsIndex_ = int(i);
    colliders_.pop_back();
    c.physicsIndex_ = -1;
    for (Collider** link = &c.transform().colliders_; *link; link = &(*link)->nextOnObject_)
        if (*link == &c) {
            *link = c.nextOnObject_;
            break;
        }
    c.nextOnObject_ = nullptr;
    c.transform().CountCollidersUp(-1);
    grid_.Remove(c);
    std::erase(young_, &c);
    if (c.stale_) std::erase(stale_, &c);
    c.stale_ = false;
    if (c.controller_) ForgetOwnersBelow(c.object());
    // Its pairs end without events; bodies resting on it must fall.
    state_->EndPairsOf(c);
    WakeBodiesIn(Grow(c.bounds(), kContactMargin * 2));
}

void Physics::Reshaped(Collider& c) {
    WakeBodiesIn(Grow(state_->entries[size_t(c.physicsIndex_)].shape.bounds, kContactMargin * 2));
    Replace(c);
}

void Physics::Register(PhysicsBody& b) {
    if (b.physicsIndex_ >= 0) return;
    b.physicsIndex_ = int(bodies_.size());
    bodies_.push_back(&b);
    state_->AddBody(b);
    if (b.sleeping_) Nudge(b);  // a velocity it was given meanwhile wakes it
    ForgetOwnersBelow(b.object());
}

void Physics::Unregister(PhysicsBody& b) {
    if (b.physicsIndex_ < 0) return;
    size_t i = size_t(b.physicsIndex_);
    state_->RemoveBody(int(i));
    bodies_[i] = bodies_.back();
    bodies_[i]->physicsIndex_ = int(i);
    bodies_.pop_back();
    b.physicsIndex_ = -1;
    ForgetOwnersBelow(b.object());
}

void Physics::ForgetOwnersBelow(const SceneObject& object) const {
    for (Collider* c : object.FindAllInChildren<Collider>(true)) {
        c->ownerKnown_ = false;
        if (c->physicsIndex_ >= 0) MarkStale(*c);
    }
}

void Physics::MarkStale(Collider& c) const {
    if (c.stale_) return;
    c.stale_ = true;
    stale_.push_back(&c);
}

void Physics::Replace(Collider& c) const {
    // The step takes the shape worked out here, so a moved collider is worked out once.
    State::Entry& e = state_->entries[size_t(c.physicsIndex_)];
    e.shape = c.WorldShape();
    e.shapeKnown = true;
    // Rounding never leaves a collider out of a column a query meets.
    grid_.Place(c, Grow(e.shape.bounds, 0.01f));
    MarkStale(c);
}

void Physics::CatchUp() const {
    scene_.TakeTouched(touched_);
    std::vector<Transform*>& below = touched_;
    // Every touched transform moves the colliders of its whole subtree; one put under another
    // parent may also have brought them to another body. Subtrees without colliders are passed by.
    // A layer is changed by touching its object's own transform, so only those look at it.
    // Each one's world pose is handed down to the ones reached through it, so the colliders
    // below never work out the chain above them again.
    const size_t touched = below.size();
    const uint64_t mark = scene_.lastMark();
    reachedFrom_.assign(touched, -1);  // the place in poses_ of the pose it was reached through
    poses_.clear();
    // A transform is asked for well ahead, its first collider once the transform is there, and
    // that one's step entry once the collider is.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < below.size(); ++i) {
        if (i + kAhead < below.size()) Prefetch(below[i + kAhead]);
        if (i + kAhead / 2 < below.size()) {
            const Transform* ahead = below[i + kAhead / 2];
            if (const Collider* c = ahead->colliders_) Prefetch(c, sizeof(Collider) + 64);
            if (!ahead->colliderChildren_.empty()) Prefetch(ahead->colliderChildren_.data());
        }
        if (i + kAhead / 4 < below.size())
            if (const Collider* c = below[i + kAhead / 4]->colliders_)
                Prefetch(&state_->entries[size_t(c->physicsIndex_)]);
        Transform* t = below[i];
        if (t->collidersBelow_ == 0) continue;
        if (t->parentChanged() > caughtUp_) ForgetOwnersBelow(t->object());
        if (t->parent() || !t->colliderChildren_.empty()) {
            Collider::PoseCache pose;
            if (i < touched)
                Collider::PoseFromTop(*t, pose);
            else
                Collider::Compose(pose, &poses_[size_t(reachedFrom_[i])], *t);
            poses_.push_back(pose);
        }
        for (Collider* c = t->colliders_; c; c = c->nextOnObject_) {
            if (i < touched) c->layer_ = t->object().layer();
            if (t->parent()) c->TakePose(poses_.back(), mark);
            Replace(*c);
        }
        for (Transform* child : t->colliderChildren_) {
            below.push_back(child);
            reachedFrom_.push_back(int(poses_.size()) - 1);
        }
    }
    below.clear();
    for (Collider* c : young_) Replace(*c);
    caughtUp_ = mark;
}

const std::vector<Collider*>& Physics::InOrder() const {
    std::sort(near_.begin(), near_.end(),
              [](const Collider* a, const Collider* b) { return a->physicsIndex_ < b->physicsIndex_; });
    return near_;
}

const std::vector<Collider*>& Physics::Near(const Aabb& box) const {
    CatchUp();
    near_.clear();
    if (!grid_.Gather(box, near_, colliders_.size())) return colliders_;
    return InOrder();
}

const std::vector<Collider*>& Physics::Along(const Vec3& from, const Vec3& dir, float length,
                                             float grow) const {
    CatchUp();
    near_.clear();
    if (!grid_.GatherAlong(from, dir, length, grow, near_, colliders_.size())) return colliders_;
    return InOrder();
}

void Physics::WakeBodiesIn(const Aabb& region) {
    waking_.clear();
    for (size_t slot = 0; slot < state_->sleepers.size(); ++slot)
        if (Touches(state_->sleepers[slot].bounds, region)) waking_.push_back(state_->sleepingBodies[slot]);
    for (int bi : waking_) state_->bodies[size_t(bi)].rb->Wake();
}

void Physics::Refile(PhysicsBody& b) {
    state_->Refile(b.physicsIndex_);
}

void Physics::Nudge(PhysicsBody& b) {
    state_->Nudge(b.physicsIndex_);
}

void Physics::CollectObstacles(const Collider& mover, const Aabb& region,
                               std::vector<ColliderShape>& out) const {
    for (Collider* c : Near(region)) {
        if (c == &mover || c->isVolume || !MayTouchBox(*c, region) || !MayTouch(mover, *c)) continue;
        if (c->transform().IsChildOf(mover.transform())) continue;  // its own parts never block it
        ColliderShape s = c->WorldShape();
        if (Touches(s.bounds, region)) out.push_back(s);
    }
    if (terrain_) {
        std::vector<Aabb>& boxes = state_->boxes;
        boxes.clear();
        terrain_->CollectSolidBoxes(region, boxes);
        for (const Aabb& b : boxes) out.push_back(geometry::BoxShape(b));
    }
}

// ---------------------------------------------------------------------------------------------
// The step

void Physics::Step(float dt) {
    CatchUp();  // also while paused, so the scene's list of touched transforms stays short
    if (!(dt > 0)) return;
    State& im = *state_;

    const uint64_t stepNo = ++im.stepCount;

    // Bodies take part in a step when they are awake, pushed, moved, given a place to move to,
    // or a collider of theirs moved or changed; the others keep their state from before. A
    // sleeping body given a velocity from outside (it is nudged) wakes; one without colliders
    // to follow is looked at for a move.
    im.active.clear();
    for (int bi : im.awakeBodies) im.Activate(bi, stepNo);
    for (size_t slot = 0; slot < im.sleepers.size(); ++slot)
        if (im.sleepers[slot].bare) im.Activate(im.sleepingBodies[slot], stepNo);
    for (int bi : im.nudged) {
        State::BodyState& b = im.bodies[size_t(bi)];
        b.nudged = false;
        im.Activate(bi, stepNo);
        PhysicsBody& rb = *b.rb;
        const Vec3& v = rb.velocity;
        const Vec3& w = rb.angularVelocity;
        if (rb.sleeping_ && (glm::dot(v, v) > 1e-10f || glm::dot(w, w) > 1e-10f)) rb.Wake();
        if (rb.hasMoveTarget_) {
            rb.hasMoveTarget_ = false;
            rb.transform().SetPosition(rb.moveTarget_);
        }
    }
    im.nudged.clear();
    // Entries are worked out again only for colliders that moved, changed or came.
    CatchUp();
    young_.clear();
    im.changed.clear();
    im.changedTriggers.clear();
    for (size_t i = 0; i < stale_.size(); ++i) {
        // Asked for ahead as in catching up: the collider, then its entry and body.
        if (i + 8 < stale_.size()) Prefetch(stale_[i + 8], sizeof(Collider) + 64);
        if (i + 4 < stale_.size()) {
            const Collider* ahead = stale_[i + 4];
            Prefetch(&im.entries[size_t(ahead->physicsIndex_)]);
            if (ahead->body_) Prefetch(ahead->body_);
        }
        Collider* c = stale_[i];
        c->stale_ = false;
        if (!c->ownerKnown_) c->RefreshOwner();
        const int ci = c->physicsIndex_;
        State::Entry& e = im.entries[size_t(ci)];
        if (!e.shapeKnown) e.shape = c->WorldShape();
        e.shapeKnown = false;
        e.controller = c->controller_;
        e.ownerKey = c->ownerKey_;
        if (e.rb && e.rb != c->body_) im.pairsDirty = true;  // a pair kept by its old body may end
        e.rb = c->body_;
        im.SetTrigger(ci, c->isVolume);
        im.SetLayer(ci, std::clamp(c->layer_, 0, 31));
        im.NoteChanged(ci, stepNo);
        im.SetBody(ci, e.rb && e.rb->physicsIndex_ >= 0 ? e.rb->physicsIndex_ : -1);
        if (e.body >= 0) im.Activate(e.body, stepNo);
    }
    stale_.clear();
    // In the order of the bodies, as every body was stepped before: memory is met in turn, and
    // the solver meets the contacts in the same order each step.
    std::sort(im.active.begin(), im.active.end());
    for (int bi : im.active) {
        State::BodyState& b = im.bodies[size_t(bi)];
        PhysicsBody* rb = b.rb;
        const Vec3 at = rb->position();
        if (rb->sleeping_ && glm::length(at - rb->sleepPosition_) > 1e-4f) rb->Wake();
        b.kinematicVelocity = rb->kinematic ? (at - rb->lastPosition_) / dt : Vec3(0);
        b.dynamic = !rb->kinematic && !rb->sleeping_;
        b.invMass = 1.0f / std::max(rb->mass, 1e-4f);
    }
    int substeps = std::clamp(int(std::ceil(dt / kMaxSubstep - 1e-3f)), 1, kMaxSubsteps);
    float h = dt / float(substeps);
    std::vector<State::Event> events;

    for (int step = 0; step < substeps; ++step) {
        // Velocities: gravity, forces, damping.
        for (int bi : im.active) {
            State::BodyState& b = im.bodies[size_t(bi)];
            if (!b.dynamic) continue;
            PhysicsBody& rb = *b.rb;
            if (rb.affectedByGravity) rb.velocity += gravity * h;
            rb.velocity += rb.force_ * b.invMass * h;
            rb.velocity /= 1.0f + std::max(rb.linearDamping, 0.0f) * h;
            if (rb.lockRotation) {
                rb.angularVelocity = Vec3(0);
            } else {
                rb.angularVelocity += rb.torque_ * h;
                rb.angularVelocity /= 1.0f + std::max(rb.angularDamping, 0.0f) * h;
            }
            b.moved = b.corrected = Vec3(0);
            b.rotated = false;
            b.inContact = false;
        }

        // Contacts, found ahead by how far each body can travel this substep: each moving
        // collider looks at what the grid has around it.
        im.contacts.clear();
        ++im.pass;
        im.movers.clear();
        float widest = 0;
        auto addMover = [&](int i, float margin) {
            State::Entry& e = im.entries[size_t(i)];
            if (e.trigger) return;
            e.margin = margin;
            e.fat = Grow(e.shape.bounds, margin);
            e.moverPass = im.pass;
            e.moverRank = int(im.movers.size());
            im.movers.push_back(i);
            widest = std::max(widest, margin);
        };
        for (int bi : im.active) {
            const State::BodyState& b = im.bodies[size_t(bi)];
            if (b.dynamic)
                for (int i : b.colliders) addMover(i, kContactMargin + glm::length(b.rb->velocity.get()) * h);
        }
        if (im.movers.empty()) break;  // everything asleep or still: nothing to solve
        for (size_t m = 0; m < im.movers.size(); ++m) {
            const int ia = im.movers[m];
            State::Entry& a = im.entries[size_t(ia)];
            for (Collider* other : Near(Grow(a.fat, widest))) {
                const int ib = other->physicsIndex_;
                State::Entry& b = im.entries[size_t(ib)];
                const bool bMoves = b.moverPass == im.pass;
                if (ib == ia || b.trigger || (bMoves && b.moverRank < int(m))) continue;
                if (!bMoves) b.margin = 0;
                if (!Touches(a.fat, bMoves ? b.fat : b.shape.bounds) || a.ownerKey == b.ownerKey) continue;
                if (!MayTouch(*a.collider, *b.collider)) continue;
                // A body moving into a sleeping one wakes it, and then looks for its own contacts.
                if (b.body >= 0 && a.body >= 0) {
                    State::BodyState& ob = im.bodies[size_t(b.body)];
                    const State::BodyState& mb = im.bodies[size_t(a.body)];
                    if (mb.dynamic && !ob.dynamic && ob.rb->sleeping_ && !ob.rb->kinematic &&
                        glm::length(mb.rb->velocity.get()) > 2 * kSleepSpeed) {
                        ob.rb->Wake();
                        if (im.Activate(b.body, stepNo)) {
                            ob.kinematicVelocity = Vec3(0);
                            ob.invMass = 1.0f / std::max(ob.rb->mass, 1e-4f);
                        }
                        // Nothing of an earlier step's substep may carry over to this one.
                        ob.moved = ob.corrected = Vec3(0);
                        ob.rotated = ob.inContact = false;
                        ob.dynamic = true;
                        for (int i : ob.colliders) addMover(i, 0);
                    }
                }
                geometry::Contact c = geometry::ShapeContact(a.shape, b.shape);
                if (c.separation < a.margin + b.margin)
                    im.contacts.push_back({ia, ib, c, im.Velocity(ia) - im.Velocity(ib), 0, Vec3(0)});
            }
        }
        if (terrain_) {
            for (int bi : im.active) {
                const State::BodyState& b = im.bodies[size_t(bi)];
                if (!b.dynamic) continue;
                for (int ia : b.colliders) {
                    State::Entry& a = im.entries[size_t(ia)];
                    if (a.trigger) continue;
                    im.boxes.clear();
                    terrain_->CollectSolidBoxes(a.fat, im.boxes);
                    for (const Aabb& box : im.boxes) {
                        geometry::Contact c = geometry::ShapeContact(a.shape, geometry::BoxShape(box));
                        if (c.separation < a.margin)
                            im.contacts.push_back({ia, -1, c, im.Velocity(ia), 0, Vec3(0)});
                    }
                }
            }
        }

        // Sequential impulses: no approach beyond the gap closed this substep, friction bounded
        // by the normal impulse.
        for (int it = 0; it < kVelocityIterations; ++it) {
            float largest = 0;  // impulse change this iteration: stop once they have settled
            for (State::ContactPoint& cp : im.contacts) {
                float ima = im.InvMass(cp.a), imb = cp.b >= 0 ? im.InvMass(cp.b) : 0.0f;
                float sum = ima + imb;
                if (sum <= 0) continue;
                PhysicsBody* ra = ima > 0 ? im.bodies[size_t(im.entries[size_t(cp.a)].body)].rb : nullptr;
                PhysicsBody* rb = imb > 0 ? im.bodies[size_t(im.entries[size_t(cp.b)].body)].rb : nullptr;
                Vec3 va = im.Velocity(cp.a), vb = cp.b >= 0 ? im.Velocity(cp.b) : Vec3(0);
                const Vec3& n = cp.c.normal;
                float vn = glm::dot(va - vb, n);
                float allowed = cp.c.separation > 0 ? -cp.c.separation / h : 0.0f;
                float total = std::max(cp.normalImpulse + (allowed - vn) / sum, 0.0f);
                float dj = total - cp.normalImpulse;
                cp.normalImpulse = total;
                largest = std::max(largest, std::abs(dj) * sum);
                if (ra) ra->velocity += n * (dj * ima);
                if (rb) rb->velocity -= n * (dj * imb);
                // Friction on the tangential slip.
                va = im.Velocity(cp.a);
                vb = cp.b >= 0 ? im.Velocity(cp.b) : Vec3(0);
                Vec3 rel = va - vb;
                Vec3 slip = rel - n * glm::dot(rel, n);
                Vec3 wanted = cp.frictionImpulse - slip / sum;
                float limit = kFriction * cp.normalImpulse;
                float wl = glm::length(wanted);
                if (wl > limit) wanted *= limit / wl;
                Vec3 df = wanted - cp.frictionImpulse;
                cp.frictionImpulse = wanted;
                if (ra) ra->velocity += df * ima;
                if (rb) rb->velocity -= df * imb;
                largest = std::max(largest, glm::length(df) * sum);
            }
            if (largest < 1e-5f) break;
        }

        // Integration; continuous bodies sweep their core so thin colliders cannot be skipped.
        for (int bi : im.active) {
            State::BodyState& b = im.bodies[size_t(bi)];
            if (!b.dynamic) continue;
            PhysicsBody& rb = *b.rb;
            Vec3 d = rb.velocity.get() * h;
            if (rb.continuousCollision && !b.colliders.empty() && glm::length(d) > 1e-6f)
                d = SweepBody(b.colliders, d);
            b.moved = d;
            Vec3 w = rb.angularVelocity;
            float wl = glm::length(w);
            if (wl * h > 1e-7f) {
                Quat spin = math::RotationAbout(glm::degrees(wl * h), w / wl);
                rb.transform().SetRotation(spin * rb.transform().rotation());
                b.rotated = true;
            }
            if (glm::dot(d, d) > 0) rb.transform().SetPosition(rb.transform().position() + d);
        }

        // Position correction of what still overlaps, with each body's shift counted in.
        for (int it = 0; it < kPositionIterations; ++it) {
            for (State::ContactPoint& cp : im.contacts) {
                float ima = im.InvMass(cp.a), imb = cp.b >= 0 ? im.InvMass(cp.b) : 0.0f;
                float sum = ima + imb;
                if (sum <= 0) continue;
                const State::Entry& ea = im.entries[size_t(cp.a)];
                Vec3 shiftA(0), shiftB(0);
                if (ea.body >= 0)
                    shiftA = im.bodies[size_t(ea.body)].moved + im.bodies[size_t(ea.body)].corrected;
                if (cp.b >= 0 && im.entries[size_t(cp.b)].body >= 0) {
                    const State::BodyState& bb = im.bodies[size_t(im.entries[size_t(cp.b)].body)];
                    shiftB = bb.moved + bb.corrected;
                }
                const Vec3& n = cp.c.normal;
                float sep = cp.c.separation + glm::dot(shiftA - shiftB, n);
                if (sep >= -kSlop) continue;
                float push = (-sep - kSlop) * kCorrection;
                if (ima > 0) im.bodies[size_t(ea.body)].corrected += n * (push * ima / sum);
                if (imb > 0)
                    im.bodies[size_t(im.entries[size_t(cp.b)].body)].corrected -= n * (push * imb / sum);
            }
        }
        for (int bi : im.active) {
            State::BodyState& b = im.bodies[size_t(bi)];
            if (!b.dynamic) continue;
            if (glm::dot(b.corrected, b.corrected) > 0)
                b.rb->transform().SetPosition(b.rb->transform().position() + b.corrected);
            Vec3 shift = b.moved + b.corrected;
            for (int ci : b.colliders) {
                State::Entry& e = im.entries[size_t(ci)];
                if (b.rotated)
                    e.shape = e.collider->WorldShape();
                else
                    geometry::Translate(e.shape, shift);
            }
        }

        // What touches: impulse taken or still overlapping.
        for (const State::ContactPoint& cp : im.contacts) {
            if (cp.normalImpulse <= 0 && cp.c.separation > 0) continue;
            for (int side : {cp.a, cp.b})
                if (side >= 0 && im.entries[size_t(side)].body >= 0 && cp.normalImpulse > 0)
                    im.bodies[size_t(im.entries[size_t(side)].body)].inContact = true;
            Collider* ca = im.entries[size_t(cp.a)].collider;
            Collider* cb = cp.b >= 0 ? im.entries[size_t(cp.b)].collider : nullptr;
            PairKey k = cb ? Key(ca->id(), cb->id()) : PairKey{ca->id(), 0};
            auto [it, fresh] = im.touching.try_emplace(k);
            if (fresh) {
                it->second = {nullptr, nullptr, cp.c.point, cp.c.normal, cp.relativeVelocity, 0};
                State::Begin(it->second, ca, cb);
                events.push_back(
                    {State::EventKind::CollisionEnter, ca, cb, cp.c.point, cp.c.normal, cp.relativeVelocity});
            }
            if (it->second.seen != stepNo) im.seenNow.push_back(k);
            it->second.seen = stepNo;
        }
        for (int bi : im.active) {
            State::BodyState& b = im.bodies[size_t(bi)];
            if (b.dynamic && b.inContact) b.rb->angularVelocity /= 1.0f + 4.0f * h;
        }
    }

    for (int bi : im.active) {
        const State::BodyState& b = im.bodies[size_t(bi)];
        if (b.dynamic)
            for (int ci : b.colliders) im.NoteChanged(ci, stepNo);
    }

    // Sleep: a body that stays slow for a while, and rests on something unless nothing pulls it
    // down, stops being simulated. Slow in mid-air, as when damped hard, it keeps falling. What
    // took no part keeps its place, so its last position still holds.
    const bool pulled = glm::dot(gravity, gravity) > 0;
    for (int bi : im.active) {
        State::BodyState& b = im.bodies[size_t(bi)];
        PhysicsBody& rb = *b.rb;
        rb.force_ = rb.torque_ = Vec3(0);
        rb.lastPosition_ = rb.position();
        b.kinematicVelocity = Vec3(0);  // until it moves again
        const bool dynamic = b.dynamic;
        b.dynamic = false;
        if (!dynamic) continue;
        bool slow = glm::length(rb.velocity.get()) < kSleepSpeed &&
                    glm::length(rb.angularVelocity.get()) < kSleepSpeed;
        bool supported = b.inContact || !rb.affectedByGravity || !pulled;
        rb.sleepTimer_ = slow && supported ? rb.sleepTimer_ + dt : 0.0f;
        if (rb.sleepTimer_ >= kSleepAfter) {
            rb.sleeping_ = true;
            im.Refile(bi);
            rb.velocity = Vec3(0);
            rb.angularVelocity = Vec3(0);
            rb.sleepPosition_ = rb.lastPosition_;
            Aabb box = b.colliders.empty() ? Aabb{rb.lastPosition_, rb.lastPosition_}
                                           : im.entries[size_t(b.colliders[0])].shape.bounds;
            for (int ci : b.colliders) box = Union(box, im.entries[size_t(ci)].shape.bounds);
            im.sleepers[size_t(b.slot)].bounds = box;
        }
    }

    // Pairs that stopped touching end; a sleeping body keeps its contacts, so waking it raises
    // nothing new.
    auto asleep = [](const Collider* c) {
        return c && c->body_ && c->body_->physicsIndex_ >= 0 && c->body_->sleeping_;
    };
    auto ended = [&](const State::PairInfo& p) { return p.seen != stepNo && !asleep(p.a) && !asleep(p.b); };
    // Passing over every pair costs less than finding most of them one by one.
    if (im.pairsDirty || 2 * im.seenLast.size() > im.touching.size()) {
        im.pairsDirty = false;
        for (auto it = im.touching.begin(); it != im.touching.end();)
            it = ended(it->second) ? State::End(im.touching, it) : std::next(it);
    } else {
        for (const PairKey& k : im.seenLast)
            if (auto it = im.touching.find(k); it != im.touching.end() && ended(it->second))
                State::End(im.touching, it);
    }
    std::swap(im.seenLast, im.seenNow);
    im.seenNow.clear();

    // Trigger pairs: a trigger and another collider, one of them on a body or a controller. An
    // overlap begins or ends only where a side moved, came or changed, so only those look.
    auto testTrigger = [&](int ia, int ib) {
        const State::Entry& a = im.entries[size_t(ia)];
        const State::Entry& b = im.entries[size_t(ib)];
        if (!Touches(a.shape.bounds, b.shape.bounds)) return;
        if (!im.Moving(a) && !im.Moving(b)) return;
        if (a.ownerKey == b.ownerKey || !MayTouch(*a.collider, *b.collider)) return;
        if (geometry::ShapeContact(a.shape, b.shape).separation >= 0) return;
        auto [it, fresh] = im.triggerPairs.try_emplace(Key(a.collider->id(), b.collider->id()));
        if (fresh) {
            State::Begin(it->second, a.collider, b.collider);
            events.push_back({State::EventKind::TriggerEnter, a.collider, b.collider, {}, {}, {}});
        }
        it->second.seen = stepNo;
    };
    const bool everyTrigger = im.retestTriggers;
    const uint32_t triggerLayers = im.TriggerLayers();
    im.retestTriggers = false;
    auto looks = [&](int i) { return everyTrigger || im.Changed(i, stepNo); };
    for (int ia : everyTrigger ? im.triggers : im.changedTriggers) {
        if (!looks(ia)) continue;
        for (const Collider* other : Near(im.entries[size_t(ia)].shape.bounds)) {
            const int ib = other->physicsIndex_;
            // Two triggers that both look pair once.
            if (ib == ia || (im.entries[size_t(ib)].trigger && looks(ib) && ib < ia)) continue;
            testTrigger(ia, ib);
        }
    }
    if (!everyTrigger)
        for (int ib : im.changed) {
            const State::Entry& b = im.entries[size_t(ib)];
            if (b.trigger || !(layerMatrix_[b.layer] & triggerLayers)) continue;
            for (const Collider* other : Near(b.shape.bounds)) {
                const int ia = other->physicsIndex_;
                if (im.entries[size_t(ia)].trigger && !im.Changed(ia, stepNo)) testTrigger(ia, ib);
            }
        }
    for (auto it = im.triggerPairs.begin(); it != im.triggerPairs.end();) {
        const bool lookedAt = everyTrigger || im.Changed(it->second.a->physicsIndex_, stepNo) ||
                              im.Changed(it->second.b->physicsIndex_, stepNo);
        if (it->second.seen == stepNo || !lookedAt) {
            ++it;
            continue;
        }
        events.push_back({State::EventKind::TriggerExit, it->second.a, it->second.b, {}, {}, {}});
        it = State::End(im.triggerPairs, it);
    }

    // Events last, when the world is consistent; a handler may destroy what a later event names.
    for (const State::Event& ev : events) {
        if (!Live(ev.a) || (ev.b && !Live(ev.b))) continue;
        switch (ev.kind) {
            case State::EventKind::TriggerEnter:
                for (Component* c : Receivers(*ev.a))
                    if (!c->destroyed() && Live(ev.b)) c->OnVolumeEnter(*ev.b);
                for (Component* c : Receivers(*ev.b))
                    if (!c->destroyed() && Live(ev.a)) c->OnVolumeEnter(*ev.a);
                break;
            case State::EventKind::TriggerExit:
                for (Component* c : Receivers(*ev.a))
                    if (!c->destroyed() && Live(ev.b)) c->OnVolumeExit(*ev.b);
                for (Component* c : Receivers(*ev.b))
                    if (!c->destroyed() && Live(ev.a)) c->OnVolumeExit(*ev.a);
                break;
            case State::EventKind::CollisionEnter: {
                Contact forA{ev.b, ev.b ? ev.b->body() : nullptr, ev.point, ev.normal, ev.relativeVelocity};
                for (Component* c : Receivers(*ev.a))
                    if (!c->destroyed()) c->OnContactBegin(forA);
                if (!ev.b || !Live(ev.a)) break;
                Contact forB{ev.a, ev.a->body(), ev.point, -ev.normal, -ev.relativeVelocity};
                for (Component* c : Receivers(*ev.b))
                    if (!c->destroyed()) c->OnContactBegin(forB);
                break;
            }
        }
    }
}

Vec3 Physics::SweepBody(const std::vector<int>& colliders, const Vec3& delta) const {
    const State& im = *state_;
    float best = 1;
    for (int ci : colliders) {
        const State::Entry& e = im.entries[size_t(ci)];
        if (e.trigger) continue;
        // The largest sphere inside the shape: what must never pass through anything.
        float r =
            e.shape.kind == ColliderShape::Kind::Box
                ? std::min(e.shape.halfExtents.x, std::min(e.shape.halfExtents.y, e.shape.halfExtents.z))
                : e.shape.radius;
        ColliderShape core = geometry::SphereShape(e.shape.center, r);
        Aabb swept = Union(core.bounds, {core.bounds.min + delta, core.bounds.max + delta});
        auto test = [&](const ColliderShape& target) {
            float f;
            geometry::Contact c;
            if (geometry::ShapeContact(core, target).separation <= 0) return;
            if (geometry::SweepShape(core, delta, target, kSweepSkin, f, c) && f < best) best = f;
        };
        for (const Collider* other : Near(swept)) {
            const State::Entry& o = im.entries[size_t(other->physicsIndex_)];
            if (o.trigger || o.ownerKey == e.ownerKey || !Touches(o.shape.bounds, swept)) continue;
            if (!MayTouch(*e.collider, *o.collider)) continue;
            test(o.shape);
        }
        if (terrain_) {
            std::vector<Aabb>& boxes = state_->boxes;
            boxes.clear();
            terrain_->CollectSolidBoxes(swept, boxes);
            for (const Aabb& b : boxes) test(geometry::BoxShape(b));
        }
    }
    return delta * best;
}

}  // namespace gh
