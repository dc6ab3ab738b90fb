// The geometry of steering: whether a body lies on a man's way, the two directions that pass a
// body just touching it and the one of them a man turns to, one man or eight at a time.
#include "battle/unit.h"

#include "battle/combat.h"
#include "kernel/fast_math.h"
#include "kernel/fast_math_wide.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// Inside a body a man counts as standing this much outside its rim.
constexpr float INSIDE_MARGIN = 0.1f;
constexpr u32 TANGENT_CANDIDATES = 4;
// How much more one tangent must lead toward the heading to be taken over the other.
constexpr float TANGENT_PREFERENCE = 0.25f;

float Clamp1(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

// Length2 of a vector whose sum of squares is known.
float LengthOfSum(float sum)
{
    return sum == 0 ? 0.0f : FastSqrt(sum);
}
} // namespace

bool LiesOnPath(const float a[2], const float b[2], const float c[2], float r)
{
    return SWay(a, b).Holds(c, r);
}

void TangentDirections(const float p[2], const float c[2], float r, float a[2], float b[2])
{
    float d[2] = {c[0] - p[0], c[1] - p[1]};
    if (Dot2(d, d) - r * r < 0)
    {
        float u[2] = {p[0] - c[0], p[1] - c[1]};
        if (u[0] == 0 && u[1] == 0)
        {
            const bool alongX = FloatAbs(p[0]) > FloatAbs(p[1]);
            u[0] = alongX ? 1.0f : 0.0f;
            u[1] = alongX ? 0.0f : 1.0f;
        }
        else
        {
            Normalise2(u);
        }
        d[0] = -(r + INSIDE_MARGIN) * u[0];
        d[1] = -(r + INSIDE_MARGIN) * u[1];
    }
    const float d2 = Dot2(d, d);
    const float s = FastSqrt(d2 - r * r);
    const float k = 1.0f / d2;
    const float c1 = Clamp1((s * d[1] - r * d[0]) * k);
    const float c2 = Clamp1((-r * d[0] - s * d[1]) * k);
    // The candidates at -acos(c1), -acos(c2), acos(c1) and acos(c2), their cosines and sines
    // taken from the arc-cosine's directions.
    const s32 i1 = FastACosIndex(c1);
    const s32 i2 = FastACosIndex(c2);
    const float angles[TANGENT_CANDIDATES] = {-FastACosAt(i1), -FastACosAt(i2), FastACosAt(i1),
                                              FastACosAt(i2)};
    const SACosDirections& first = gACosDirections[i1];
    const SACosDirections& second = gACosDirections[i2];
    const float cosines[TANGENT_CANDIDATES] = {first.negatedCosine, second.negatedCosine,
                                               first.cosine, second.cosine};
    const float sines[TANGENT_CANDIDATES] = {first.negatedSine, second.negatedSine, first.sine,
                                             second.sine};
    float t[TANGENT_CANDIDATES][2];
    float lengths[TANGENT_CANDIDATES];
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        t[i][0] = d[0] + r * cosines[i];
        t[i][1] = d[1] + r * sines[i];
        lengths[i] = Dot2(t[i], t[i]);
    }
    // The two true touching points lie equally far from p. When p and c share an axis the two
    // cosines are equal, so two candidates are the same point: such a pair is no pair of
    // directions and is passed over.
    u32 bestI = 0;
    u32 bestJ = 1;
    float best = 0;
    bool found = false;
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        for (u32 j = i + 1; j < TANGENT_CANDIDATES; ++j)
        {
            if (angles[i] == angles[j])
            {
                continue;
            }
            const float difference = (lengths[i] - lengths[j]) * (lengths[i] - lengths[j]);
            if (!found || difference < best)
            {
                best = difference;
                bestI = i;
                bestJ = j;
                found = true;
            }
        }
    }
    // Normalise2, with the squared lengths already taken (Length2's sum, the same bits).
    a[0] = t[bestJ][0];
    a[1] = t[bestJ][1];
    Normalise2ByLength(a, LengthOfSum(lengths[bestJ]));
    b[0] = t[bestI][0];
    b[1] = t[bestI][1];
    Normalise2ByLength(b, LengthOfSum(lengths[bestI]));
}

void SteeringTurn(const float p[2], const float c[2], float r, const float heading[2],
                  float chosen[2])
{
    float a[2];
    float b[2];
    TangentDirections(p, c, r, a, b);
    const float* turn = Dot2(heading, b) - Dot2(heading, a) > TANGENT_PREFERENCE ? b : a;
    chosen[0] = turn[0];
    chosen[1] = turn[1];
}

