#include "platform/engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Contact.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsBody.h"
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

using PairKey = std::pair<ComponentId, ComponentId>;

PairKey Key(ComponentId a, ComponentId b) {
    return a < b ? PairKey{a, b} : PairKey{b, a};
}

struct PairHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
};

Aabb Grow(const Aabb& b, float by) {
    return {b.min - Vec3(by), b.max + Vec3(by)};
}

bool Touches(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

Aabb Union(const Aabb& a, const Aabb& b) {
    return {glm::min(a.min, b.min), glm::max(a.max, b.max)};
}

Vec3 InvDir(const Vec3& d) {
    auto inv = [](float v) { return v == 0 ? std::numeric_limits<float>::infinity() : 1.0f / v; };
    return {inv(d.x), inv(d.y), inv(d.z)};
}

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

// False when the collider's bounding sphere is certainly clear of the ray (unit dir).
bool RayMayHit(const Collider& c, const Vec3& origin, const Vec3& dir, float maxDistance, float grow = 0) {
    Vec3 p;
    float r;
    c.QuickBound(p, r);
    r += grow;
    Vec3 d = p - origin;
    float t = glm::dot(d, dir);
    if (t < -r || t > maxDistance + r) return false;
    return glm::dot(d, d) - t * t <= r * r;
}

// False when the collider's bounding sphere is certainly clear of the box.
bool MayTouchBox(const Collider& c, const Aabb& box) {
    Vec3 p;
    float r;
    c.QuickBound(p, r);
    Vec3 q = glm::clamp(p, box.min, box.max);
    return glm::dot(q - p, q - p) <= r * r;
}

}  // namespace

struct Physics::Impl {
    struct Entry {
        Collider* collider = nullptr;
        ColliderShape shape;
        Aabb fat;
        int body = -1;  // index into bodies
        ComponentId ownerKey = 0;
        PhysicsBody* rb = nullptr;  // the collider's body, whether it takes part or not
        bool trigger = false;
        bool controller = false;
        float margin = 0;
        uint64_t moverPass = 0;  // the contact pass it was a moving collider of
        int moverRank = 0;       // its place among that pass's moving colliders
        uint64_t changed = 0;    // the step it last moved, came or changed in
    };
    struct BodyState {
        PhysicsBody* rb = nullptr;
        bool dynamic = false;  // moved by the solver this step
        float invMass = 0;
        Vec3 kinematicVelocity{0, 0, 0};
        Vec3 moved{0, 0, 0};      // integration this substep
        Vec3 corrected{0, 0, 0};  // position correction this substep
        bool rotated = false;
        bool inContact = false;
        std::vector<int> colliders;
    };
    struct ContactPoint {
        int a = -1, b = -1;  // entries; b -1 for the terrain
        geometry::Contact c;
        Vec3 relativeVelocity{0, 0, 0};
        float normalImpulse = 0;
        Vec3 frictionImpulse{0, 0, 0};
    };
    // Pairs that touch (or overlap, for triggers). Unregistering a collider drops its pairs, so
    // the pointers are always of registered colliders.
    struct PairInfo {
        Collider* a = nullptr;
        Collider* b = nullptr;  // null for the terrain
        Vec3 point, normal, relativeVelocity;
        uint64_t seen = 0;  // the step that last found it
    };
    using PairMap = std::unordered_map<PairKey, PairInfo, PairHash>;
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter };
    struct Event {
        EventKind kind;
        Collider* a;
        Collider* b;  // null for the terrain
        Vec3 point, normal, relativeVelocity;
    };

    std::vector<Entry> entries;
    std::vector<BodyState> bodies;
    std::vector<ContactPoint> contacts;
    std::vector<int> movers;     // entries of moving colliders in this contact pass
    std::vector<int> triggers;   // entries of trigger colliders this step
    std::vector<int> changed;    // entries that moved, came or changed this step
    uint32_t triggerLayers = 0;  // the layers triggers are on this step
    bool retestTriggers = true;  // the layer matrix or the ignored pairs changed: test every trigger
    uint64_t pass = 0;
    std::vector<Aabb> boxes;
    PairMap touching, triggerPairs;
    uint64_t stepCount = 0;

    bool Changed(int entry, uint64_t step) const { return entries[size_t(entry)].changed == step; }
    void NoteChanged(int entry, uint64_t step) {
        Entry& e = entries[size_t(entry)];
        if (e.changed == step) return;
        e.changed = step;
        changed.push_back(entry);
    }

    Vec3 Velocity(int entry) const {
        const Entry& e = entries[size_t(entry)];
        if (e.body < 0)
            return e.controller ? static_cast<CharacterController*>(e.collider)->velocity() : Vec3(0);
        const BodyState& b = bodies[size_t(e.body)];
        return b.rb->kinematic ? b.kinematicVelocity : b.rb->velocity;
    }
    float InvMass(int entry) const {
        const Entry& e = entries[size_t(entry)];
        return e.body >= 0 && bodies[size_t(e.body)].dynamic ? bodies[size_t(e.body)].invMass : 0.0f;
    }
    bool Moving(const Entry& e) const { return e.body >= 0 || e.controller; }
};

