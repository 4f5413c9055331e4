#pragma once
// Colliders sorted into square columns over the ground plane, by a box around each, so a query
// looks only at the colliders of the columns it meets. Height is not split: the world is wide
// and flat. Boxes wider than a few columns, or not finite, are kept aside and always offered.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/TerrainCollider.h"

namespace gh {

class Collider;

class ColliderGrid {
public:
    static constexpr float kColumn = 8;  // metres
    static constexpr int kMaxSpan = 16;  // columns across before a collider is kept aside

    // The columns a collider is in.
    struct Span {
        int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
        bool aside = false;
        bool placed = false;
        bool operator==(const Span&) const = default;
    };

    // Puts the collider into the columns its box meets, or leaves it where it is when those
    // are the same columns.
    void Place(Collider& c, const Aabb& box);
    void Remove(Collider& c);

    // Appends each collider whose columns meet the box, once. False, with nothing appended,
    // when the box meets more columns than passing over every collider would cost.
    bool Gather(const Aabb& box, std::vector<Collider*>& out, size_t everyCollider) const;
    // The same along a segment, its box grown by `grow` on every side, gathered piece by piece
    // so a long diagonal does not take in the whole square around it.
    bool GatherAlong(const Vec3& from, const Vec3& dir, float length, float grow, std::vector<Collider*>& out,
                     size_t everyCollider) const;

private:
    static Span SpanOf(const Aabb& box);
    static uint64_t Key(int x, int z) { return uint64_t(uint32_t(x)) << 32 | uint32_t(z); }
    void Add(Collider& c, const Span& s);
    void Take(Collider& c, const Span& s);
    // Appends the colliders of the columns in s not yet seen by this gathering.
    void Visit(const Span& s, std::vector<Collider*>& out) const;
    void BeginGathering(std::vector<Collider*>& out) const;

    std::unordered_map<uint64_t, std::vector<Collider*>> columns_;
    std::vector<Collider*> aside_;
    mutable uint32_t gathering_ = 0;  // stamps a collider as already appended
};

}  // namespace gh
