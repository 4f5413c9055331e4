/*
 * Draws floats, whole numbers and points from one seeded engine, so the results depend on the seed
 * and on the order of calls.
 */
#include "platform/engine/Random.h"

#include <utility>

namespace gh {

float Random::Unit() {
    constexpr uint64_t kSteps = (uint64_t(1) << 24) - 1;
    // The top 24 bits give 0 to 16777215; dividing by that largest value makes both 0 and 1
    // reachable.
    return float(double(engine_() >> 40) / double(kSteps));
}

float Random::FloatBetween(float a, float b) {
    return a + (b - a) * Unit();
}

int Random::Between(int a, int b) {
    if (a > b) std::swap(a, b);
    std::uniform_int_distribution<int> dist(a, b);
    return dist(engine_);
}

Vec3 Random::InBall() {
    for (;;) {
        Vec3 p(FloatBetween(-1, 1), FloatBetween(-1, 1), FloatBetween(-1, 1));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::OnSphere() {
    for (;;) {
        Vec3 p = InBall();
        float len = glm::length(p);
        // A point too near the centre has no dependable direction, so another is drawn.
        if (len > 1e-3f) return p / len;
    }
}

}  // namespace gh
