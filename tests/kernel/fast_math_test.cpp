// Fast math: the tables against the exact values, the index rules and wraps, the golden values
// both machines of a two-player battle must agree on, and the vector helpers.
#include "kernel/fast_math.h"
#include "kernel/fast_math_wide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double PI = 3.141592653589793;

u32 Bits(float value)
{
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Distance in units of the last place between two floats; values that are zero up to the
// error of the double reference count as equal.
u32 UlpDistance(float a, float b)
{
    if (a == b || (FloatAbs(a) < 1e-15f && FloatAbs(b) < 1e-15f))
    {
        return 0;
    }
    if ((a < 0) != (b < 0))
    {
        return Bits(FloatAbs(a)) + Bits(FloatAbs(b));
    }
    u32 x = Bits(a), y = Bits(b);
    return x > y ? x - y : y - x;
}

// FNV-1a over the bits of every table: one number for the exact contents.
u64 TableHash()
{
    u64 hash = 14695981039346656037ull;
    auto add = [&hash](u32 word)
    {
        for (int i = 0; i < 4; ++i)
        {
            hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    };
    for (float value : gSineTable)
    {
        add(Bits(value));
    }
    for (float value : gASinTable)
    {
        add(Bits(value));
    }
    for (float value : gATanTable)
    {
        add(Bits(value));
    }
    for (u32 value : gSqrtTable)
    {
        add(value);
    }
    return hash;
}

TEST(FastMathTables, WithinOneUnitOfTheExactValues)
{
    for (s32 i = 0; i < SINE_TABLE_SIZE; ++i)
    {
        ASSERT_LE(UlpDistance(gSineTable[i], static_cast<float>(std::sin(2 * PI * i / 8192))), 1u)
            << i;
    }
    for (s32 i = 0; i < ASIN_TABLE_SIZE; ++i)
    {
        ASSERT_LE(UlpDistance(gASinTable[i], static_cast<float>(std::asin((i - 2048) / 2048.0))),
                  1u)
            << i;
    }
    for (s32 i = 0; i < ATAN_TABLE_SIZE; ++i)
    {
        ASSERT_LE(UlpDistance(gATanTable[i], static_cast<float>(std::atan(i * 0.024413355))), 1u)
            << i;
    }
    // atan(4096 x 0.024413355) = atan(99.99710) = 1.5607964 (not 1.5607948).
    EXPECT_EQ(gATanTable[4096], 1.5607964f);
}

TEST(FastMathTables, SquareRootTableIsTheTruncatedRoot)
{
    for (u32 i = 0; i < static_cast<u32>(SQRT_TABLE_SIZE); ++i)
    {
        long double m = (1.0L + (i % 8192) / 8192.0L) * (i < 8192 ? 1 : 2);
        long double fraction = (std::sqrt(m) - 1.0L) * 8388608.0L;
        ASSERT_LE(gSqrtTable[i], fraction) << i;
        ASSERT_GT(gSqrtTable[i] + 1.0L, fraction) << i;
    }
}

TEST(FastMathTables, ContentsAreTheSameOnEveryMachine)
{
    // Both players of a two-player battle must hold these exact bits.
    EXPECT_EQ(TableHash(), 625168740560155932ull);
}

TEST(FastMath, SineAndCosineIndexRules)
{
    EXPECT_EQ(FastSin(0), 0.0f);
    EXPECT_EQ(FastSin(static_cast<float>(PI / 2)), 1.0f);
    EXPECT_EQ(FastCos(0), 1.0f);
    EXPECT_EQ(FastCos(static_cast<float>(PI)), -1.0f);
    EXPECT_EQ(FastSin(static_cast<float>(2 * PI)), gSineTable[0]) << "a full turn wraps to 0";
    EXPECT_EQ(FastSin(static_cast<float>(-PI / 2)), -1.0f);
    EXPECT_EQ(FastSin(static_cast<float>(-PI / 2)), gSineTable[6144]);
    float oneAndAHalfSteps = static_cast<float>(1.5 * 2 * PI / 8192);
    EXPECT_EQ(FastSin(oneAndAHalfSteps), gSineTable[2]) << "an odd half step reads the next";
    EXPECT_EQ(FastCos(oneAndAHalfSteps), gSineTable[2048 + 2]);
    EXPECT_EQ(FastSin(static_cast<float>(-3 * PI)), gSineTable[4096]);
    EXPECT_EQ(FastCos(static_cast<float>(-PI / 2)), gSineTable[6144 + 2048]);
    EXPECT_EQ(FastSin(1e30f), gSineTable[0]) << "out of range is defined";
    EXPECT_EQ(FastSin(NAN), gSineTable[0]);
}

TEST(FastMath, GoldenValues)
{
    struct TCase
    {
        const char* name;
        float value;
        float expected;
    } cases[] = {
        {"acos(1)", FastACos(1), FAST_HALF_PI - gASinTable[4096]},
        {"acos(-1)", FastACos(-1), FAST_PI},
        {"acos(2) clamps", FastACos(2), FastACos(1)},
        {"acos(0.5)", FastACos(0.5f), 1.0471976f},
        {"atan2(0, -1)", FastATan2(0, -1), FAST_PI},
        {"atan2(1, 0)", FastATan2(1, 0), FAST_HALF_PI},
        {"atan2(-1, 0)", FastATan2(-1, 0), -FAST_HALF_PI},
        {"atan2(0, 0)", FastATan2(0, 0), 0.0f},
        // atan(40 x 0.024413355) = atan(0.97653420) = 0.77352655 rounded to float.
        {"atan2(1, 1)", FastATan2(1, 1), 0.77352655f},
        {"atan2(-1, -1)", FastATan2(-1, -1), -2.3680663f},
        {"atan2 beyond the table", FastATan2(1000, 1), FAST_HALF_PI},
        {"sqrt(4)", FastSqrt(4), 2.0f},
        {"sqrt(-9)", FastSqrt(-9), 3.0f},
        {"sqrt(10)", FastSqrt(10), 3.1622775f},
        {"sqrt(0)", FastSqrt(-0.0f), 0.0f},
        {"sqrt(0.25)", FastSqrt(0.25f), 0.5f},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
    EXPECT_NEAR(FastACos(1), 0.0f, 2e-7f);
    EXPECT_EQ(FastATan2(1, 1), gATanTable[40]);
}

// The root reads the table half of the mantissa's exponent parity: an odd exponent's root
// taken from the even half would be off by a factor of the root of two.
TEST(FastMath, SquareRootOfEveryExponent)
{
    const u32 mantissas[] = {0, 1, 0x3ff, 0x400, 0x2aaaaa, 0x555555, 0x7ffc00, 0x7fffff};
    for (u32 exponent = 1; exponent < 255; ++exponent)
    {
        for (const u32 mantissa : mantissas)
        {
            const u32 bits = exponent << 23 | mantissa;
            float x;
            memcpy(&x, &bits, sizeof(x));
            const double root = FastSqrt(x);
            EXPECT_NEAR(root * root / double(x), 1.0, 1.0 / 2048) << std::hex << bits;
            EXPECT_EQ(FastSqrt(-x), FastSqrt(x)) << std::hex << bits;
            if (exponent + 2 < 255)
            {
                EXPECT_EQ(FastSqrt(4 * x), 2 * FastSqrt(x)) << std::hex << bits;
            }
        }
    }
}

#if defined(__x86_64__)
// The table roots of eight values and their vectors (value, 1) normalised by them, of the lanes
// whose bits the mask holds, eight lanes at a time; lanes outside it are left as they were.
__attribute__((target("avx2"))) void WideRootsOf(const float values[8], u32 mask, float roots[8],
                                                 float unitX[8], float unitY[8])
{
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i lanes =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(s32(mask)), laneBits), laneBits);
    const __m256 x = _mm256_loadu_ps(values);
    const __m256 keep = _mm256_castsi256_ps(lanes);
    const __m256 root = mask == 0xff ? FastSqrtWide(x) : FastSqrtWideOf(x, lanes);
    _mm256_storeu_ps(roots, _mm256_blendv_ps(_mm256_loadu_ps(roots), root, keep));
    __m256 vx = x;
    __m256 vy = _mm256_set1_ps(1.0f);
    if (mask == 0xff)
    {
        NormaliseWide(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), &vx, &vy);
    }
    else
    {
        NormaliseWideOf(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), lanes, &vx,
                        &vy);
    }
    _mm256_storeu_ps(unitX, _mm256_blendv_ps(_mm256_loadu_ps(unitX), vx, keep));
    _mm256_storeu_ps(unitY, _mm256_blendv_ps(_mm256_loadu_ps(unitY), vy, keep));
}

