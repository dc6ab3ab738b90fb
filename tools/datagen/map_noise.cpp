// Lattice hashing, value noise and its octaves.
#include "map_noise.h"

#include <cmath>

namespace
{
// Unsigned arithmetic wraps, so negative coordinates and large seeds are well defined. The shifts
// and multiplications between x and y make the result depend on their order: (1, 2) and (2, 1) are
// mixed differently.
uint32_t Hash(uint32_t seed, int32_t x, int32_t y)
{
    uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    h ^= static_cast<uint32_t>(y) * 0x27D4EB2Fu;
    h = (h ^ (h >> 15)) * 0x165667B1u;
    return h ^ (h >> 16);
}

float Fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}
} // namespace

float LatticeValue(uint32_t seed, int32_t x, int32_t y)
{
    // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 16777215 /
    // 16777216 and never rounds up to 1.
    return static_cast<float>(Hash(seed, x, y) >> 8) / 16777216.0f;
}

float CellRandom(uint32_t seed, int32_t x, int32_t y)
{
    return LatticeValue(seed ^ 0x5BD1E995u, x, y);
}

float ValueNoise(uint32_t seed, float x, float y)
{
    // Floor, not a plain cast, keeps negative positions continuous: -0.25 lies in cell -1 at
    // fraction 0.75.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const float tx = Fade(x - fx);
    const float ty = Fade(y - fy);
    const float a = Mix(LatticeValue(seed, ix, iy), LatticeValue(seed, ix + 1, iy), tx);
    const float b = Mix(LatticeValue(seed, ix, iy + 1), LatticeValue(seed, ix + 1, iy + 1), tx);
    return Mix(a, b, ty);
}

float FractalNoise(uint32_t seed, float x, float y, int octaves)
{
    float sum = 0.0f;
    float weight = 1.0f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // A separate seed per octave keeps the octaves from sharing lattice values.
        sum += weight * ValueNoise(seed + static_cast<uint32_t>(i) * 1013u, x, y);
        total += weight;
        weight *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
    }
    // Needs at least one octave, or this is 0 / 0. Three octaves divide by 1.75.
    return sum / total;
}

float SmoothStep(float edge0, float edge1, float value)
{
    // The edges must differ, since their distance is the divisor.
    float t = (value - edge0) / (edge1 - edge0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Fade(t);
}

float Mix(float a, float b, float t)
{
    return a + t * (b - a);
}
