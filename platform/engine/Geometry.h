#pragma once
// The shape tests physics is built on: closest points, signed separation with a contact normal,
// rays and sweeps for spheres, capsules and oriented boxes in world space.
#include "platform/engine/Collider.h"

namespace gh::geometry {

struct Contact {
    Vec3 normal{0, 1, 0};  // from b towards a: moving a along it separates them
    Vec3 point{0, 0, 0};
    float separation = 0;  // negative when they overlap
};

// Boxes that touch or overlap; the box holding both; a box grown on every side.
bool Touches(const Aabb& a, const Aabb& b);
Aabb Union(const Aabb& a, const Aabb& b);
Aabb Grow(const Aabb& b, float by);

ColliderShape SphereShape(const Vec3& center, float radius);
ColliderShape CapsuleShape(const Vec3& a, const Vec3& b, float radius);
ColliderShape BoxShape(const Vec3& center, const Vec3& halfExtents, const Quat& rotation);
ColliderShape BoxShape(const Aabb& box);
// Recomputes the bounds after the shape's fields changed.
void UpdateBounds(ColliderShape& s);
void Translate(ColliderShape& s, const Vec3& d);

Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);
// Closest points of two segments (either may be a single point).
void ClosestSegmentSegment(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, Vec3& pa,
                           Vec3& pb);
// Signed distance from a point to a box (negative inside), with the outward normal there.
float PointBoxDistance(const Vec3& p, const ColliderShape& box, Vec3& normal);

// Separation of two shapes and the normal that parts them. Exact for all pairs but box-box,
// where a separation is the widest gap along the separating axes.
Contact ShapeContact(const ColliderShape& a, const ColliderShape& b);

// Distance along a unit direction to the first surface point; false when the ray misses within
// maxDistance or starts inside the shape.
bool RayShape(const Vec3& origin, const Vec3& dir, float maxDistance, const ColliderShape& s, float& t,
              Vec3& normal);
// Slab test of a ray against an axis-aligned box; entry distance in t (0 when inside).
bool RayAabb(const Vec3& origin, const Vec3& invDir, float maxDistance, const Aabb& box, float& t);

// Sweeps a sphere or capsule by `delta` against a shape, stopping `skin` short of it. Returns
// the fraction of delta travelled before touching, or false when it passes clear (or starts
// touching and moves away). `normal` is the target's surface normal at the touch.
bool SweepShape(const ColliderShape& moving, const Vec3& delta, const ColliderShape& target, float skin,
                float& fraction, Contact& contact);

}  // namespace gh::geometry
