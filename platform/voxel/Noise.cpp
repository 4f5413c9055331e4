/*
 * Computes seeded noise over a lattice of integer points. Gradient blends the contributions of the
 * four lattice points around a position, each along a direction picked by hash, and Fractal and
 * Ridged sum several such layers. Nothing is stored between calls, so a value depends on the
 * arguments alone.
 */
#include "platform/voxel/Noise.h"

#include <cmath>

namespace gh {

namespace {

inline float Fade(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

inline float Corner(int32_t ix, int32_t iz, float dx, float dz, uint32_t seed) {
    // Eight gradient directions of equal length.
    static constexpr float gx[8] = {1, -1, 1, -1, 0.7071068f, -0.7071068f, 0.7071068f, -0.7071068f};
    static constexpr float gz[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.7071068f, 0.7071068f, -0.7071068f, -0.7071068f};
    uint32_t h = Noise::Hash(ix, iz, seed) & 7;
    // Directions 0..3 lie on the axes: x for 0 and 1, z for 2 and 3.
    if (h < 2) return gx[h] * dx;
    if (h < 4) return gx[h] * dz;
    return gx[h] * dx + gz[h] * dz;
}

}  // namespace

float Noise::Gradient(float x, float z, uint32_t seed) {
    float fx = std::floor(x), fz = std::floor(z);
    int32_t ix = int32_t(fx), iz = int32_t(fz);
    float dx = x - fx, dz = z - fz;
    float u = Fade(dx), v = Fade(dz);
    float a = Corner(ix, iz, dx, dz, seed);
    float b = Corner(ix + 1, iz, dx - 1, dz, seed);
    float c = Corner(ix, iz + 1, dx, dz - 1, seed);
    float d = Corner(ix + 1, iz + 1, dx - 1, dz - 1, seed);
    float ab = a + (b - a) * u;
    float cd = c + (d - c) * u;
    // Blended unit gradients peak near 0.707, so the square root of 2 stretches the result to
    // about [-1, 1].
    return (ab + (cd - ab) * v) * 1.4142135f;
}

// Needs at least one octave, as with none the division is 0 / 0. Each octave has its own seed, so
// the layers do not repeat one lattice at different scales.
float Noise::Fractal(float x, float z, int octaves, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += Gradient(x, z, seed + uint32_t(o) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2.0f;
        z *= 2.0f;
    }
    return sum / norm;
}

float Noise::Ridged(float x, float z, int octaves, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Crests lie where the gradient noise crosses zero: 0 gives 1, while 0.5 gives 0.5,
        // squared to 0.25.
        float r = 1.0f - std::fabs(Gradient(x, z, seed + uint32_t(o) * 131u));
        sum += r * r * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2.0f;
        z *= 2.0f;
    }
    return sum / norm;
}

}  // namespace gh
