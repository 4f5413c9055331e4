/*
 * Measures how far apart two shapes are and along which normal, and casts rays and sweeps against
 * them. ShapeContact picks the test for a pair: spheres and capsules both count as a core segment
 * with a radius, so one routine serves them, and against a box that segment is measured in the
 * box's own frame. SweepShape moves a copy and asks ShapeContact again after each step, while the
 * ray tests solve for the distance directly. Rotations must be unit quaternions, since conjugates
 * serve as inverses. Bounds must follow a shape's other fields, because the aligned box test reads
 * them.
 */
#include "platform/engine/Geometry.h"

#include <algorithm>
#include <cmath>

namespace gh::geometry {

namespace {

bool IsRound(const ColliderShape& s) {
    return s.kind != ColliderShape::Kind::Box;
}

Vec3 AnyPerpendicular(const Vec3& v) {
    Vec3 axis = std::abs(v.y) < 0.9f ? math::Up : math::Right;
    Vec3 p = glm::cross(v, axis);
    float len = glm::length(p);
    return len > 1e-9f ? p / len : math::Up;
}

// Signed distance from a segment to a box, with the outward normal and the segment point that
// lies deepest (or nearest).
float SegmentBoxDistance(const Vec3& a, const Vec3& b, const ColliderShape& box, Vec3& normal,
                         Vec3& onSegment) {
    Vec3 d = b - a;
    float len2 = glm::dot(d, d);
    if (len2 < 1e-12f) {
        onSegment = a;
        return PointBoxDistance(a, box, normal);
    }
    Quat inv = glm::conjugate(box.rotation);
    Vec3 la = inv * (a - box.center);
    Vec3 ld = inv * d;
    float len = std::sqrt(len2);
    // A segment parallel to a box axis is a point against a box stretched along that axis.
    for (int k = 0; k < 3; ++k) {
        int j1 = (k + 1) % 3, j2 = (k + 2) % 3;
        if (std::abs(ld[j1]) > 1e-5f * len || std::abs(ld[j2]) > 1e-5f * len) continue;
        Vec3 mid = la + ld * 0.5f;
        Vec3 h = box.halfExtents;
        // Stretching by half the segment lets its midpoint stand for all of it. For a box with
        // half extent 1 and a segment from 1.5 to 3.5, the midpoint 2.5 against 1 + 1 leaves the
        // true gap of 0.5.
        h[k] += std::abs(ld[k]) * 0.5f;
        Vec3 q = mid;
        Vec3 e = glm::abs(q) - h;
        float dist;
        Vec3 ln;
        if (e.x > 0 || e.y > 0 || e.z > 0) {
            Vec3 outside = glm::max(e, Vec3(0));
            dist = glm::length(outside);
            ln = Vec3(q.x < 0 ? -outside.x : outside.x, q.y < 0 ? -outside.y : outside.y,
                      q.z < 0 ? -outside.z : outside.z) /
                 dist;
        } else {
            // Inside, all three values are negative or zero and the largest marks the nearest
            // face: -0.5, -0.1, -2 picks y, 0.1 deep.
            int i = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
            dist = e[i];
            ln = Vec3(0);
            ln[i] = q[i] < 0 ? -1.0f : 1.0f;
        }
        normal = box.rotation * ln;
        // The segment point along k nearest the box's middle plane.
        float lo = std::min(la[k], la[k] + ld[k]), hi = std::max(la[k], la[k] + ld[k]);
        // A span from -1 to 3 gives 0, the middle plane itself; one from 1.5 to 3.5 gives its
        // nearer end, 1.5.
        float pk = std::clamp(0.0f, lo, hi);
        float t = std::clamp((pk - la[k]) / ld[k], 0.0f, 1.0f);
        onSegment = a + d * t;
        return dist;
    }
    // Otherwise the distance along the segment is convex: golden-section search.
    auto f = [&](float t) {
        Vec3 n;
        return PointBoxDistance(a + d * t, box, n);
    };
    constexpr float kPhi = 0.6180339887f;
    float lo = 0, hi = 1;
    float x1 = hi - kPhi * (hi - lo), x2 = lo + kPhi * (hi - lo);
    float f1 = f(x1), f2 = f(x2);
    // Each round keeps 0.618 of the bracket and reuses one of the two samples, so it costs one
    // distance test; 28 rounds leave about 1.4 millionths of the segment.
    for (int i = 0; i < 28; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kPhi * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kPhi * (hi - lo);
            f2 = f(x2);
        }
    }
    float best = (lo + hi) * 0.5f;
    float bestF = f(best);
    // The search closes in on an end without reaching it, so both ends are tried exactly.
    if (float f0 = f(0); f0 < bestF) best = 0, bestF = f0;
    if (float f1e = f(1); f1e < bestF) best = 1, bestF = f1e;
    onSegment = a + d * best;
    return PointBoxDistance(onSegment, box, normal);
}

Contact RoundRound(const ColliderShape& a, const ColliderShape& b) {
    Vec3 pa, pb;
    ClosestSegmentSegment(a.a, a.b, b.a, b.b, pa, pb);
    Vec3 d = pa - pb;
    float len = glm::length(d);
    Contact c;
    if (len > 1e-7f) {
        c.normal = d / len;
    } else {
        // Cores cross: part them across the segments, or upwards for two points.
        Vec3 axis = glm::cross(a.b - a.a, b.b - b.a);
        if (glm::length(axis) < 1e-7f) axis = AnyPerpendicular(a.b - a.a + b.b - b.a);
        if (glm::length(a.b - a.a) + glm::length(b.b - b.a) < 1e-7f) axis = math::Up;
        c.normal = glm::normalize(axis);
    }
    c.separation = len - a.radius - b.radius;
    c.point = pb + c.normal * b.radius;
    return c;
}

Contact RoundBox(const ColliderShape& a, const ColliderShape& box) {
    Vec3 n, onSeg;
    float sd = SegmentBoxDistance(a.a, a.b, box, n, onSeg);
    Contact c;
    c.normal = n;
    c.separation = sd - a.radius;
    // Going back along the normal by sd lands on the box's surface, from outside or, with a
    // negative sd, from within.
    c.point = onSeg - n * sd;
    return c;
}

Vec3 BoxAxis(const ColliderShape& s, int i) {
    Vec3 e(0);
    e[i] = 1;
    return s.rotation * e;
}

Vec3 Support(const ColliderShape& s, const Vec3& dir) {
    Vec3 p = s.center;
    for (int i = 0; i < 3; ++i) {
        Vec3 ax = BoxAxis(s, i);
        float d = glm::dot(ax, dir);
        // An axis nearly square to dir adds nothing, so the result is the middle of a face or
        // edge, not a corner picked by rounding: straight up on an upright box gives the centre of
        // its top.
        if (std::abs(d) > 1e-3f) p += ax * (d > 0 ? s.halfExtents[i] : -s.halfExtents[i]);
    }
    return p;
}

bool AxisAligned(const Quat& q) {
    // w is the cosine of half the turn, and q and -q are the same turn, hence the abs. The limit
    // lets through about 0.16 degrees; a box turned by 90 degrees takes the general path.
    return std::abs(q.w) > 0.999999f;
}

// Two boxes along the world axes: the gap or overlap on each axis says it all.
Contact AlignedBoxBox(const ColliderShape& a, const ColliderShape& b) {
    Vec3 between = a.center - b.center;
    Vec3 sep = glm::abs(between) - a.halfExtents - b.halfExtents;
    int i = sep.x >= sep.y && sep.x >= sep.z ? 0 : (sep.y >= sep.z ? 1 : 2);
    Contact c;
    c.normal = Vec3(0);
    c.normal[i] = between[i] < 0 ? -1.0f : 1.0f;
    c.separation = sep[i];
    Vec3 lo = glm::max(a.bounds.min, b.bounds.min), hi = glm::min(a.bounds.max, b.bounds.max);
    // Middle of the shared stretch, or of the gap on an axis where the boxes are apart and lo
    // exceeds hi.
    c.point = (lo + hi) * 0.5f;
    c.point[i] = between[i] < 0 ? b.bounds.min[i] : b.bounds.max[i];
    return c;
}

Contact BoxBox(const ColliderShape& a, const ColliderShape& b) {
    if (AxisAligned(a.rotation) && AxisAligned(b.rotation)) return AlignedBoxBox(a, b);
    Vec3 axA[3] = {BoxAxis(a, 0), BoxAxis(a, 1), BoxAxis(a, 2)};
    Vec3 axB[3] = {BoxAxis(b, 0), BoxAxis(b, 1), BoxAxis(b, 2)};
    Vec3 between = a.center - b.center;
    float bestSep = -1e30f;
    Vec3 bestAxis = math::Up;
    auto test = [&](Vec3 axis, bool edge) {
        float len = glm::length(axis);
        if (len < 1e-5f) return;
        axis /= len;
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += std::abs(glm::dot(axis, axA[i])) * a.halfExtents[i];
            rb += std::abs(glm::dot(axis, axB[i])) * b.halfExtents[i];
        }
        float dist = glm::dot(between, axis);
        float sep = std::abs(dist) - ra - rb;
        // Prefer face axes: an edge axis must part the boxes clearly better to be chosen.
        float bias = edge ? 0.01f : 0.0f;
        // With a best face at -0.05, an edge axis needs more than -0.04. This works because the
        // faces are tested first.
        if (sep > bestSep + bias) {
            bestSep = sep;
            bestAxis = dist < 0 ? -axis : axis;
        }
    };
    for (int i = 0; i < 3; ++i) test(axA[i], false);
    for (int i = 0; i < 3; ++i) test(axB[i], false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) test(glm::cross(axA[i], axB[j]), true);
    Contact c;
    c.normal = bestAxis;
    c.separation = bestSep;
    c.point = (Support(a, -bestAxis) + Support(b, bestAxis)) * 0.5f;
    return c;
}

}  // namespace

