/*
 * Sorts colliders into columns over x and z, ignoring height, so that queries look only at those
 * nearby. Place files a collider under the columns its box covers, or in aside_ when the box is
 * too wide or not finite. Gather and GatherAlong then collect each candidate once, by stamping it
 * with the current gathering number. A false result means the grid was not used and out is
 * untouched, leaving the caller to find its colliders another way.
 */
#include "platform/engine/ColliderGrid.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Collider.h"

namespace gh {

namespace {

constexpr float kFarthestColumn = 1 << 28;  // keeps column numbers far inside int

bool Finite(const Aabb& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
           std::isfinite(b.max.z);
}

// floor(v / kColumn), clamped; truncating and stepping down is cheaper than a call to floor.
int Column(float v) {
    const float c = std::clamp(v / ColliderGrid::kColumn, -kFarthestColumn, kFarthestColumn);
    if (c != c) return 0;  // callers leave out what is not finite
    // Truncation rounds towards zero, so negative fractions need the step down: -0.5 gives 0, then
    // -1.
    const int i = int(c);
    return float(i) > c ? i - 1 : i;
}

// Columns a gathering may look at before passing over every collider is cheaper.
size_t ColumnBudget(size_t everyCollider) {
    // At least 16 columns are allowed; 100 colliders allow 25.
    return std::max<size_t>(16, everyCollider / 4);
}

}  // namespace

ColliderGrid::Span ColliderGrid::SpanOf(const Aabb& box) {
    Span s;
    s.placed = true;
    s.x0 = Column(box.min.x);
    s.z0 = Column(box.min.z);
    s.x1 = Column(box.max.x);
    s.z1 = Column(box.max.z);
    return s;
}

void ColliderGrid::Place(Collider& c, const Aabb& box) {
    Span s = SpanOf(box);
    // The inverted range, 0 to -1, makes the column loops in Add and Take do nothing, which leaves
    // just aside_.
    if (!Finite(box) || s.x1 - s.x0 >= kMaxSpan || s.z1 - s.z0 >= kMaxSpan)
        s = Span{0, 0, -1, -1, true, true};
    if (c.gridSpan_ == s) return;
    // The old span must be taken out before gridSpan_ is overwritten, since it is the collider's
    // record of which columns hold it.
    Take(c, c.gridSpan_);
    Add(c, s);
    c.gridSpan_ = s;
}

void ColliderGrid::Remove(Collider& c) {
    Take(c, c.gridSpan_);
    c.gridSpan_ = Span{};
}

void ColliderGrid::Add(Collider& c, const Span& s) {
    if (s.aside) aside_.push_back(&c);
    for (int x = s.x0; x <= s.x1; ++x)
        for (int z = s.z0; z <= s.z1; ++z) columns_[Key(x, z)].push_back(&c);
}

void ColliderGrid::Take(Collider& c, const Span& s) {
    // Overwriting the entry with the last one avoids shifting the list, at the cost of its order.
    auto drop = [&c](std::vector<Collider*>& list) {
        auto it = std::find(list.begin(), list.end(), &c);
        if (it == list.end()) return;
        *it = list.back();
        list.pop_back();
    };
    if (s.aside) drop(aside_);
    for (int x = s.x0; x <= s.x1; ++x)
        for (int z = s.z0; z <= s.z1; ++z) {
            auto it = columns_.find(Key(x, z));
            if (it == columns_.end()) continue;
            drop(it->second);
            if (it->second.empty()) columns_.erase(it);  // columns once passed through do not pile up
        }
}

void ColliderGrid::BeginGathering(std::vector<Collider*>& out) const {
    if (++gathering_ == 0) {
        // The stamp wrapped: nothing may look already seen.
        for (const auto& [key, list] : columns_)
            for (Collider* c : list) c->gridSeen_ = 0;
        for (Collider* c : aside_) c->gridSeen_ = 0;
        gathering_ = 1;
    }
    // Colliders set aside join every gathering, whatever its box.
    for (Collider* c : aside_) {
        c->gridSeen_ = gathering_;
        out.push_back(c);
    }
}

void ColliderGrid::Visit(const Span& s, std::vector<Collider*>& out) const {
    for (int x = s.x0; x <= s.x1; ++x)
        for (int z = s.z0; z <= s.z1; ++z) {
            auto it = columns_.find(Key(x, z));
            if (it == columns_.end()) continue;
            for (Collider* c : it->second)
                if (c->gridSeen_ != gathering_) {
                    c->gridSeen_ = gathering_;
                    out.push_back(c);
                }
        }
}

bool ColliderGrid::Gather(const Aabb& box, std::vector<Collider*>& out, size_t everyCollider) const {
    if (!Finite(box)) return false;
    Span s = SpanOf(box);
    if (size_t(s.x1 - s.x0 + 1) * size_t(s.z1 - s.z0 + 1) > ColumnBudget(everyCollider)) return false;
    BeginGathering(out);
    Visit(s, out);
    return true;
}

bool ColliderGrid::GatherAlong(const Vec3& from, const Vec3& dir, float length, float grow,
                               std::vector<Collider*>& out, size_t everyCollider) const {
    if (!std::isfinite(length) || !std::isfinite(grow) || !std::isfinite(dir.x) || !std::isfinite(dir.z) ||
        !std::isfinite(from.x) || !std::isfinite(from.z))
        return false;
    // Pieces no longer than a column, each meeting at most a few columns.
    const float piece = kColumn;
    const float pieces = std::ceil(std::max(length, 0.0f) / piece);
    const float across = 2 + std::ceil(2 * std::max(grow, 0.0f) / kColumn);
    // Estimates the columns before anything is gathered: a length of 2.5 columns with no grow
    // gives (3 + 1) × 2 × 2 = 16, just within the smallest budget.
    if ((pieces + 1) * across * across > float(ColumnBudget(everyCollider))) return false;
    BeginGathering(out);
    Vec3 g(grow);
    // A zero length still visits one piece, so a query at a point finds its column.
    for (int i = 0; float(i) < std::max(pieces, 1.0f); ++i) {
        Vec3 a = from + dir * (float(i) * piece);
        Vec3 b = from + dir * std::min(float(i + 1) * piece, length);
        Visit(SpanOf({glm::min(a, b) - g, glm::max(a, b) + g}), out);
    }
    return true;
}

}  // namespace gh
