#pragma once
// One seeded random source per runtime, so the same seed gives the same run.
#include <cstdint>
#include <random>

#include "platform/engine/Math.h"

namespace gh {

class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }

    // Uniform in [0, 1], both ends included.
    float Unit();
    // Uniform in [a, b].
    float FloatBetween(float a, float b);
    // Uniform whole number from a to b, both ends included (either order).
    int Between(int a, int b);
    Vec3 InBall();
    Vec3 OnSphere();
    uint64_t Next64() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

}  // namespace gh
