/*
 * Answers ray, swept sphere and overlap questions by narrowing down: Near or Along supplies
 * candidates, Wanted filters them by layer and volume, bounding spheres and boxes drop the clear
 * misses, and only the rest pay for an exact shape test. Casts normalise their direction, so
 * distances come back in world units whatever its length. Terrain is asked separately, and its
 * hits carry a null collider. The candidate list and boxes_ are reused between calls, so one query
 * must not start inside another's loop or run beside it on a second thread.
 */
#include "platform/engine/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Collider.h"
#include "platform/engine/Geometry.h"

namespace gh {

namespace {

using geometry::Touches;
using geometry::Union;

Vec3 InvDir(const Vec3& d) {
    // Negative zero also equals 0 here, so it gives positive infinity too instead of the negative
    // one a division would yield.
    auto inv = [](float v) { return v == 0 ? std::numeric_limits<float>::infinity() : 1.0f / v; };
    return {inv(d.x), inv(d.y), inv(d.z)};
}

// False when the collider's bounding sphere is certainly clear of the ray (unit dir).
bool RayMayHit(const Collider& c, const Vec3& origin, const Vec3& dir, float maxDistance, float grow = 0) {
    Vec3 p;
    float r;
    c.QuickBound(p, r);
    r += grow;
    Vec3 d = p - origin;
    // t is how far along the ray the sphere's centre lies, and d·d - t² is its squared distance
    // from the ray's line. With d = (3, 4, 0) and a ray along x, t is 3 and 25 - 9 leaves 16, so a
    // radius under 4 misses.
    float t = glm::dot(d, dir);
    if (t < -r || t > maxDistance + r) return false;
    return glm::dot(d, d) - t * t <= r * r;
}

// Where the ray (unit dir, its inverse inv) first meets the collider within `limit`.
bool RayHitsCollider(Collider& c, const Vec3& origin, const Vec3& dir, const Vec3& inv, float limit,
                     RayHit& hit) {
    if (!RayMayHit(c, origin, dir, limit)) return false;
    ColliderShape s = c.WorldShape();
    float t;
    Vec3 n;
    // This t only tells where the ray enters the bounds; the exact test below supplies the one
    // that is reported.
    if (!geometry::RayAabb(origin, inv, limit, s.bounds, t)) return false;
    if (!geometry::RayShape(origin, dir, limit, s, t, n)) return false;
    hit = {&c, origin + dir * t, n, t};
    return true;
}

}  // namespace

bool PhysicsQueries::MayTouchBox(const Collider& c, const Aabb& box) {
    Vec3 p;
    float r;
    c.QuickBound(p, r);
    // The point of the box nearest to the sphere's centre. A centre inside the box is its own
    // nearest point, so the distance is 0 and the test passes.
    Vec3 q = glm::clamp(p, box.min, box.max);
    return glm::dot(q - p, q - p) <= r * r;
}

bool PhysicsQueries::HitsVolumes(VolumeHits q) const {
    return q == VolumeHits::Hit || (q == VolumeHits::Default && queriesHitVolumes);
}

bool PhysicsQueries::Wanted(const Collider& c, int layerMask, bool volumes) {
    // Clamping keeps the shift within the mask's 32 bits: a layer of 40 is tested as 31.
    return (layerMask & (1 << std::clamp(c.layer(), 0, 31))) && (volumes || !c.isVolume);
}

bool PhysicsQueries::CastRay(const Vec3& origin, const Vec3& direction, float maxDistance, RayHit& hit,
                             int layerMask, VolumeHits q, bool hitTerrain) const {
    float len = glm::length(direction);
    // Written as a negation so that a NaN distance is refused as well. A direction this short
    // cannot be normalised reliably.
    if (len < 1e-9f || !(maxDistance > 0)) return false;
    Vec3 dir = direction / len;
    Vec3 inv = InvDir(dir);
    bool triggers = HitsVolumes(q);
    bool found = false;
    float best = maxDistance;
    // Each hit shortens best, so later colliders are tested over a shorter ray. On equal distances
    // the later collider replaces the earlier one, which makes the order of the list matter.
    for (Collider* c : Along(origin, dir, maxDistance, 0)) {
        RayHit h;
        if (Wanted(*c, layerMask, triggers) && RayHitsCollider(*c, origin, dir, inv, best, h) &&
            h.distance <= best) {
            best = h.distance;
            hit = h;
            found = true;
        }
    }
    TerrainHit th;
    // The terrain only has to be searched up to the nearest collider, and it wins a tie.
    if (hitTerrain && terrain_ && terrain_->CastRay(origin, dir, best, th) && th.distance <= best) {
        hit = {nullptr, th.point, th.normal, th.distance};
        found = true;
    }
    return found;
}

std::vector<RayHit> PhysicsQueries::CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                               int layerMask, VolumeHits q, bool hitTerrain) const {
    std::vector<RayHit> out;
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0)) return out;
    Vec3 dir = direction / len;
    Vec3 inv = InvDir(dir);
    bool triggers = HitsVolumes(q);
    // The limit stays at maxDistance here, because a nearer hit must not hide those behind it.
    for (Collider* c : Along(origin, dir, maxDistance, 0)) {
        RayHit h;
        if (Wanted(*c, layerMask, triggers) && RayHitsCollider(*c, origin, dir, inv, maxDistance, h))
            out.push_back(h);
    }
    TerrainHit th;
    if (hitTerrain && terrain_ && terrain_->CastRay(origin, dir, maxDistance, th))
        out.push_back({nullptr, th.point, th.normal, th.distance});
    // The sort is not stable: hits at equal distances may come out in either order.
    std::sort(out.begin(), out.end(),
              [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    return out;
}

std::vector<RayHit> PhysicsQueries::CastSphereAll(const Vec3& origin, float radius, const Vec3& direction,
                                                  float maxDistance, size_t maxHits, int layerMask,
                                                  VolumeHits q) const {
    std::vector<RayHit> out;
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0) || radius < 0 || maxHits == 0) return out;
    Vec3 dir = direction / len;
    // The cap keeps delta finite when the caller passes an infinite distance; infinity times a
    // zero component of dir would be NaN.
    float reach = std::min(maxDistance, 1e4f);
    ColliderShape ball = geometry::SphereShape(origin, radius);
    Vec3 delta = dir * reach;
    Aabb swept = Union(ball.bounds, {ball.bounds.min + delta, ball.bounds.max + delta});
    bool triggers = HitsVolumes(q);
    for (Collider* c : Along(origin, dir, reach, radius)) {
        if (!Wanted(*c, layerMask, triggers)) continue;
        if (!RayMayHit(*c, origin, dir, reach, radius)) continue;
        ColliderShape s = c->WorldShape();
        if (!Touches(s.bounds, swept)) continue;
        // A ball that overlaps or just touches the shape at the start does not count as hitting
        // it.
        if (geometry::ShapeContact(ball, s).separation <= 0) continue;
        float f;
        geometry::Contact contact;
        // f is a fraction of delta, so with a reach of 20 an f of 0.25 becomes a distance of 5.
        if (geometry::SweepShape(ball, delta, s, 0, f, contact))
            out.push_back({c, contact.point, contact.normal, f * reach});
    }
    std::sort(out.begin(), out.end(),
              [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    // Cut only after sorting, so the hits that remain are the nearest ones.
    if (out.size() > maxHits) out.resize(maxHits);
    return out;
}

bool PhysicsQueries::CastSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                                RayHit& hit, int layerMask, VolumeHits q) const {
    float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0) || radius < 0) return false;
    Vec3 dir = direction / len;
    float reach = std::min(maxDistance, 1e4f);
    ColliderShape ball = geometry::SphereShape(origin, radius);
    Vec3 delta = dir * reach;
    // Passing the capped reach keeps the distance found here on the same scale as the terrain
    // fractions below.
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
    std::vector<Aabb>& boxes = boxes_;
    float travelled = 0;
    // Terrain beyond the nearest collider cannot win, so the walk ends there. A limit of 10 is
    // covered in pieces 0 to 4, 4 to 8 and 8 to 10.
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
            // The sweep runs over the whole of delta, not just this piece, so fractions compare
            // across pieces. A hit past end is left for a later piece, since a nearer box there
            // may not have been gathered yet. The slack lets an f of exactly 1 through while
            // nothing is found; once something is, the strict distance test below decides.
            if (geometry::SweepShape(ball, delta, s, 0, f, contact) && f * reach <= end && f < best + 1e-7f) {
                if (!found || f * reach < hit.distance) {
                    best = f;
                    hit = {nullptr, contact.point, contact.normal, f * reach};
                    found = true;
                    hitHere = true;
                }
            }
        }
        // Pieces are walked in order along the path, so no later one can hold a nearer hit.
        if (hitHere) break;
        travelled = end;
    }
    return found;
}

