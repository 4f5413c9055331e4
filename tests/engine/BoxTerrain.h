/*
 * Answers box and ray queries about solid ground from a sorted set of integer cells, where cell
 * (x, y, z) fills the cube from that corner to one more on each axis. Filling and clearing edit
 * the set, and both queries read it directly, so an edit counts from the next query on.
 */
#pragma once
// A tiny terrain for physics tests: solid unit cells in a set, the way the voxel layer reports them.
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "platform/engine/TerrainCollider.h"

namespace gh::test {

class BoxTerrain : public TerrainCollider {
public:
    // Both ends are included: y from -3 to -1 puts the top at y = 0.
    void Fill(int x0, int y0, int z0, int x1, int y1, int z1) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) cells_.insert({x, y, z});
    }
    void Clear(int x, int y, int z) { cells_.erase({x, y, z}); }

    void CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const override {
        ++collectCalls;
        IVec3 lo(std::floor(region.min.x), std::floor(region.min.y), std::floor(region.min.z));
        IVec3 hi(std::floor(region.max.x), std::floor(region.max.y), std::floor(region.max.z));
        // The set is sorted by x first, so the walk can start at the lowest x and stop past the
        // highest; y and z still need the test on each cell.
        for (auto it = cells_.lower_bound({lo.x, lo.y, lo.z}); it != cells_.end(); ++it) {
            auto [x, y, z] = *it;
            if (x > hi.x) break;
            if (y < lo.y || y > hi.y || z < lo.z || z > hi.z) continue;
            out.push_back({Vec3(x, y, z), Vec3(x + 1, y + 1, z + 1)});
        }
    }

    bool CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                 TerrainHit& hit) const override {
        // Small worlds: march in short steps and report the cell face entered.
        Vec3 d = glm::normalize(direction);
        constexpr float kStep = 0.01f;
        for (float t = 0; t <= maxDistance; t += kStep) {
            Vec3 p = origin + d * t;
            std::tuple<int, int, int> cell{int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z))};
            if (!cells_.count(cell)) continue;
            // The sample one step back tells which face was crossed: the axis whose cell number
            // changed, with y tried first.
            Vec3 prev = origin + d * std::max(t - kStep, 0.0f);
            Vec3 n(0);
            if (std::floor(prev.y) != std::floor(p.y))
                n.y = d.y > 0 ? -1.0f : 1.0f;
            else if (std::floor(prev.x) != std::floor(p.x))
                n.x = d.x > 0 ? -1.0f : 1.0f;
            else
                n.z = d.z > 0 ? -1.0f : 1.0f;
            hit = {p, n, t};
            return true;
        }
        return false;
    }

    mutable int collectCalls = 0;

private:
    std::set<std::tuple<int, int, int>> cells_;
};

}  // namespace gh::test