#if defined(__x86_64__)
namespace
{
static_assert(sizeof(SACosDirections) == 4 * sizeof(float) &&
                  offsetof(SACosDirections, sine) == sizeof(float) &&
                  offsetof(SACosDirections, negatedCosine) == 2 * sizeof(float) &&
                  offsetof(SACosDirections, negatedSine) == 3 * sizeof(float),
              "the arc-cosine's directions are read as four floats an entry");

using SLanes = CSteeringTurns::SLanes;

// Where the mask is set, b, else a.
__attribute__((target("avx2"), always_inline)) inline __m256 Choose(__m256 mask, __m256 b, __m256 a)
{
    return _mm256_blendv_ps(a, b, mask);
}

__attribute__((target("avx2"), always_inline)) inline __m256 Negated(__m256 x)
{
    return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f));
}

// Clamp1 lane by lane (NaN stays NaN).
__attribute__((target("avx2"), always_inline)) inline __m256 Clamp1Wide(__m256 value)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 low = _mm256_cmp_ps(value, minusOne, _CMP_LT_OQ);
    const __m256 high = _mm256_cmp_ps(value, one, _CMP_GT_OQ);
    return Choose(low, minusOne, Choose(high, one, value));
}

// FastACosIndex lane by lane: the truncation gives INT32_MIN out of range, as FastTruncate does.
__attribute__((target("avx2"), always_inline)) inline __m256i ACosIndexWide(__m256 x)
{
    const __m256i i = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_add_ps(x, _mm256_set1_ps(1.0f)), _mm256_set1_ps(2048.0f)));
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()),
                            _mm256_set1_epi32(ASIN_TABLE_SIZE - 1));
}

// Of the candidates' angles (-acos 1, -acos 2, acos 1, acos 2, the arc-cosines of the entries i1
// and i2), the lanes where candidates i and j (i < j) share theirs. The table's arc-cosines fall
// strictly from entry to entry to 0 at the last, the arc-cosine of 1 (the kernel's tests hold it
// to that): two are equal exactly where their entries are, and an angle equals the negation of
// one only where both are 0, at the last entry. The entries tell, without the angles read from
// the table.
struct SSameAngles
{
    __m256 of[TANGENT_CANDIDATES][TANGENT_CANDIDATES];
};

__attribute__((target("avx2"), always_inline)) inline SSameAngles SameAnglesWide(__m256i i1,
                                                                                 __m256i i2)
{
    const __m256i zeroEntry = _mm256_set1_epi32(ASIN_TABLE_SIZE - 1);
    const __m256 entries = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i1, i2));
    const __m256 zero1 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i1, zeroEntry));
    const __m256 zero2 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i2, zeroEntry));
    const __m256 bothZero = _mm256_and_ps(zero1, zero2);
    SSameAngles same = {};
    same.of[0][1] = entries;  // -a1, -a2
    same.of[0][2] = zero1;    // -a1, a1
    same.of[0][3] = bothZero; // -a1, a2
    same.of[1][2] = bothZero; // -a2, a1
    same.of[1][3] = zero2;    // -a2, a2
    same.of[2][3] = entries;  // a1, a2
    return same;
}

// A candidate of TangentDirections: d + r (cosine, sine) and its squared length.
struct SCandidateWide
{
    __m256 x;
    __m256 y;
    __m256 length;
};

// TangentDirections' d lane by lane: from c - p, or from inside the body the point on the
// larger circle toward p (along the axis of the larger coordinate of p from the very centre).
__attribute__((target("avx2"), always_inline)) inline void OffsetWide(const SLanes& in, __m256 r,
                                                                      __m256* dx, __m256* dy)
{
    const __m256 px = _mm256_load_ps(in.fromX);
    const __m256 py = _mm256_load_ps(in.fromY);
    const __m256 cx = _mm256_load_ps(in.atX);
    const __m256 cy = _mm256_load_ps(in.atY);
    *dx = _mm256_sub_ps(cx, px);
    *dy = _mm256_sub_ps(cy, py);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 outsideSum = _mm256_add_ps(_mm256_mul_ps(*dx, *dx), _mm256_mul_ps(*dy, *dy));
    const __m256 inside =
        _mm256_cmp_ps(_mm256_sub_ps(outsideSum, _mm256_mul_ps(r, r)), zero, _CMP_LT_OQ);
    if (_mm256_movemask_ps(inside) == 0)
    {
        return;
    }
    __m256 ux = _mm256_sub_ps(px, cx);
    __m256 uy = _mm256_sub_ps(py, cy);
    const __m256 atCentre =
        _mm256_and_ps(_mm256_cmp_ps(ux, zero, _CMP_EQ_OQ), _mm256_cmp_ps(uy, zero, _CMP_EQ_OQ));
    NormaliseWide(_mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(uy, uy)), &ux, &uy);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 alongX =
        _mm256_cmp_ps(_mm256_andnot_ps(sign, px), _mm256_andnot_ps(sign, py), _CMP_GT_OQ);
    const __m256 one = _mm256_set1_ps(1.0f);
    ux = Choose(atCentre, _mm256_and_ps(alongX, one), ux);
    uy = Choose(atCentre, _mm256_andnot_ps(alongX, one), uy);
    const __m256 out = Negated(_mm256_add_ps(r, _mm256_set1_ps(INSIDE_MARGIN)));
    *dx = Choose(inside, _mm256_mul_ps(out, ux), *dx);
    *dy = Choose(inside, _mm256_mul_ps(out, uy), *dy);
}