// The eight-lane table root gives, in every lane it is asked for, the bits of the scalar root,
// and so does the normalising by it; with all lanes or some of them, zeros and negatives too.
TEST(FastMath, WideRootsGiveTheScalarBitsInTheLanesAskedFor)
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") == 0)
    {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    std::vector<float> values = {0.0f, -0.0f, 1e-30f, -2.5f};
    const u32 mantissas[] = {0, 1, 0x3ff, 0x400, 0x2aaaaa, 0x555555, 0x7ffc00, 0x7fffff};
    for (u32 exponent = 1; exponent < 255; exponent += 3)
    {
        for (const u32 mantissa : mantissas)
        {
            const u32 bits = exponent << 23 | mantissa;
            float x;
            memcpy(&x, &bits, sizeof(x));
            values.push_back(x);
        }
    }
    values.resize((values.size() + 7) / 8 * 8, 0.5f);
    constexpr float UNSET = 12345.0f;
    for (const u32 mask : {0xffu, 0x01u, 0x80u, 0x5au, 0xa5u, 0x00u})
    {
        for (size_t i = 0; i < values.size(); i += 8)
        {
            float roots[8];
            float unitX[8];
            float unitY[8];
            std::fill(roots, roots + 8, UNSET);
            std::fill(unitX, unitX + 8, UNSET);
            std::fill(unitY, unitY + 8, UNSET);
            WideRootsOf(values.data() + i, mask, roots, unitX, unitY);
            for (u32 lane = 0; lane < 8; ++lane)
            {
                const float value = values[i + lane];
                float unit[2] = {value, 1.0f};
                Normalise2(unit);
                const bool asked = (mask >> lane & 1) != 0;
                EXPECT_EQ(Bits(roots[lane]), Bits(asked ? FastSqrt(value) : UNSET))
                    << std::hex << Bits(value) << " mask " << mask;
                EXPECT_EQ(Bits(unitX[lane]), Bits(asked ? unit[0] : UNSET))
                    << std::hex << Bits(value) << " mask " << mask;
                EXPECT_EQ(Bits(unitY[lane]), Bits(asked ? unit[1] : UNSET))
                    << std::hex << Bits(value) << " mask " << mask;
            }
        }
    }
}
#endif