Physics::Physics(Scene& scene) : scene_(scene), impl_(new Impl) {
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
    delete impl_;
}

void Physics::IgnoreLayerPair(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        LogError("IgnoreLayerPair: layers are 0 to 31");
        return;
    }
    impl_->retestTriggers = true;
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
    impl_->retestTriggers = true;
    if (ignore)
        ignoredPairs_.insert(Key(a.id(), b.id()));
    else
        ignoredPairs_.erase(Key(a.id(), b.id()));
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

bool Physics::HitsVolumes(VolumeHits q) const {
    return q == VolumeHits::Hit || (q == VolumeHits::Default && queriesHitVolumes);
}

void Physics::Register(Collider& c) {
    if (c.physicsIndex_ >= 0) return;
    c.physicsIndex_ = int(colliders_.size());
    c.controller_ = dynamic_cast<CharacterController*>(&c) != nullptr;
    colliders_.push_back(&c);
    impl_->entries.emplace_back();
    impl_->entries.back().collider = &c;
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
    colliders_[i] = colliders_.back();
    colliders_[i]->physicsIndex_ = int(i);
    colliders_.pop_back();
    impl_->entries[i] = impl_->entries.back();
    impl_->entries.pop_back();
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
    ComponentId id = c.id();
    std::erase_if(impl_->triggerPairs,
                  [id](const auto& kv) { return kv.first.first == id || kv.first.second == id; });
    std::erase_if(impl_->touching,
                  [id](const auto& kv) { return kv.first.first == id || kv.first.second == id; });
    WakeBodiesIn(Grow(c.bounds(), kContactMargin * 2));
}

void Physics::Reshaped(Collider& c) {
    WakeBodiesIn(Grow(impl_->entries[size_t(c.physicsIndex_)].shape.bounds, kContactMargin * 2));
    Replace(c);
}

void Physics::Register(PhysicsBody& b) {
    if (b.physicsIndex_ >= 0) return;
    b.physicsIndex_ = int(bodies_.size());
    bodies_.push_back(&b);
    ForgetOwnersBelow(b.object());
}

void Physics::Unregister(PhysicsBody& b) {
    if (b.physicsIndex_ < 0) return;
    size_t i = size_t(b.physicsIndex_);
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
    Vec3 p;
    float r;
    c.QuickBound(p, r);
    r += 0.01f;  // rounding never leaves a collider out of a column a query meets
    grid_.Place(c, {p - Vec3(r), p + Vec3(r)});
    MarkStale(c);
}

void Physics::CatchUp() const {
    scene_.TakeTouched(touched_);
    std::vector<Transform*>& below = touched_;
    // Every touched transform moves the colliders of its whole subtree; one put under another
    // parent may also have brought them to another body. Subtrees without colliders are passed by.
    for (size_t i = 0; i < below.size(); ++i) {
        Transform* t = below[i];
        if (t->collidersBelow_ == 0) continue;
        if (t->parentChanged() > caughtUp_) ForgetOwnersBelow(t->object());
        for (Collider* c = t->colliders_; c; c = c->nextOnObject_) Replace(*c);
        for (Transform* child : t->children())
            if (child->collidersBelow_) below.push_back(child);
    }
    below.clear();
    for (Collider* c : young_) Replace(*c);
    caughtUp_ = scene_.lastMark();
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
    for (PhysicsBody* b : bodies_)
        if (b->sleeping_ && Touches(b->sleepBounds_, region)) b->Wake();
}

