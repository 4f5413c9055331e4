#include "app/CreatureHunt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "creatures/NetworkMob.h"
#include "platform/engine/Collider.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/NetworkDamageTaker.h"

namespace gh {

namespace {
// A creature's copy here shows it a tenth of a second in the past, and a blow reaches the server
// a little later still: a hunter aims this far ahead along the creature's way.
constexpr float kLeadSeconds = 0.2f;
constexpr float kVelocitySmoothing = 0.2f;
constexpr float kMoving = 0.5f;        // units a second
constexpr float kSprintBeyond = 6;     // the hunter runs when its prey is farther
constexpr float kClosest = 1.5f;       // and comes no nearer, so its blow does not start past it
constexpr float kBlowStart = 0.5f;     // the server casts a blow from this far ahead of the eye
constexpr float kUnderTop = 0.03f;     // a blow aimed at the very top would graze past
constexpr double kStuckSeconds = 1;    // near a still prey without a blow that would land
constexpr double kFlankSeconds = 2.5;  // the longest walk to another side of it
constexpr float kFlankDistance = 2.5f;
constexpr float kFlankArrived = 0.5f;
constexpr float kFlankTurn = 2.0944f;  // a third of the way round, in radians
constexpr float kGiveUpSeconds = 10;

}  // namespace

void CreatureHunt::Begin(double now) {
    leftAlone_.clear();
    Follow(nullptr, now);
}

void CreatureHunt::Follow(const NetworkMob* prey, double now) {
    preyId_ = prey ? prey->networkId() : 0;
    unreachable_ = 0;
    seenAt_ = -1;
    velocity_ = Vec3(0);
    lastLanding_ = now;
    flankUntil_ = 0;
}

bool CreatureHunt::BlowLands(NetworkMob& prey, const Vec3& eye, const Vec3& direction, float reach) {
    VoxelWorld* world = VoxelWorld::instance();
    VoxelHit hit;
    if (!world || !world->CastRay(world->ToVoxel(eye + direction * kBlowStart), direction, hit, reach, 0,
                                  RayColliders::SkipPlayers))
        return false;
    if (hit.isVoxel() || !hit.collider) return false;
    NetworkDamageTaker* zone = hit.collider->object().GetComponent<NetworkDamageTaker>();
    return zone && zone->entity.get() == static_cast<ILivingEntity*>(&prey);
}

Vec3 CreatureHunt::Aim(NetworkMob& prey, const Vec3& eye, float reach) {
    std::vector<NetworkDamageTaker*> zones = prey.object().FindAllInChildren<NetworkDamageTaker>(true);
    std::stable_sort(zones.begin(), zones.end(), [](NetworkDamageTaker* a, NetworkDamageTaker* b) {
        return a->damageMultiplier > b->damageMultiplier;
    });
    for (NetworkDamageTaker* zone : zones) {
        Collider* c = zone->object().GetComponent<Collider>();
        if (!c) continue;
        ColliderShape shape = c->WorldShape();
        const float top = shape.bounds.max.y - kUnderTop;
        // From just under its top down to its middle: plants hide a low creature's lower parts.
        for (float k : {1.0f, 0.75f, 0.5f, 0.0f}) {
            const Vec3 point(shape.center.x, shape.center.y + (top - shape.center.y) * k, shape.center.z);
            const Vec3 d = point - eye;
            if (glm::dot(d, d) > 1e-6f && BlowLands(prey, eye, glm::normalize(d), reach)) return point;
        }
    }
    return TopOf(prey);
}

Vec3 CreatureHunt::TopOf(NetworkMob& creature) {
    bool found = false;
    Vec3 best(0);
    for (NetworkDamageTaker* zone : creature.object().FindAllInChildren<NetworkDamageTaker>(true))
        if (Collider* c = zone->object().GetComponent<Collider>()) {
            ColliderShape shape = c->WorldShape();
            Vec3 top(shape.center.x, shape.bounds.max.y - kUnderTop, shape.center.z);
            if (!found || top.y > best.y) best = top;
            found = true;
        }
    return found ? best : creature.transform().position() + Vec3(0, 0.5f, 0);
}

CreatureHunt::Move CreatureHunt::Step(NetworkMob& prey, const Hunter& hunter, double now) {
    const Vec3 at = prey.transform().position();
    const float dt = seenAt_ >= 0 ? float(now - seenAt_) : 0.0f;
    if (dt > 0) velocity_ += ((at - seen_) / dt - velocity_) * kVelocitySmoothing;
    seen_ = at;
    seenAt_ = now;
    const Vec3 lead = Vec3(velocity_.x, 0, velocity_.z) * kLeadSeconds;
    // Judged against the copy where it stands here: from an eye moved back by the lead.
    const Vec3 eye = hunter.eye - lead;
    Move m;
    m.strike = BlowLands(prey, eye, hunter.forward, hunter.reach);
    m.aimAt = Aim(prey, eye, hunter.reach) + lead;
    const float apart = math::FlatLength(at + lead - hunter.feet);
    const bool moving = math::FlatLength(velocity_) > kMoving;
    // Near a prey standing still and no blow would land (a ledge, a trunk, plants between): try
    // it from another side, a third of the way round each time.
    if (m.strike || moving || apart > hunter.reach)
        lastLanding_ = now;
    else if ((unreachable_ += dt) > kGiveUpSeconds)
        leftAlone_.insert(preyId_);
    if (now >= flankUntil_ && now - lastLanding_ > kStuckSeconds) {
        const Vec3 from = hunter.feet - at;
        const float bearing = math::FlatLength(from) > 1e-3f ? std::atan2(from.x, from.z) : 0.0f;
        flankPoint_ =
            at + Vec3(std::sin(bearing + kFlankTurn), 0, std::cos(bearing + kFlankTurn)) * kFlankDistance;
        flankUntil_ = now + kFlankSeconds;
        lastLanding_ = now;
    }
    const bool flanking =
        now < flankUntil_ && !m.strike && math::FlatLength(flankPoint_ - hunter.feet) > kFlankArrived;
    if (!flanking) flankUntil_ = std::min(flankUntil_, now);
    if (flanking) {
        m.walk = m.flanking = true;
        m.walkTo = flankPoint_;
    } else if (!(m.strike && !moving) && apart > kClosest) {
        m.walk = true;
        m.walkTo = at + lead;
    }
    m.sprint = !flanking && apart > kSprintBeyond;
    return m;
}

}  // namespace gh
