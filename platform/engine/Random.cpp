#include "platform/engine/Random.h"

#include <utility>

namespace gh {

float Random::Value() {
    constexpr uint64_t kSteps = (uint64_t(1) << 24) - 1;
    return float(double(engine_() >> 40) / double(kSteps));
}

float Random::Range(float a, float b) {
    return a + (b - a) * Value();
}

int Random::RangeInclusive(int a, int b) {
    if (a > b) std::swap(a, b);
    std::uniform_int_distribution<int> dist(a, b);
    return dist(engine_);
}

Vec3 Random::InsideUnitSphere() {
    for (;;) {
        Vec3 p(Range(-1, 1), Range(-1, 1), Range(-1, 1));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::OnUnitSphere() {
    for (;;) {
        Vec3 p = InsideUnitSphere();
        float len = glm::length(p);
        if (len > 1e-3f) return p / len;
    }
}

}  // namespace gh
