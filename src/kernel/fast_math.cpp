// Building the fast-math tables, and the vector helpers. The tables are filled before any
// other static initialiser runs, from series evaluated in IEEE double arithmetic and exact
// integer square roots, so every machine builds the same bits.
#include "kernel/fast_math.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

float gSineTable[SINE_TABLE_SIZE];
float gASinTable[ASIN_TABLE_SIZE];
float gATanTable[ATAN_TABLE_SIZE];
u32 gSqrtTable[SQRT_TABLE_SIZE];
SACosDirections gACosDirections[ASIN_TABLE_SIZE];

namespace
{
constexpr double PI = 3.141592653589793;
constexpr double SINE_STEP = PI / (SINE_PRECISION / 2);
constexpr s32 QUARTER = SINE_PRECISION / 4;
constexpr s32 ASIN_MIDDLE = 2048;
constexpr double ATAN_STEP = 0.024413355;
constexpr s32 SERIES_TERMS = 30;
constexpr u32 SQRT_HALF = SQRT_TABLE_SIZE / 2;

// sin and cos by their series, for |x| up to pi/4.
double SeriesSin(double x)
{
    double term = x;
    double sum = x;
    for (s32 k = 1; k < SERIES_TERMS; ++k)
    {
        term = -term * x * x / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

double SeriesCos(double x)
{
    double term = 1.0;
    double sum = 1.0;
    for (s32 k = 1; k < SERIES_TERMS; ++k)
    {
        term = -term * x * x / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

// sin(2 pi i / 8192) from the quadrant and the step within it, mirrored into the first octant.
double TableSine(s32 i)
{
    s32 step = i % SINE_PRECISION;
    s32 quadrant = step / QUARTER;
    s32 r = step % QUARTER;
    bool low = r <= QUARTER / 2;
    double sine = low ? SeriesSin(r * SINE_STEP) : SeriesCos((QUARTER - r) * SINE_STEP);
    double cosine = low ? SeriesCos(r * SINE_STEP) : SeriesSin((QUARTER - r) * SINE_STEP);
    const double values[4] = {sine, cosine, -sine, -cosine};
    return values[quadrant] + 0.0; // the zeros at half turns are +0
}

// atan for x >= 0: large arguments through pi/2 - atan(1/x), then two halvings of the angle
// (tan(a/2) = x / (1 + sqrt(1 + x^2))) before the series.
double ArcTangent(double x)
{
    if (x > 1.0)
    {
        return PI / 2 - ArcTangent(1.0 / x);
    }
    for (s32 halving = 0; halving < 2; ++halving)
    {
        x = x / (1.0 + std::sqrt(1.0 + x * x));
    }
    double power = x;
    double sum = x;
    for (s32 k = 1; k < SERIES_TERMS; ++k)
    {
        power = -power * x * x;
        sum += power / (2.0 * k + 1.0);
    }
    return 4.0 * sum;
}

double ArcSine(double v)
{
    if (v >= 1.0 || v <= -1.0)
    {
        return v > 0 ? PI / 2 : -PI / 2;
    }
    double a = ArcTangent(std::fabs(v) / std::sqrt(1.0 - v * v));
    return v < 0 ? -a : a;
}

u64 IntegerSqrt(u64 n)
{
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
    {
        --r;
    }
    while ((r + 1) * (r + 1) <= n)
    {
        ++r;
    }
    return r;
}

// The fraction bits of sqrt(m) for m = (1 + j / 8192), doubled for the upper half: the integer
// root of m x 2^46, less the leading bit.
u32 SqrtFraction(u32 i)
{
    u64 mantissa = SQRT_HALF + (i % SQRT_HALF);
    u64 scaled = mantissa << (i < SQRT_HALF ? 33 : 34);
    return static_cast<u32>(IntegerSqrt(scaled) - (1u << 23));
}

__attribute__((constructor(101))) void BuildFastMathTables()
{
    for (s32 i = 0; i < SINE_TABLE_SIZE; ++i)
    {
        gSineTable[i] = static_cast<float>(TableSine(i));
    }
    for (s32 i = 0; i < ASIN_TABLE_SIZE; ++i)
    {
        gASinTable[i] =
            static_cast<float>(ArcSine(static_cast<double>(i - ASIN_MIDDLE) / ASIN_MIDDLE));
    }
    for (s32 i = 0; i < ATAN_TABLE_SIZE; ++i)
    {
        gATanTable[i] = static_cast<float>(ArcTangent(i * ATAN_STEP));
    }
    for (u32 i = 0; i < SQRT_TABLE_SIZE; ++i)
    {
        gSqrtTable[i] = SqrtFraction(i);
    }
    // Read from the tables above through the functions the model calls.
    for (s32 i = 0; i < ASIN_TABLE_SIZE; ++i)
    {
        const float angle = FastACosAt(i);
        gACosDirections[i] = {FastCos(angle), FastSin(angle), FastCos(-angle), FastSin(-angle)};
    }
}
} // namespace

float Length3(const float v[3])
{
    float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return sum == 0 ? 0.0f : FastSqrt(sum);
}

namespace
{
// Scales the components to length 1 unless the length is 0.
void ScaleToUnit(float* v, int count, float length)
{
    if (length != 0)
    {
        float scale = 1.0f / length;
        for (int i = 0; i < count; ++i)
        {
            v[i] *= scale;
        }
    }
}

void Normalise3(float v[3])
{
    ScaleToUnit(v, 3, Length3(v));
}
} // namespace

void RotateAboutAxis(float v[3], const float axis[3], float angle)
{
    Normalise3(v);
    float a[3] = {axis[0], axis[1], axis[2]};
    Normalise3(a);
    const float x = a[0], y = a[1], z = a[2];
    const float s = FastSin(-angle);
    const float c = FastCos(-angle);
    const float t = 1 - c;
    const float in[3] = {v[0], v[1], v[2]};
    v[0] = (x * x + (1 - x * x) * c) * in[0] + (t * x * y + z * s) * in[1] +
           (t * x * z - y * s) * in[2];
    v[1] = (t * x * y - z * s) * in[0] + (y * y + (1 - y * y) * c) * in[1] +
           (t * y * z + x * s) * in[2];
    v[2] = (t * x * z + y * s) * in[0] + (t * y * z - x * s) * in[1] +
           (z * z + (1 - z * z) * c) * in[2];
}

double ReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    u64 counter = __rdtsc();
#else
    u64 counter = static_cast<u64>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
    return static_cast<double>(static_cast<u32>(counter >> 32)) * 4294967296.0 +
           static_cast<double>(static_cast<u32>(counter));
}