std::vector<Collider*> PhysicsQueries::CollidersInSphere(const Vec3& center, float radius, int layerMask,
                                                         VolumeHits q) const {
    std::vector<Collider*> out;
    ColliderShape ball = geometry::SphereShape(center, radius);
    bool triggers = HitsVolumes(q);
    for (Collider* c : Near(ball.bounds)) {
        if (!Wanted(*c, layerMask, triggers)) continue;
        if (!MayTouchBox(*c, ball.bounds)) continue;
        ColliderShape s = c->WorldShape();
        // Strictly below zero: shapes that merely touch are not reported. The result keeps the
        // order of Near and is not sorted by distance.
        if (Touches(s.bounds, ball.bounds) && geometry::ShapeContact(ball, s).separation < 0)
            out.push_back(c);
    }
    return out;
}

std::vector<Collider*> PhysicsQueries::CollidersInBox(const Vec3& center, const Vec3& halfExtents,
                                                      const Quat& rotation, int layerMask,
                                                      VolumeHits q) const {
    std::vector<Collider*> out;
    ColliderShape box = geometry::BoxShape(center, halfExtents, rotation);
    bool triggers = HitsVolumes(q);
    for (Collider* c : Near(box.bounds)) {
        if (!Wanted(*c, layerMask, triggers)) continue;
        if (!MayTouchBox(*c, box.bounds)) continue;
        ColliderShape s = c->WorldShape();
        // The bounds of a turned box reach past its faces, so a collider near a corner of them may
        // pass the cheap tests and is ruled out only by the exact one.
        if (Touches(s.bounds, box.bounds) && geometry::ShapeContact(box, s).separation < 0) out.push_back(c);
    }
    return out;
}

}  // namespace gh