// SteeringTurn of every lane, with TangentDirections' arithmetic and choices lane by lane.
__attribute__((target("avx2"))) void SteeringTurnsWide(const SLanes& in, float chosenX[],
                                                       float chosenY[])
{
    const __m256 r = _mm256_load_ps(in.reach);
    __m256 dx;
    __m256 dy;
    OffsetWide(in, r, &dx, &dy);
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    const __m256 s = FastSqrtWide(_mm256_sub_ps(d2, _mm256_mul_ps(r, r)));
    const __m256 k = _mm256_div_ps(_mm256_set1_ps(1.0f), d2);
    const __m256 c1 =
        Clamp1Wide(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(s, dy), _mm256_mul_ps(r, dx)), k));
    const __m256 c2 = Clamp1Wide(
        _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(Negated(r), dx), _mm256_mul_ps(s, dy)), k));
    const __m256i i1 = ACosIndexWide(c1);
    const __m256i i2 = ACosIndexWide(c2);
    const SSameAngles same = SameAnglesWide(i1, i2);
    const float* directions = reinterpret_cast<const float*>(gACosDirections);
    const __m256i at1 = _mm256_slli_epi32(i1, 2);
    const __m256i at2 = _mm256_slli_epi32(i2, 2);
    // The cosine, sine, negated cosine and negated sine of each entry, in that order.
    const __m256 cosines[TANGENT_CANDIDATES] = {
        _mm256_i32gather_ps(directions + 2, at1, 4), _mm256_i32gather_ps(directions + 2, at2, 4),
        _mm256_i32gather_ps(directions, at1, 4), _mm256_i32gather_ps(directions, at2, 4)};
    const __m256 sines[TANGENT_CANDIDATES] = {
        _mm256_i32gather_ps(directions + 3, at1, 4), _mm256_i32gather_ps(directions + 3, at2, 4),
        _mm256_i32gather_ps(directions + 1, at1, 4), _mm256_i32gather_ps(directions + 1, at2, 4)};
    SCandidateWide t[TANGENT_CANDIDATES];
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        t[i].x = _mm256_add_ps(dx, _mm256_mul_ps(r, cosines[i]));
        t[i].y = _mm256_add_ps(dy, _mm256_mul_ps(r, sines[i]));
        t[i].length = _mm256_add_ps(_mm256_mul_ps(t[i].x, t[i].x), _mm256_mul_ps(t[i].y, t[i].y));
    }
    // The pair of candidates of the least difference of lengths, the first of those alike, pairs
    // of equal angles passed over; without any, the first two.
    SCandidateWide first = t[0];
    SCandidateWide second = t[1];
    __m256 best = _mm256_setzero_ps();
    __m256 found = _mm256_setzero_ps();
    const __m256 allLanes = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        for (u32 j = i + 1; j < TANGENT_CANDIDATES; ++j)
        {
            const __m256 pair = _mm256_andnot_ps(same.of[i][j], allLanes);
            const __m256 apart = _mm256_sub_ps(t[i].length, t[j].length);
            const __m256 difference = _mm256_mul_ps(apart, apart);
            const __m256 taken =
                _mm256_and_ps(pair, _mm256_or_ps(_mm256_cmp_ps(difference, best, _CMP_LT_OQ),
                                                 _mm256_andnot_ps(found, allLanes)));
            best = Choose(taken, difference, best);
            first.x = Choose(taken, t[i].x, first.x);
            first.y = Choose(taken, t[i].y, first.y);
            first.length = Choose(taken, t[i].length, first.length);
            second.x = Choose(taken, t[j].x, second.x);
            second.y = Choose(taken, t[j].y, second.y);
            second.length = Choose(taken, t[j].length, second.length);
            found = _mm256_or_ps(found, pair);
        }
    }
    // a is the second of the pair, b the first.
    NormaliseWide(second.length, &second.x, &second.y);
    NormaliseWide(first.length, &first.x, &first.y);
    const __m256 hx = _mm256_load_ps(in.headingX);
    const __m256 hy = _mm256_load_ps(in.headingY);
    const __m256 toB = _mm256_add_ps(_mm256_mul_ps(hx, first.x), _mm256_mul_ps(hy, first.y));
    const __m256 toA = _mm256_add_ps(_mm256_mul_ps(hx, second.x), _mm256_mul_ps(hy, second.y));
    const __m256 takeB =
        _mm256_cmp_ps(_mm256_sub_ps(toB, toA), _mm256_set1_ps(TANGENT_PREFERENCE), _CMP_GT_OQ);
    _mm256_storeu_ps(chosenX, Choose(takeB, first.x, second.x));
    _mm256_storeu_ps(chosenY, Choose(takeB, first.y, second.y));
}
// The x and y lanes of eight pairs (x then y), read four pairs at a time: the lanes come in the
// order 0, 1, 4, 5, 2, 3, 6, 7, which Interleave puts back.
__attribute__((target("avx2"), always_inline)) inline void Deinterleave(const float* pairs,
                                                                        __m256* x, __m256* y)
{
    const __m256 low = _mm256_load_ps(pairs);
    const __m256 high = _mm256_load_ps(pairs + STEERING_TURN_LANES);
    *x = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    *y = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

__attribute__((target("avx2"), always_inline)) inline void Interleave(__m256 x, __m256 y,
                                                                      float* pairs)
{
    _mm256_store_ps(pairs, _mm256_unpacklo_ps(x, y));
    _mm256_store_ps(pairs + STEERING_TURN_LANES, _mm256_unpackhi_ps(x, y));
}
} // namespace