bool Touches(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

Aabb Union(const Aabb& a, const Aabb& b) {
    return {glm::min(a.min, b.min), glm::max(a.max, b.max)};
}

Aabb Grow(const Aabb& b, float by) {
    return {b.min - Vec3(by), b.max + Vec3(by)};
}

ColliderShape SphereShape(const Vec3& center, float radius) {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = s.a = s.b = center;
    s.radius = radius;
    UpdateBounds(s);
    return s;
}

ColliderShape CapsuleShape(const Vec3& a, const Vec3& b, float radius) {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.a = a;
    s.b = b;
    s.center = (a + b) * 0.5f;
    s.radius = radius;
    UpdateBounds(s);
    return s;
}

ColliderShape BoxShape(const Vec3& center, const Vec3& halfExtents, const Quat& rotation) {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = s.a = s.b = center;
    s.halfExtents = glm::abs(halfExtents);
    s.rotation = rotation;
    UpdateBounds(s);
    return s;
}

ColliderShape BoxShape(const Aabb& box) {
    return BoxShape(box.center(), box.extents(), math::Identity());
}

void UpdateBounds(ColliderShape& s) {
    if (s.kind == ColliderShape::Kind::Box) {
        glm::mat3 m = glm::mat3_cast(s.rotation);
        Vec3 e(0);
        // Each world axis collects the box axes' shares of it; glm stores columns first, so
        // m[j][i] is the i part of box axis j. Half extents 2, 1, 1 turned 45 degrees about y
        // reach 0.707 * 2 + 0.707 * 1 = 2.12 along x.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * s.halfExtents[j];
        s.bounds = {s.center - e, s.center + e};
    } else {
        Vec3 r(s.radius);
        s.bounds = {glm::min(s.a, s.b) - r, glm::max(s.a, s.b) + r};
    }
}

void Translate(ColliderShape& s, const Vec3& d) {
    s.center += d;
    s.a += d;
    s.b += d;
    s.bounds.min += d;
    s.bounds.max += d;
}

Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    if (len2 < 1e-12f) return a;
    float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

void ClosestSegmentSegment(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2, Vec3& c1,
                           Vec3& c2) {
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0, t = 0;
    constexpr float kEps = 1e-12f;
    if (a <= kEps && e <= kEps) {
        c1 = p1;
        c2 = p2;
        return;
    }
    if (a <= kEps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = glm::dot(d1, r);
        if (e <= kEps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = glm::dot(d1, d2);
            float denom = a * e - b * b;
            // The best s for two endless lines, clamped to the segment; t is then fitted to that
            // s. Parallel segments have no single answer, so s starts at 0.
            s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // A t past an end is pinned there, which moves the best s, so s is fitted again. Take
            // (0,0,0) to (4,0,0) and (6,1,0) to (6,5,0): s is 1.5, clamped to 1, t is -0.25,
            // pinned to 0, and the refitted s stays 1.
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

float PointBoxDistance(const Vec3& p, const ColliderShape& box, Vec3& normal) {
    Vec3 q = glm::conjugate(box.rotation) * (p - box.center);
    Vec3 e = glm::abs(q) - box.halfExtents;
    // A point exactly on the surface goes to the lower branch, where no division by the distance
    // is needed.
    if (e.x > 0 || e.y > 0 || e.z > 0) {
        Vec3 clamped = glm::clamp(q, -box.halfExtents, box.halfExtents);
        Vec3 d = q - clamped;
        float dist = glm::length(d);
        normal = box.rotation * (d / dist);
        return dist;
    }
    int i = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
    Vec3 ln(0);
    ln[i] = q[i] < 0 ? -1.0f : 1.0f;
    normal = box.rotation * ln;
    return e[i];
}

Contact ShapeContact(const ColliderShape& a, const ColliderShape& b) {
    if (IsRound(a) && IsRound(b)) return RoundRound(a, b);
    if (IsRound(a)) return RoundBox(a, b);
    if (IsRound(b)) {
        // RoundBox wants the round shape first, so the roles are swapped and the normal turned to
        // point from b to a; the touch point needs no change.
        Contact c = RoundBox(b, a);
        c.normal = -c.normal;
        return c;
    }
    return BoxBox(a, b);
}

bool RayAabb(const Vec3& origin, const Vec3& invDir, float maxDistance, const Aabb& box, float& t) {
    float tmin = 0, tmax = maxDistance;
    for (int i = 0; i < 3; ++i) {
        float t1 = (box.min[i] - origin[i]) * invDir[i];
        float t2 = (box.max[i] - origin[i]) * invDir[i];
        // A zero direction part makes invDir infinite, and infinity times zero, from an origin
        // right on a face, is NaN.
        if (std::isnan(t1) || std::isnan(t2)) {
            // Parallel to the slab and on its edge.
            if (origin[i] < box.min[i] || origin[i] > box.max[i]) return false;
            continue;
        }
        // Latest entry against earliest exit: slabs met over 2 to 5 and 3 to 4 overlap from 3, so
        // t is 3.
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        if (tmin > tmax) return false;
    }
    t = tmin;
    return true;
}

namespace {

bool RaySphere(const Vec3& o, const Vec3& d, const Vec3& c, float r, float& t) {
    Vec3 m = o - c;
    float b = glm::dot(m, d);
    float cc = glm::dot(m, m) - r * r;
    if (cc > 0 && b > 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    // From 5 away, straight at a sphere of radius 1: b is -5, cc 24, disc 1 and t 4. From inside,
    // this root is negative and counts as a miss.
    t = -b - std::sqrt(disc);
    return t >= 0;
}

bool RayCapsule(const Vec3& o, const Vec3& d, const ColliderShape& s, float& t, Vec3& normal) {
    Vec3 axis = s.b - s.a;
    float len2 = glm::dot(axis, axis);
    float best = 1e30f;
    bool hit = false;
    if (len2 > 1e-12f) {
        // The open cylinder between the caps.
        Vec3 m = o - s.a;
        // Taking out the parts along the axis leaves a ray against a circle; md and nd keep those
        // parts as fractions of the axis, 0 at s.a and 1 at s.b.
        float md = glm::dot(m, axis) / len2, nd = glm::dot(d, axis) / len2;
        Vec3 mp = m - axis * md, dp = d - axis * nd;
        float qa = glm::dot(dp, dp), qb = glm::dot(mp, dp), qc = glm::dot(mp, mp) - s.radius * s.radius;
        if (qa > 1e-12f) {
            float disc = qb * qb - qa * qc;
            if (disc >= 0) {
                float tc = (-qb - std::sqrt(disc)) / qa;
                float along = md + nd * tc;
                if (tc >= 0 && along >= 0 && along <= 1) {
                    best = tc;
                    hit = true;
                }
            }
        }
    }
    float tc;
    if (RaySphere(o, d, s.a, s.radius, tc) && tc < best) best = tc, hit = true;
    if (RaySphere(o, d, s.b, s.radius, tc) && tc < best) best = tc, hit = true;
    if (!hit) return false;
    t = best;
    Vec3 p = o + d * t;
    normal = glm::normalize(p - ClosestPointOnSegment(p, s.a, s.b));
    return true;
}

bool RayBox(const Vec3& o, const Vec3& d, float maxDistance, const ColliderShape& s, float& t, Vec3& normal) {
    Quat inv = glm::conjugate(s.rotation);
    // A rotation keeps lengths, so a t found in the box's frame holds in the world.
    Vec3 lo = inv * (o - s.center), ld = inv * d;
    float tmin = -1e30f, tmax = 1e30f;
    int enterAxis = -1;
    float enterSign = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(ld[i]) < 1e-12f) {
            if (lo[i] < -s.halfExtents[i] || lo[i] > s.halfExtents[i]) return false;
            continue;
        }
        float t1 = (-s.halfExtents[i] - lo[i]) / ld[i];
        float t2 = (s.halfExtents[i] - lo[i]) / ld[i];
        float sign = -1;
        // Entry through the low face has its normal at -1; a swap means the ray comes from the
        // high side.
        if (t1 > t2) std::swap(t1, t2), sign = 1;
        if (t1 > tmin) tmin = t1, enterAxis = i, enterSign = sign;
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (tmin < 0 || tmin > maxDistance || enterAxis < 0) return false;  // behind, beyond, or inside
    Vec3 ln(0);
    ln[enterAxis] = enterSign;
    normal = s.rotation * ln;
    t = tmin;
    return true;
}

}  // namespace

bool RayShape(const Vec3& origin, const Vec3& dir, float maxDistance, const ColliderShape& s, float& t,
              Vec3& normal) {
    // t may be written even when the result is false, so a caller can rely on it after true alone.
    switch (s.kind) {
        case ColliderShape::Kind::Sphere:
            if (!RaySphere(origin, dir, s.center, s.radius, t) || t > maxDistance) return false;
            normal = glm::normalize(origin + dir * t - s.center);
            return true;
        case ColliderShape::Kind::Capsule:
            // Needed first: along the axis from the middle of a capsule 10 long with radius 1,
            // RayCapsule would report the far cap's sphere at 4.
            if (glm::length(origin - ClosestPointOnSegment(origin, s.a, s.b)) <= s.radius) return false;
            return RayCapsule(origin, dir, s, t, normal) && t <= maxDistance;
        case ColliderShape::Kind::Box:
            return RayBox(origin, dir, maxDistance, s, t, normal);
    }
    return false;
}

bool SweepShape(const ColliderShape& moving, const Vec3& delta, const ColliderShape& target, float skin,
                float& fraction, Contact& contact) {
    float len = glm::length(delta);
    if (len < 1e-9f) return false;
    constexpr float kTolerance = 1e-4f;
    ColliderShape m = moving;
    float t = 0;
    // Conservative advancement: the shape moves at most the gap before it can touch.
    for (int i = 0; i < 48; ++i) {
        Contact c = ShapeContact(m, target);
        float gap = c.separation - skin;
        if (gap <= kTolerance) {
            // Touching: a hit only if the motion goes into the surface.
            if (glm::dot(delta, c.normal) >= -1e-6f * len) return false;
            fraction = t;
            contact = c;
            return true;
        }
        // A gap of 2 on a motion 8 long allows a step of 0.25. A slanted approach closes less than
        // the gap, hence the repeats.
        float step = gap / len;
        t += step;
        if (t >= 1) return false;
        Translate(m, delta * step);
    }
    // The steps ran out while still closing in, as on a shallow graze; a hit here stops the shape
    // early rather than letting it through.
    fraction = t;
    contact = ShapeContact(m, target);
    return true;
}

}  // namespace gh::geometry