// ---------------------------------------------------------------------------------------------
// Queries

bool Physics::CastRay(const Vec3& origin, const Vec3& direction, float maxDistance, RayHit& hit,
                      int layerMask, VolumeHits q, bool hitTerrain) const {
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0)) return false;
    Vec3 dir = direction / len;
    Vec3 inv = InvDir(dir);
    bool triggers = HitsVolumes(q);
    bool found = false;
    float best = maxDistance;
    for (Collider* c : Along(origin, dir, maxDistance, 0)) {
        if (!(layerMask & (1 << std::clamp(c->layer(), 0, 31))) || (c->isVolume && !triggers)) continue;
        if (!RayMayHit(*c, origin, dir, best)) continue;
        ColliderShape s = c->WorldShape();
        float t;
        Vec3 n;
        if (!geometry::RayAabb(origin, inv, best, s.bounds, t)) continue;
        if (geometry::RayShape(origin, dir, best, s, t, n) && t <= best) {
            best = t;
            hit = {c, origin + dir * t, n, t};
            found = true;
        }
    }
    TerrainHit th;
    if (hitTerrain && terrain_ && terrain_->CastRay(origin, dir, best, th) && th.distance <= best) {
        hit = {nullptr, th.point, th.normal, th.distance};
        found = true;
    }
    return found;
}

std::vector<RayHit> Physics::CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                        int layerMask, VolumeHits q, bool hitTerrain) const {
    std::vector<RayHit> out;
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0)) return out;
    Vec3 dir = direction / len;
    Vec3 inv = InvDir(dir);
    bool triggers = HitsVolumes(q);
    for (Collider* c : Along(origin, dir, maxDistance, 0)) {
        if (!(layerMask & (1 << std::clamp(c->layer(), 0, 31))) || (c->isVolume && !triggers)) continue;
        if (!RayMayHit(*c, origin, dir, maxDistance)) continue;
        ColliderShape s = c->WorldShape();
        float t;
        Vec3 n;
        if (!geometry::RayAabb(origin, inv, maxDistance, s.bounds, t)) continue;
        if (geometry::RayShape(origin, dir, maxDistance, s, t, n)) out.push_back({c, origin + dir * t, n, t});
    }
    TerrainHit th;
    if (hitTerrain && terrain_ && terrain_->CastRay(origin, dir, maxDistance, th))
        out.push_back({nullptr, th.point, th.normal, th.distance});
    std::sort(out.begin(), out.end(),
              [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    return out;
}

std::vector<RayHit> Physics::CastSphereAll(const Vec3& origin, float radius, const Vec3& direction,
                                           float maxDistance, size_t maxHits, int layerMask,
                                           VolumeHits q) const {
    std::vector<RayHit> out;
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0) || radius < 0 || maxHits == 0) return out;
    Vec3 dir = direction / len;
    float reach = std::min(maxDistance, 1e4f);
    ColliderShape ball = geometry::SphereShape(origin, radius);
    Vec3 delta = dir * reach;
    Aabb swept = Union(ball.bounds, {ball.bounds.min + delta, ball.bounds.max + delta});
    bool triggers = HitsVolumes(q);
    for (Collider* c : Along(origin, dir, reach, radius)) {
        if (!(layerMask & (1 << std::clamp(c->layer(), 0, 31))) || (c->isVolume && !triggers)) continue;
        if (!RayMayHit(*c, origin, dir, reach, radius)) continue;
        ColliderShape s = c->WorldShape();
        if (!Touches(s.bounds, swept)) continue;
        if (geometry::ShapeContact(ball, s).separation <= 0) continue;
        float f;
        geometry::Contact contact;
        if (geometry::SweepShape(ball, delta, s, 0, f, contact))
            out.push_back({c, contact.point, contact.normal, f * reach});
    }
    std::sort(out.begin(), out.end(),
              [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    if (out.size() > maxHits) out.resize(maxHits);
    return out;
}

bool Physics::CastSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                         RayHit& hit, int layerMask, VolumeHits q) const {
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0) || radius < 0) return false;
    Vec3 dir = direction / len;
    float reach = std::min(maxDistance, 1e4f);
    ColliderShape ball = geometry::SphereShape(origin, radius);
    Vec3 delta = dir * reach;
    std::vector<RayHit> nearest = CastSphereAll(origin, radius, dir, reach, 1, layerMask, q);
    bool found = !nearest.empty();
    float best = 1;  // fraction of reach
    if (found) {
        hit = nearest.front();
        best = hit.distance / reach;
    }
    if (!terrain_) return found;
    // The terrain in pieces along the way, so a long cast never gathers a huge region at once.
    constexpr float kPiece = 4;
    std::vector<Aabb>& boxes = impl_->boxes;
    float travelled = 0;
    float limit = found ? best * reach : reach;
    while (travelled < limit) {
        float end = std::min(travelled + kPiece, limit);
        ColliderShape from = geometry::SphereShape(origin + dir * travelled, radius);
        ColliderShape to = geometry::SphereShape(origin + dir * end, radius);
        boxes.clear();
        terrain_->CollectSolidBoxes(Union(from.bounds, to.bounds), boxes);
        bool hitHere = false;
        for (const Aabb& box : boxes) {
            ColliderShape s = geometry::BoxShape(box);
            if (geometry::ShapeContact(ball, s).separation <= 0) continue;
            float f;
            geometry::Contact contact;
            if (geometry::SweepShape(ball, delta, s, 0, f, contact) && f * reach <= end && f < best + 1e-7f) {
                if (!found || f * reach < hit.distance) {
                    best = f;
                    hit = {nullptr, contact.point, contact.normal, f * reach};
                    found = true;
                    hitHere = true;
                }
            }
        }
        if (hitHere) break;
        travelled = end;
    }
    return found;
}

