// Table-driven trigonometry and square root. The battle model turns angles into directions and
// measures lengths in every per-man loop with these, and both machines of a two-player battle
// run the same arithmetic, so the tables are built by fixed rules from exact integer and IEEE
// double operations alone (no C library trigonometry, whose last bits differ between systems)
// and every index rule below is kept exactly: truncation and a half-step bit, never the
// floating-point rounding mode.
//
// Angles are radians. Sine and cosine read one table of SINE_PRECISION steps a turn (plus a
// quarter turn and one entry, so the cosine reads it a quarter ahead); the angle is first
// scaled to half steps and the odd half step rounds up to the next entry.
#pragma once

#include "kernel/report.h"
#include "kernel/types.h"

#include <cstdint>
#include <cstring>

constexpr s32 SINE_PRECISION = 8192;
constexpr s32 SINE_TABLE_SIZE = SINE_PRECISION + SINE_PRECISION / 4 + 1;
constexpr s32 ASIN_TABLE_SIZE = 4097;
constexpr s32 ATAN_TABLE_SIZE = 4097;
constexpr s32 SQRT_TABLE_SIZE = 16384;
// Radians to half steps: 16384 / (2 pi).
constexpr float FAST_ANGLE_SCALE = 2607.5945f;
// The argument step of the arc-tangent table.
constexpr float FAST_ATAN_STEP = 0.024413355f;
constexpr float FAST_PI = 3.14159265f;
constexpr float FAST_HALF_PI = 1.57079633f;

extern float gSineTable[SINE_TABLE_SIZE]; // sin(2 pi i / 8192)
extern float gASinTable[ASIN_TABLE_SIZE]; // asin((i - 2048) / 2048)
extern float gATanTable[ATAN_TABLE_SIZE]; // atan(i x FAST_ATAN_STEP)
extern u32 gSqrtTable[SQRT_TABLE_SIZE];   // the fraction bits of the root of each mantissa

// Truncates toward zero; a value out of range (or NaN) gives INT32_MIN, as the processor's
// truncating conversion does, so no input is undefined.
inline s32 FastTruncate(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
    {
        return INT32_MIN;
    }
    return static_cast<s32>(value);
}

inline float FastSin(float angle)
{
    s32 t = FastTruncate(angle * FAST_ANGLE_SCALE);
    s32 odd = t & 1;
    s32 i = (t / 2) % SINE_PRECISION;
    if (i < 0)
    {
        i += SINE_PRECISION;
    }
    // clang-format off
    VASSERT(i>=0 && i<SINE_PRECISION);
    // clang-format on
    if (odd && i < SINE_PRECISION - 1)
    {
        ++i;
    }
    return gSineTable[i];
}

inline float FastCos(float angle)
{
    s32 t = FastTruncate(angle * FAST_ANGLE_SCALE);
    s32 odd = t & 1;
    s32 i = (t / 2) % SINE_PRECISION;
    i += i < 0 ? SINE_PRECISION + SINE_PRECISION / 4 : SINE_PRECISION / 4;
    // clang-format off
    VASSERT(i>=0 && i < (SINE_PRECISION + SINE_PRECISION / 4) + 1);
    // clang-format on
    if (odd && i < SINE_PRECISION + SINE_PRECISION / 4 - 1)
    {
        ++i;
    }
    return gSineTable[i];
}

// The entry of the arc-sine table that FastACos reads for x; values outside [-1, 1] (and NaN)
// take the nearest end.
inline s32 FastACosIndex(float x)
{
    s32 i = FastTruncate((x + 1.0f) * 2048.0f);
    if (i < 0)
    {
        i = 0;
    }
    if (i > ASIN_TABLE_SIZE - 1)
    {
        i = ASIN_TABLE_SIZE - 1;
    }
    return i;
}

// The angle FastACos gives for an entry of the arc-sine table.
inline float FastACosAt(s32 i)
{
    return FAST_HALF_PI - gASinTable[i];
}

// For x in [-1, 1]; values outside are clamped.
inline float FastACos(float x)
{
    return FastACosAt(FastACosIndex(x));
}

// For each entry of the arc-sine table, FastCos and FastSin of the angle FastACosAt gives and of
// its negation: the same bits those four lookups give, for the steering's tangents, which take
// them for two arc-cosines of every blocked man.
struct SACosDirections
{
    float cosine;
    float sine;
    float negatedCosine;
    float negatedSine;
};
extern SACosDirections gACosDirections[ASIN_TABLE_SIZE];

// The angle of (x, y), in [-pi, pi].
inline float FastATan2(float y, float x)
{
    if (x == 0)
    {
        return y == 0 ? 0.0f : (y > 0 ? FAST_HALF_PI : -FAST_HALF_PI);
    }
    s64 r = FastTruncate((y / x) / FAST_ATAN_STEP);
    s64 i = r < 0 ? -r : r;
    float a = i <= ATAN_TABLE_SIZE - 1 ? gATanTable[i] : FAST_HALF_PI;
    if (x < 0)
    {
        a = FAST_PI - a;
    }
    return y < 0 ? -a : a;
}

// The root of |x| to 13 bits of mantissa.
inline float FastSqrt(float x)
{
    if (x == 0)
    {
        return 0.0f;
    }
    u32 bits;
    memcpy(&bits, &x, sizeof(bits));
    bits &= 0x7FFFFFFFu;
    // The table entry of the mantissa's top 13 bits, in the upper half for an odd exponent
    // (an even biased one); the root's biased exponent, half the exponent rounded down and
    // biased again, is half of the biased exponent plus 127, rounded down.
    const u32 index = ((bits >> 10) & (SQRT_TABLE_SIZE - 1)) ^ (SQRT_TABLE_SIZE / 2);
    const u32 result = (((bits >> 23) + 127) >> 1 << 23) + gSqrtTable[index];
    float root;
    memcpy(&root, &result, sizeof(root));
    return root;
}

inline float FloatAbs(float x)
{
    return x < 0 ? -x : x;
}

// Inline: the battle model takes these for every man in every tick.
inline float Dot2(const float a[2], const float b[2])
{
    return a[0] * b[0] + a[1] * b[1];
}
inline float Length2(const float v[2])
{
    const float sum = v[0] * v[0] + v[1] * v[1];
    return sum == 0 ? 0.0f : FastSqrt(sum);
}
float Length3(const float v[3]);
// Normalise2 of a vector whose Length2 is already known.
inline void Normalise2ByLength(float v[2], float length)
{
    if (length != 0)
    {
        const float scale = 1.0f / length;
        v[0] *= scale;
        v[1] *= scale;
    }
}
// Scales v to length 1; a zero vector is left as it is.
inline void Normalise2(float v[2])
{
    Normalise2ByLength(v, Length2(v));
}
// Rotates v in place by the angle about the axis (counter-clockwise when the axis points at
// the viewer); the result has length 1 whatever the length of v.
void RotateAboutAxis(float v[3], const float axis[3], float angle);

// The processor's time-stamp counter, for profiling differences.
double ReadTimeStampCounter();
