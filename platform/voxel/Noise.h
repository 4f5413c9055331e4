#pragma once
// Seeded 2D gradient noise and hashes. Integer hashing and plain float arithmetic only, so
// every peer computes the same values from the same seed.
#include <cstdint>

namespace gh {

class Noise {
public:
    static uint32_t Hash(int32_t x, int32_t z, uint32_t seed) {
        uint32_t h = seed * 0x9E3779B9u ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(z) * 0xC2B2AE35u;
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        return h;
    }
    // Uniform in [0, 1).
    static float Hash01(int32_t x, int32_t z, uint32_t seed) {
        return float(Hash(x, z, seed) >> 8) * (1.0f / 16777216.0f);
    }

    // Gradient noise in about [-1, 1].
    static float Gradient(float x, float z, uint32_t seed);
    // Sum of octaves, each at twice the frequency and half the amplitude, scaled to [-1, 1].
    static float Fractal(float x, float z, int octaves, uint32_t seed);
    // Ridges: 1 at the crest falling to 0, in [0, 1].
    static float Ridged(float x, float z, int octaves, uint32_t seed);
};

}  // namespace gh