std::vector<Collider*> Physics::CollidersInSphere(const Vec3& center, float radius, int layerMask,
                                                  VolumeHits q) const {
    std::vector<Collider*> out;
    ColliderShape ball = geometry::SphereShape(center, radius);
    bool triggers = HitsVolumes(q);
    for (Collider* c : Near(ball.bounds)) {
        if (!(layerMask & (1 << std::clamp(c->layer(), 0, 31))) || (c->isVolume && !triggers)) continue;
        if (!MayTouchBox(*c, ball.bounds)) continue;
        ColliderShape s = c->WorldShape();
        if (Touches(s.bounds, ball.bounds) && geometry::ShapeContact(ball, s).separation < 0)
            out.push_back(c);
    }
    return out;
}

std::vector<Collider*> Physics::CollidersInBox(const Vec3& center, const Vec3& halfExtents,
                                               const Quat& rotation, int layerMask, VolumeHits q) const {
    std::vector<Collider*> out;
    ColliderShape box = geometry::BoxShape(center, halfExtents, rotation);
    bool triggers = HitsVolumes(q);
    for (Collider* c : Near(box.bounds)) {
        if (!(layerMask & (1 << std::clamp(c->layer(), 0, 31))) || (c->isVolume && !triggers)) continue;
        if (!MayTouchBox(*c, box.bounds)) continue;
        ColliderShape s = c->WorldShape();
        if (Touches(s.bounds, box.bounds) && geometry::ShapeContact(box, s).separation < 0) out.push_back(c);
    }
    return out;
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
        std::vector<Aabb>& boxes = impl_->boxes;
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
    Impl& im = *impl_;

    const uint64_t stepNo = ++im.stepCount;

    // Shapes and owners of every collider, and the bodies' state for this step.
    im.bodies.resize(bodies_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        PhysicsBody* rb = bodies_[i];
        Impl::BodyState& b = im.bodies[i];
        b.rb = rb;
        b.colliders.clear();
        Vec3 at = rb->position();
        if (rb->sleeping_) {
            bool pushed = glm::dot(rb->velocity, rb->velocity) > 1e-10f ||
                          glm::dot(rb->angularVelocity, rb->angularVelocity) > 1e-10f ||
                          glm::dot(rb->force_, rb->force_) > 0 || glm::dot(rb->torque_, rb->torque_) > 0;
            bool moved = glm::length(at - rb->sleepPosition_) > 1e-4f;
            if (pushed || moved) rb->Wake();
        }
        if (rb->hasMoveTarget_) {
            rb->hasMoveTarget_ = false;
            rb->transform().SetPosition(rb->moveTarget_);
            at = rb->moveTarget_;
        }
        b.kinematicVelocity = rb->kinematic ? (at - rb->lastPosition_) / dt : Vec3(0);
        b.dynamic = !rb->kinematic && !rb->sleeping_;
        b.invMass = 1.0f / std::max(rb->mass, 1e-4f);
    }
    // Entries are worked out again only for colliders that moved, changed or came.
    CatchUp();
    young_.clear();
    im.changed.clear();
    for (Collider* c : stale_) {
        c->stale_ = false;
        if (!c->ownerKnown_) c->RefreshOwner();
        im.NoteChanged(c->physicsIndex_, stepNo);
        Impl::Entry& e = im.entries[size_t(c->physicsIndex_)];
        e.collider = c;
        e.shape = c->WorldShape();
        e.trigger = c->isVolume;
        e.controller = c->controller_;
        e.ownerKey = c->ownerKey_;
        e.rb = c->body_;
    }
    stale_.clear();
    im.triggers.clear();
    im.triggerLayers = 0;
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Impl::Entry& e = im.entries[i];
        e.body = e.rb && e.rb->physicsIndex_ >= 0 ? e.rb->physicsIndex_ : -1;
        if (e.body >= 0) im.bodies[size_t(e.body)].colliders.push_back(int(i));
        if (e.trigger) {
            im.triggers.push_back(int(i));
            im.triggerLayers |= 1u << std::clamp(e.collider->layer(), 0, 31);
        }
    }
    int substeps = std::clamp(int(std::ceil(dt / kMaxSubstep - 1e-3f)), 1, kMaxSubsteps);
    float h = dt / float(substeps);
    std::vector<Impl::Event> events;

    for (int step = 0; step < substeps; ++step) {
        // Velocities: gravity, forces, damping.
        for (Impl::BodyState& b : im.bodies) {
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
            Impl::Entry& e = im.entries[size_t(i)];
            if (e.trigger) return;
            e.margin = margin;
            e.fat = Grow(e.shape.bounds, margin);
            e.moverPass = im.pass;
            e.moverRank = int(im.movers.size());
            im.movers.push_back(i);
            widest = std::max(widest, margin);
        };
        for (const Impl::BodyState& b : im.bodies)
            if (b.dynamic)
                for (int i : b.colliders) addMover(i, kContactMargin + glm::length(b.rb->velocity) * h);
        if (im.movers.empty()) break;  // everything asleep or still: nothing to solve
        for (size_t m = 0; m < im.movers.size(); ++m) {
            const int ia = im.movers[m];
            Impl::Entry& a = im.entries[size_t(ia)];
            for (Collider* other : Near(Grow(a.fat, widest))) {
                const int ib = other->physicsIndex_;
                Impl::Entry& b = im.entries[size_t(ib)];
                const bool bMoves = b.moverPass == im.pass;
                if (ib == ia || b.trigger || (bMoves && b.moverRank < int(m))) continue;
                if (!bMoves) b.margin = 0;
                if (!Touches(a.fat, bMoves ? b.fat : b.shape.bounds) || a.ownerKey == b.ownerKey) continue;
                if (!MayTouch(*a.collider, *b.collider)) continue;
                // A body moving into a sleeping one wakes it, and then looks for its own contacts.
                if (b.body >= 0 && a.body >= 0) {
                    Impl::BodyState& ob = im.bodies[size_t(b.body)];
                    const Impl::BodyState& mb = im.bodies[size_t(a.body)];
                    if (mb.dynamic && !ob.dynamic && ob.rb->sleeping_ && !ob.rb->kinematic &&
                        glm::length(mb.rb->velocity) > 2 * kSleepSpeed) {
                        ob.rb->Wake();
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
            for (Impl::BodyState& b : im.bodies) {
                if (!b.dynamic) continue;
                for (int ia : b.colliders) {
                    Impl::Entry& a = im.entries[size_t(ia)];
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
            for (Impl::ContactPoint& cp : im.contacts) {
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
        for (size_t bi = 0; bi < im.bodies.size(); ++bi) {
            Impl::BodyState& b = im.bodies[bi];
            if (!b.dynamic) continue;
            PhysicsBody& rb = *b.rb;
            Vec3 d = rb.velocity * h;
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
            for (Impl::ContactPoint& cp : im.contacts) {
                float ima = im.InvMass(cp.a), imb = cp.b >= 0 ? im.InvMass(cp.b) : 0.0f;
                float sum = ima + imb;
                if (sum <= 0) continue;
                const Impl::Entry& ea = im.entries[size_t(cp.a)];
                Vec3 shiftA(0), shiftB(0);
                if (ea.body >= 0)
                    shiftA = im.bodies[size_t(ea.body)].moved + im.bodies[size_t(ea.body)].corrected;
                if (cp.b >= 0 && im.entries[size_t(cp.b)].body >= 0) {
                    const Impl::BodyState& bb = im.bodies[size_t(im.entries[size_t(cp.b)].body)];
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
        for (Impl::BodyState& b : im.bodies) {
            if (!b.dynamic) continue;
            if (glm::dot(b.corrected, b.corrected) > 0)
                b.rb->transform().SetPosition(b.rb->transform().position() + b.corrected);
            Vec3 shift = b.moved + b.corrected;
            for (int ci : b.colliders) {
                Impl::Entry& e = im.entries[size_t(ci)];
                if (b.rotated)
                    e.shape = e.collider->WorldShape();
                else
                    geometry::Translate(e.shape, shift);
            }
        }

        // What touches: impulse taken or still overlapping.
        for (const Impl::ContactPoint& cp : im.contacts) {
            if (cp.normalImpulse <= 0 && cp.c.separation > 0) continue;
            for (int side : {cp.a, cp.b})
                if (side >= 0 && im.entries[size_t(side)].body >= 0 && cp.normalImpulse > 0)
                    im.bodies[size_t(im.entries[size_t(side)].body)].inContact = true;
            Collider* ca = im.entries[size_t(cp.a)].collider;
            Collider* cb = cp.b >= 0 ? im.entries[size_t(cp.b)].collider : nullptr;
            PairKey k = cb ? Key(ca->id(), cb->id()) : PairKey{ca->id(), 0};
            auto [it, fresh] = im.touching.try_emplace(k);
            if (fresh) {
                it->second = {ca, cb, cp.c.point, cp.c.normal, cp.relativeVelocity, stepNo};
                events.push_back(
                    {Impl::EventKind::CollisionEnter, ca, cb, cp.c.point, cp.c.normal, cp.relativeVelocity});
            }
            it->second.seen = stepNo;
        }
        for (Impl::BodyState& b : im.bodies)
            if (b.dynamic && b.inContact) b.rb->angularVelocity /= 1.0f + 4.0f * h;
    }

    for (const Impl::BodyState& b : im.bodies)
        if (b.dynamic)
            for (int ci : b.colliders) im.NoteChanged(ci, stepNo);

    // Sleep: a body that stays slow for a while, and rests on something unless nothing pulls it
    // down, stops being simulated. Slow in mid-air, as when damped hard, it keeps falling.
    const bool pulled = glm::dot(gravity, gravity) > 0;
    for (Impl::BodyState& b : im.bodies) {
        PhysicsBody& rb = *b.rb;
        rb.force_ = rb.torque_ = Vec3(0);
        rb.lastPosition_ = rb.position();
        if (!b.dynamic) continue;
        bool slow = glm::length(rb.velocity) < kSleepSpeed && glm::length(rb.angularVelocity) < kSleepSpeed;
        bool supported = b.inContact || !rb.affectedByGravity || !pulled;
        rb.sleepTimer_ = slow && supported ? rb.sleepTimer_ + dt : 0.0f;
        if (rb.sleepTimer_ >= kSleepAfter) {
            rb.sleeping_ = true;
            rb.velocity = rb.angularVelocity = Vec3(0);
            rb.sleepPosition_ = rb.lastPosition_;
            Aabb box = b.colliders.empty() ? Aabb{rb.lastPosition_, rb.lastPosition_}
                                           : im.entries[size_t(b.colliders[0])].shape.bounds;
            for (int ci : b.colliders) box = Union(box, im.entries[size_t(ci)].shape.bounds);
            rb.sleepBounds_ = box;
        }
    }

    // Pairs that stopped touching end; a sleeping body keeps its contacts, so waking it raises
    // nothing new.
    auto asleep = [](const Collider* c) {
        return c && c->body_ && c->body_->physicsIndex_ >= 0 && c->body_->sleeping_;
    };
    for (auto it = im.touching.begin(); it != im.touching.end();) {
        if (it->second.seen == stepNo || asleep(it->second.a) || asleep(it->second.b))
            ++it;
        else
            it = im.touching.erase(it);
    }

    // Trigger pairs: a trigger and another collider, one of them on a body or a controller. An
    // overlap begins or ends only where a side moved, came or changed, so only those look.
    auto testTrigger = [&](int ia, int ib) {
        const Impl::Entry& a = im.entries[size_t(ia)];
        const Impl::Entry& b = im.entries[size_t(ib)];
        if (!Touches(a.shape.bounds, b.shape.bounds)) return;
        if (!im.Moving(a) && !im.Moving(b)) return;
        if (a.ownerKey == b.ownerKey || !MayTouch(*a.collider, *b.collider)) return;
        if (geometry::ShapeContact(a.shape, b.shape).separation >= 0) return;
        auto [it, fresh] = im.triggerPairs.try_emplace(Key(a.collider->id(), b.collider->id()));
        if (fresh) {
            it->second.a = a.collider;
            it->second.b = b.collider;
            events.push_back({Impl::EventKind::TriggerEnter, a.collider, b.collider, {}, {}, {}});
        }
        it->second.seen = stepNo;
    };
    const bool everyTrigger = im.retestTriggers;
    im.retestTriggers = false;
    auto looks = [&](int i) { return everyTrigger || im.Changed(i, stepNo); };
    for (int ia : im.triggers) {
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
            const Impl::Entry& b = im.entries[size_t(ib)];
            if (b.trigger || !(layerMatrix_[std::clamp(b.collider->layer(), 0, 31)] & im.triggerLayers))
                continue;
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
        events.push_back({Impl::EventKind::TriggerExit, it->second.a, it->second.b, {}, {}, {}});
        it = im.triggerPairs.erase(it);
    }

    // Events last, when the world is consistent; a handler may destroy what a later event names.
    for (const Impl::Event& ev : events) {
        if (!Live(ev.a) || (ev.b && !Live(ev.b))) continue;
        switch (ev.kind) {
            case Impl::EventKind::TriggerEnter:
                for (Component* c : Receivers(*ev.a))
                    if (!c->destroyed() && Live(ev.b)) c->OnVolumeEnter(*ev.b);
                for (Component* c : Receivers(*ev.b))
                    if (!c->destroyed() && Live(ev.a)) c->OnVolumeEnter(*ev.a);
                break;
            case Impl::EventKind::TriggerExit:
                for (Component* c : Receivers(*ev.a))
                    if (!c->destroyed() && Live(ev.b)) c->OnVolumeExit(*ev.b);
                for (Component* c : Receivers(*ev.b))
                    if (!c->destroyed() && Live(ev.a)) c->OnVolumeExit(*ev.a);
                break;
            case Impl::EventKind::CollisionEnter: {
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
    const Impl& im = *impl_;
    float best = 1;
    for (int ci : colliders) {
        const Impl::Entry& e = im.entries[size_t(ci)];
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
            const Impl::Entry& o = im.entries[size_t(other->physicsIndex_)];
            if (o.trigger || o.ownerKey == e.ownerKey || !Touches(o.shape.bounds, swept)) continue;
            if (!MayTouch(*e.collider, *o.collider)) continue;
            test(o.shape);
        }
        if (terrain_) {
            std::vector<Aabb> boxes;
            terrain_->CollectSolidBoxes(swept, boxes);
            for (const Aabb& b : boxes) test(geometry::BoxShape(b));
        }
    }
    return delta * best;
}

}  // namespace gh