// PlanMove's arithmetic lane by lane: the offset to the destination and its table length, its
// unit vector cut to the step, the look-ahead no further than the destination, and the step's
// unit vector.
__attribute__((target("avx2"))) void StraightStepsWide(SStraightSteps* steps)
{
    __m256 x;
    __m256 y;
    __m256 toX;
    __m256 toY;
    __m256 step;
    __m256 radius;
    Deinterleave(steps->position, &x, &y);
    Deinterleave(steps->destination, &toX, &toY);
    Deinterleave(steps->stepAndRadius, &step, &radius);
    __m256 ux = _mm256_sub_ps(toX, x);
    __m256 uy = _mm256_sub_ps(toY, y);
    const __m256 length = FastSqrtWide(_mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(uy, uy)));
    NormaliseByLengthWide(length, &ux, &uy);
    const __m256 travel = Choose(_mm256_cmp_ps(step, length, _CMP_GE_OQ), length, step);
    const __m256 vx = _mm256_mul_ps(ux, travel);
    const __m256 vy = _mm256_mul_ps(uy, travel);
    Interleave(vx, vy, steps->velocity);
    const __m256 least = _mm256_set1_ps(MIN_LOOK_AHEAD);
    const __m256 across = _mm256_mul_ps(_mm256_set1_ps(2.0f), radius);
    const __m256 reach = Choose(_mm256_cmp_ps(least, across, _CMP_GT_OQ), least, across);
    const __m256 ahead = Choose(_mm256_cmp_ps(length, reach, _CMP_GT_OQ), reach, length);
    __m256 hx = vx;
    __m256 hy = vy;
    NormaliseWide(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), &hx, &hy);
    Interleave(hx, hy, steps->heading);
    Interleave(_mm256_add_ps(x, _mm256_mul_ps(hx, ahead)),
               _mm256_add_ps(y, _mm256_mul_ps(hy, ahead)), steps->lookAhead);
}
#endif

void CSteeringTurns::Finish()
{
    if (mCount == 0)
    {
        return;
    }
    float chosenX[STEERING_TURN_LANES];
    float chosenY[STEERING_TURN_LANES];
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        SteeringTurnsWide(mLanes, chosenX, chosenY);
    }
    else
#endif
    {
        for (u32 i = 0; i < mCount; ++i)
        {
            const float p[2] = {mLanes.fromX[i], mLanes.fromY[i]};
            const float c[2] = {mLanes.atX[i], mLanes.atY[i]};
            const float heading[2] = {mLanes.headingX[i], mLanes.headingY[i]};
            float chosen[2];
            SteeringTurn(p, c, mLanes.reach[i], heading, chosen);
            chosenX[i] = chosen[0];
            chosenY[i] = chosen[1];
        }
    }
    for (u32 i = 0; i < mCount; ++i)
    {
        mMen[i]->mAvoid[0] += chosenX[i];
        mMen[i]->mAvoid[1] += chosenY[i];
    }
    mCount = 0;
}