// The steering reads the cosines and sines of arc-cosines from the directions table: every
// argument must give the bits the four lookups give, zeros' signs included.
TEST(FastMath, ArcCosineDirectionsGiveTheLookupsBits)
{
    const auto sameBits = [](float a, float b) { return memcmp(&a, &b, sizeof(a)) == 0; };
    std::vector<float> arguments = {NAN, -INFINITY, INFINITY, -1.5f, 1.5f, -0.0f, 0.0f};
    for (s32 step = -8400; step <= 8400; ++step)
    {
        arguments.push_back(float(step) / 8192.0f);
        arguments.push_back(std::nextafter(float(step) / 4096.0f, 0.0f));
    }
    for (const float x : arguments)
    {
        const float angle = FastACos(x);
        const SACosDirections& at = gACosDirections[FastACosIndex(x)];
        EXPECT_TRUE(sameBits(at.cosine, FastCos(angle))) << x;
        EXPECT_TRUE(sameBits(at.sine, FastSin(angle))) << x;
        EXPECT_TRUE(sameBits(at.negatedCosine, FastCos(-angle))) << x;
        EXPECT_TRUE(sameBits(at.negatedSine, FastSin(-angle))) << x;
    }
}

// The eight-lane steering tells equal angles of two arc-cosines by their entries: the angles
// must fall strictly from entry to entry down to 0 at the last, so that two entries give one
// angle only where they are one entry, and an angle is its own negation only at the last.
TEST(FastMath, ArcCosinesOfTheEntriesFallStrictlyToZeroAtTheLast)
{
    for (s32 i = 0; i + 1 < ASIN_TABLE_SIZE; ++i)
    {
        EXPECT_GT(FastACosAt(i), FastACosAt(i + 1)) << i;
    }
    EXPECT_EQ(FastACosAt(ASIN_TABLE_SIZE - 1), 0.0f);
}

TEST(FastMath, VectorHelpers)
{
    float flat[2] = {3, 4};
    EXPECT_EQ(Length2(flat), FastSqrt(25));
    Normalise2(flat);
    EXPECT_NEAR(flat[0], 0.6f, 1e-3f);
    EXPECT_NEAR(flat[1], 0.8f, 1e-3f);
    float zero[2] = {0, 0};
    Normalise2(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    const float space[3] = {1, 2, 2};
    EXPECT_EQ(Length3(space), 3.0f);

    float v[3] = {2, 0, 0};
    const float axis[3] = {0, 0, 5};
    RotateAboutAxis(v, axis, static_cast<float>(PI / 2));
    EXPECT_NEAR(v[0], 0.0f, 1e-3f);
    EXPECT_NEAR(v[1], 1.0f, 1e-6f);
    EXPECT_NEAR(v[2], 0.0f, 1e-6f);
    EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
    double first = ReadTimeStampCounter();
    EXPECT_GE(ReadTimeStampCounter(), first);
}
} // namespace
