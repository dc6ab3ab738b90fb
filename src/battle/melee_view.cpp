#include "battle/melee_view.h"

#include "battle/unit.h"
#include "kernel/fast_math.h"
#include "kernel/fast_math_wide.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

CMeleeView gMeleeView;
bool gMeleeWideLanes = true;

namespace
{
constexpr u16 NO_CANDIDATE = 0xffff;
constexpr float FAR_AWAY = MELEE_FAR_AWAY;
// The scalar path test's room: a body further from the way's start than this cannot lie on it.
constexpr float PATH_REACH_ROOM = SWay::PATH_REACH_ROOM;
constexpr float BLOCKER_WEIGHT = 0.3f; // how much each man in the way makes an enemy seem further
// The rings of the men in the way cover the squared distances up to this many times the nearest
// enemy man's: about as far as the enemy men who can still be chosen stand.
constexpr float RING_SPAN = 2.0f;
// Up to this many men left to score after the first two, the bodies are not sorted.
constexpr u32 FEW_CONTENDERS = 16;
// The list of contenders' entries, with room for the whole group KeepContendersWide writes
// past the last candidate.
constexpr u32 CONTENDER_ROOM = MAX_MELEE_CANDIDATES + MELEE_PADDING;

u32 IndexInSquad(const CUnit& man)
{
    return u32(&man - man.mSquad->mUnits);
}

#if defined(__SSE2__)
// The number of lanes set in a mask of four; the processor's count instruction is not assumed.
u32 LanesSet(u32 mask)
{
    constexpr u8 SET[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return SET[mask & 0xf];
}
#endif

// The ring of a squared distance, the last for any beyond the rings.
u32 RingOf(float distance, float scale)
{
    const float ring = distance * scale;
    return ring < float(WAY_RINGS - 1) ? u32(ring) : WAY_RINGS - 1;
}

// Fills the lanes past count of each array with the value, up to a whole group.
void PadLanes(float* values, u32 count, float value)
{
    for (u32 i = count; i < count + MELEE_PADDING; ++i)
    {
        values[i] = value;
    }
}

// The count of the kept bodies, and their places padded at infinity.
void EndKeptBodies(u32 keptCount, SWayBodies* kept)
{
    kept->count = keptCount;
    PadLanes(kept->x, keptCount, FAR_AWAY);
    PadLanes(kept->y, keptCount, FAR_AWAY);
}

// The counts of the rings become where each ring starts, and where each ends; how many bodies
// the rings hold. Four rings at a time where the processor has SSE2: the sums of whole numbers
// are the same in any order.
u32 StartRings(u32* start, u8* ringEnd)
{
#if defined(__SSE2__)
    static_assert(WAY_RINGS % 16 == 0, "the rings' ends are packed sixteen at a time");
    static_assert(MAX_UNITS_IN_SQUAD <= 0xff, "a ring's end fits its byte");
    __m128i before = _mm_setzero_si128(); // the bodies of the rings before, in every lane
    __m128i ends[WAY_RINGS / 4];
    for (u32 r = 0; r < WAY_RINGS; r += 4)
    {
        const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i*>(start + r));
        __m128i sums = _mm_add_epi32(counts, _mm_slli_si128(counts, 4));
        sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
        const __m128i end = _mm_add_epi32(sums, before);
        _mm_store_si128(reinterpret_cast<__m128i*>(start + r), _mm_sub_epi32(end, counts));
        ends[r / 4] = end;
        before = _mm_shuffle_epi32(end, _MM_SHUFFLE(3, 3, 3, 3));
    }
    // No end passes the squad's count of men, so the packing saturates none of them.
    for (u32 r = 0; r < WAY_RINGS; r += 16)
    {
        const __m128i low = _mm_packs_epi32(ends[r / 4], ends[r / 4 + 1]);
        const __m128i high = _mm_packs_epi32(ends[r / 4 + 2], ends[r / 4 + 3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ringEnd + r), _mm_packus_epi16(low, high));
    }
    return u32(_mm_cvtsi128_si32(before));
#else
    u32 kept = 0;
    for (u32 r = 0; r < WAY_RINGS; ++r)
    {
        const u32 inRing = start[r];
        start[r] = kept;
        kept += inRing;
        ringEnd[r] = u8(kept);
    }
    return kept;
#endif
}

// Whether the first count values all equal the first one, as numbers compare.
bool AllAlike(const float* values, u32 count)
{
#if defined(__SSE2__)
    const __m128 first = _mm_set1_ps(values[0]);
    u32 differ = 0;
    for (u32 i = 0; i < count; i += MELEE_LANES)
    {
        const u32 left = count - i;
        const u32 lanes = left >= MELEE_LANES ? 0xfu : (1u << left) - 1;
        differ |= ~u32(_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(values + i), first))) & lanes;
    }
    return differ == 0;
#else
    for (u32 i = 1; i < count; ++i)
    {
        if (!(values[i] == values[0]))
        {
            return false;
        }
    }
    return true;
#endif
}

// The radius for the first count bodies, and the padding past them (no radius) up to a whole
// group.
void FillRadius(float radius, u32 count, float* radii)
{
#if defined(__SSE2__)
    static_assert((MAX_UNITS_IN_SQUAD + MELEE_PADDING) % MELEE_LANES == 0,
                  "the last group of lanes ends within the arrays");
    const __m128 lanes = _mm_set1_ps(radius);
    const __m128i index = _mm_set_epi32(3, 2, 1, 0);
    for (u32 i = 0; i < count + MELEE_PADDING; i += MELEE_LANES)
    {
        // The lanes before count take the radius, the rest nothing.
        const __m128 body = _mm_castsi128_ps(_mm_cmplt_epi32(
            _mm_add_epi32(index, _mm_set1_epi32(s32(i))), _mm_set1_epi32(s32(count))));
        _mm_storeu_ps(radii + i, _mm_and_ps(body, lanes));
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        radii[i] = radius;
    }
    PadLanes(radii, count, 0);
#endif
}

// The most men a way can count: every body of the squad, and one more that ends a count.
constexpr u32 MOST_COUNTED = MAX_UNITS_IN_SQUAD + 2;

// 1 + BLOCKER_WEIGHT x k^2 for k men in the way, worked out once: single-precision products and
// sums round alike at compile time and at run time.
struct SBlockerFactors
{
    float value[MOST_COUNTED];
};
constexpr SBlockerFactors MakeBlockerFactors()
{
    SBlockerFactors factors{};
    for (u32 k = 0; k < MOST_COUNTED; ++k)
    {
        factors.value[k] = 1.0f + BLOCKER_WEIGHT * float(s32(k * k));
    }
    return factors;
}
constexpr SBlockerFactors BLOCKER_FACTORS = MakeBlockerFactors();

// The score of an enemy man at a squared distance with men in the way.
float MeleeScore(float distance, s32 blockers)
{
    return distance * BLOCKER_FACTORS.value[blockers];
}

// The most men in the way with which a man at the squared distance still scores no higher than
// the best score, at least the given fewest; a score only grows with them.
s32 MostBlockersToTie(float distance, float bestScore, s32 fewest, s32 bodies)
{
    s32 most = fewest;
    while (most < bodies && MeleeScore(distance, most + 1) <= bestScore)
    {
        ++most;
    }
    return most;
}

// The seeds, once scored, are at infinity for the passes after them: no later pass takes them.
void SetAsideSeeds(const s32 seeds[2], float* distances)
{
    for (u32 i = 0; i < 2; ++i)
    {
        if (seeds[i] >= 0)
        {
            distances[seeds[i]] = FAR_AWAY;
        }
    }
}

#if defined(__x86_64__)
constexpr u32 WIDE_LANES = 8;

// Whether the processor has AVX2 and the population count, asked once.
bool HasWideLanes()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}

// The squared distances of the candidates from the point, eight at a time (each lane the
// four-lane measure's differences, products and sums), and the least of them.
__attribute__((target("avx"))) float MeasureWide(const float* xs, const float* ys,
                                                 const float* fallen, u32 count,
                                                 const float point[2], float* distances)
{
    const __m256 px = _mm256_set1_ps(point[0]);
    const __m256 py = _mm256_set1_ps(point[1]);
    __m256 least = _mm256_set1_ps(FAR_AWAY);
    for (u32 i = 0; i < count; i += WIDE_LANES)
    {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(xs + i), px);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(ys + i), py);
        const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)),
                                        _mm256_loadu_ps(fallen + i));
        _mm256_storeu_ps(distances + i, d2);
        least = _mm256_min_ps(least, d2);
    }
    alignas(32) float lanes[WIDE_LANES];
    _mm256_store_ps(lanes, least);
    float nearest = FAR_AWAY;
    for (float lane : lanes)
    {
        nearest = lane < nearest ? lane : nearest;
    }
    return nearest;
}

// The first of the distances equal to the value, eight at a time; the padding past count lies at
// infinity.
__attribute__((target("avx"))) s32 FirstEqualWide(const float* distances, u32 count, float value)
{
    const __m256 wanted = _mm256_set1_ps(value);
    for (u32 i = 0; i < count; i += WIDE_LANES)
    {
        const u32 equal = u32(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(distances + i), wanted, _CMP_EQ_OQ)));
        if (equal != 0)
        {
            return s32(i + u32(__builtin_ctz(equal)));
        }
    }
    return -1;
}

// For each mask of eight lanes, the lanes set in it, in order, and the rest of the eight places
// unused: a group's passing lanes are written out at once.
struct SLanesOfMasks
{
    alignas(16) u16 lane[1u << WIDE_LANES][WIDE_LANES];
};
constexpr SLanesOfMasks MakeLanesOfMasks()
{
    SLanesOfMasks lanes{};
    for (u32 mask = 0; mask < (1u << WIDE_LANES); ++mask)
    {
        u32 set = 0;
        for (u32 k = 0; k < WIDE_LANES; ++k)
        {
            if ((mask >> k & 1) != 0)
            {
                lanes.lane[mask][set++] = u16(k);
            }
        }
    }
    return lanes;
}
constexpr SLanesOfMasks LANES_OF_MASKS = MakeLanesOfMasks();

// The entries of the candidates whose product with the weight reaches no higher than the best
// score, eight at a time; the lanes past count hold the padding at infinity. Each group writes
// eight entries, its passing ones first, where the kept ones end: the list holds room for a
// group past the candidates (CONTENDER_ROOM), and no group writes past its own candidates'
// places, since no more have been kept before it than it has candidates before it.
__attribute__((target("avx,popcnt"))) void KeepContendersWide(const float* distances, u32 count,
                                                              float weight, float bestScore,
                                                              u16* contenders, u32* kept)
{
    const __m256 factor = _mm256_set1_ps(weight);
    const __m256 best = _mm256_set1_ps(bestScore);
    u32 listed = *kept;
    for (u32 i = 0; i < count; i += WIDE_LANES)
    {
        const u32 pass = u32(_mm256_movemask_ps(_mm256_cmp_ps(
            _mm256_mul_ps(_mm256_loadu_ps(distances + i), factor), best, _CMP_LE_OS)));
        const __m128i lanes =
            _mm_load_si128(reinterpret_cast<const __m128i*>(LANES_OF_MASKS.lane[pass]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(contenders + listed),
                         _mm_add_epi16(lanes, _mm_set1_epi16(s16(i))));
        listed += u32(__builtin_popcount(pass));
    }
    *kept = listed;
}
#endif

// Whether the counts and measures take eight lanes at a time.
bool UseWideLanes()
{
#if defined(__x86_64__)
    return gMeleeWideLanes && HasWideLanes();
#else
    return false;
#endif
}

// The squared distance of each body from a sorts it into its ring (RingOf, the ring past the
// last for one not below infinity); how many of the bodies touch him, with their radii and his.
s32 RingBodies(const SWayBodies& bodies, const float a[2], float radius, float scale, u32* ring)
{
    const u32 count = bodies.count;
    s32 touching = 0;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(a[0]);
    const __m128 py = _mm_set1_ps(a[1]);
    const __m128 own = _mm_set1_ps(radius);
    const __m128 ringScale = _mm_set1_ps(scale);
    const __m128 lastRing = _mm_set1_ps(float(WAY_RINGS - 1));
    const __m128 far = _mm_set1_ps(FAR_AWAY);
    const __m128i last = _mm_set1_epi32(s32(WAY_RINGS - 1));
    const __m128i unkept = _mm_set1_epi32(s32(WAY_RINGS));
    for (u32 i = 0; i < count; i += MELEE_LANES)
    {
        const __m128 dx = _mm_sub_ps(_mm_load_ps(bodies.x + i), px);
        const __m128 dy = _mm_sub_ps(_mm_load_ps(bodies.y + i), py);
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const __m128 reach = _mm_add_ps(_mm_load_ps(bodies.radius + i), own);
        touching += LanesSet(u32(_mm_movemask_ps(_mm_cmple_ps(d2, _mm_mul_ps(reach, reach)))));
        // RingOf, lane by lane; a distance that is not below infinity is not kept.
        const __m128 scaled = _mm_mul_ps(d2, ringScale);
        const __m128i inner = _mm_castps_si128(_mm_cmplt_ps(scaled, lastRing));
        const __m128i measured = _mm_castps_si128(_mm_cmplt_ps(d2, far));
        const __m128i index = _mm_or_si128(_mm_and_si128(inner, _mm_cvttps_epi32(scaled)),
                                           _mm_andnot_si128(inner, last));
        _mm_store_si128(
            reinterpret_cast<__m128i*>(ring + i),
            _mm_or_si128(_mm_and_si128(measured, index), _mm_andnot_si128(measured, unkept)));
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        const float dx = bodies.x[i] - a[0];
        const float dy = bodies.y[i] - a[1];
        const float d2 = dx * dx + dy * dy;
        const float reach = bodies.radius[i] + radius;
        touching += d2 <= reach * reach ? 1 : 0;
        ring[i] = d2 < FAR_AWAY ? RingOf(d2, scale) : WAY_RINGS;
    }
#endif
    return touching;
}

#if defined(__x86_64__)
// Where the eight-lane count, which looks at every kept body until it has counted enough, finds
// the men in a way soonest: a body's order is its squared distance from the man, plus 4 times
// its squared distance across the line toward the nearest enemy man, plus 2 squares for a body
// behind him on that line. Any order counts the same men; this one puts first the men in front
// of him on the line his ways mostly take, which stand in most of them.
constexpr float ACROSS_ORDER_WEIGHT = 4.0f;
constexpr float BEHIND_ORDER = 2.0f;

// The order of each body (above) sorts it into its ring (RingOf, the ring past the last for one
// not at a finite distance), eight bodies at a time; toward is the offset of the nearest enemy
// man from the man.
__attribute__((target("avx"))) void OrderBodiesWide(const SWayBodies& bodies, const float a[2],
                                                    const float toward[2], float scale, u32* ring)
{
    const float towardSquared = toward[0] * toward[0] + toward[1] * toward[1];
    const float acrossWeight = towardSquared > 0 ? ACROSS_ORDER_WEIGHT / towardSquared : 0;
    const __m256 px = _mm256_set1_ps(a[0]);
    const __m256 py = _mm256_set1_ps(a[1]);
    const __m256 wx = _mm256_set1_ps(toward[0]);
    const __m256 wy = _mm256_set1_ps(toward[1]);
    const __m256 weight = _mm256_set1_ps(acrossWeight);
    const __m256 behind = _mm256_set1_ps(BEHIND_ORDER);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 ringScale = _mm256_set1_ps(scale);
    const __m256 lastRing = _mm256_set1_ps(float(WAY_RINGS - 1));
    const __m256 unkept = _mm256_set1_ps(float(WAY_RINGS));
    const __m256 far = _mm256_set1_ps(FAR_AWAY);
    for (u32 i = 0; i < bodies.count; i += WIDE_LANES)
    {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(bodies.x + i), px);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(bodies.y + i), py);
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const __m256 across = _mm256_sub_ps(_mm256_mul_ps(dx, wy), _mm256_mul_ps(dy, wx));
        const __m256 along = _mm256_add_ps(_mm256_mul_ps(dx, wx), _mm256_mul_ps(dy, wy));
        const __m256 order =
            _mm256_add_ps(_mm256_add_ps(d2, _mm256_mul_ps(_mm256_mul_ps(across, across), weight)),
                          _mm256_and_ps(_mm256_cmp_ps(along, zero, _CMP_LT_OS), behind));
        // The ring's number is picked before it is truncated: the last ring's and the one past
        // it are whole numbers. An order that is not a number takes the last ring.
        const __m256 scaled = _mm256_mul_ps(order, ringScale);
        const __m256 inner = _mm256_cmp_ps(scaled, lastRing, _CMP_LT_OS);
        const __m256 measured = _mm256_cmp_ps(d2, far, _CMP_LT_OS);
        const __m256 index =
            _mm256_or_ps(_mm256_and_ps(inner, scaled), _mm256_andnot_ps(inner, lastRing));
        const __m256 kept =
            _mm256_or_ps(_mm256_and_ps(measured, index), _mm256_andnot_ps(measured, unkept));
        _mm256_store_si256(reinterpret_cast<__m256i*>(ring + i), _mm256_cvttps_epi32(kept));
    }
}
#endif

// Of the bodies, those on the straight way from a to b (LiesOnPath, with their radius and his),
// counted up to enough; of bodies kept in rings only the rings that reach2, the squared reach of
// the way, covers are looked at.
s32 CountOnWay(const SWayBodies& bodies, const float a[2], const float b[2], float radius,
               s32 enough, float reach2)
{
    // Kept in rings, the rings beyond the way's reach are left out.
    const u32 count =
        bodies.inRings ? bodies.ringEnd[RingOf(reach2, bodies.ringScale)] : bodies.count;
    if (count == 0 || enough <= 0)
    {
        return 0;
    }
    const SWay way(a, b);
    s32 blockers = 0;
#if defined(__SSE2__)
    // SWay::Holds, lane by lane.
    const __m128 ax = _mm_set1_ps(a[0]);
    const __m128 ay = _mm_set1_ps(a[1]);
    const __m128 bx = _mm_set1_ps(b[0]);
    const __m128 by = _mm_set1_ps(b[1]);
    const __m128 own = _mm_set1_ps(radius);
    const __m128 lengthSquared = _mm_set1_ps(way.lengthSquared);
    const __m128 length = _mm_set1_ps(way.length);
    const __m128 alongX = _mm_set1_ps(way.along[0]);
    const __m128 alongY = _mm_set1_ps(way.along[1]);
    const __m128 acrossX = _mm_set1_ps(-way.along[1]);
    const __m128 room = _mm_set1_ps(PATH_REACH_ROOM);
    const __m128 zero = _mm_setzero_ps();
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (u32 i = 0; i < count && blockers < enough; i += MELEE_LANES)
    {
        const __m128 cx = _mm_load_ps(bodies.x + i);
        const __m128 cy = _mm_load_ps(bodies.y + i);
        const __m128 r = _mm_add_ps(_mm_load_ps(bodies.radius + i), own);
        const __m128 cax = _mm_sub_ps(cx, ax);
        const __m128 cay = _mm_sub_ps(cy, ay);
        const __m128 cbx = _mm_sub_ps(cx, bx);
        const __m128 cby = _mm_sub_ps(cy, by);
        const __m128 ca2 = _mm_add_ps(_mm_mul_ps(cax, cax), _mm_mul_ps(cay, cay));
        const __m128 cb2 = _mm_add_ps(_mm_mul_ps(cbx, cbx), _mm_mul_ps(cby, cby));
        const __m128 r2 = _mm_mul_ps(r, r);
        const __m128 atEnd = _mm_or_ps(_mm_cmple_ps(ca2, r2), _mm_cmple_ps(cb2, r2));
        const __m128 near = _mm_cmple_ps(ca2, _mm_mul_ps(room, _mm_add_ps(lengthSquared, r2)));
        const __m128 t = _mm_add_ps(_mm_mul_ps(cax, alongX), _mm_mul_ps(cay, alongY));
        const __m128 s = _mm_add_ps(_mm_mul_ps(cax, acrossX), _mm_mul_ps(cay, alongX));
        const __m128 beside =
            _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(t, zero), _mm_cmplt_ps(t, length)),
                       _mm_and_ps(_mm_cmpgt_ps(s, _mm_xor_ps(r, sign)), _mm_cmplt_ps(s, r)));
        const u32 left = count - i;
        const u32 lanes = left >= MELEE_LANES ? 0xfu : (1u << left) - 1;
        const u32 on = u32(_mm_movemask_ps(_mm_or_ps(atEnd, _mm_and_ps(near, beside)))) & lanes;
        blockers += LanesSet(on);
    }
#else
    for (u32 i = 0; i < count && blockers < enough; ++i)
    {
        const float c[2] = {bodies.x[i], bodies.y[i]};
        blockers += way.Holds(c, bodies.radius[i] + radius) ? 1 : 0;
    }
#endif
    return blockers < enough ? blockers : enough;
}

// Whether the score with the men in the way beats the best so far: lower, or as low and first.
bool Beats(float score, s32 entry, float bestScore, s32 best)
{
    return score < bestScore || (score == bestScore && entry < best);
}

#if defined(__x86_64__)
constexpr u32 WIDE_BODY_LANES = MAX_UNITS_IN_SQUAD + MELEE_PADDING;

// What every way of one man takes of the bodies kept for him, worked out once for all of them
// with the count's own arithmetic: each body's offset from him and its square, the reach of the
// body and his own with its square, and whether the body touches him, at the start of every way.
struct SWideBodyTerms
{
    alignas(32) float cax[WIDE_BODY_LANES];
    alignas(32) float cay[WIDE_BODY_LANES];
    alignas(32) float ca2[WIDE_BODY_LANES];
    alignas(32) float r[WIDE_BODY_LANES];
    alignas(32) float r2[WIDE_BODY_LANES];
    alignas(32) float atStart[WIDE_BODY_LANES]; // all bits set where the body touches him
};

// The terms of the bodies, and how many of them touch him.
__attribute__((target("avx,popcnt"))) s32 TakeBodyTerms(const SWayBodies& bodies, const float a[2],
                                                        float radius, SWideBodyTerms* terms)
{
    const __m256 ax = _mm256_set1_ps(a[0]);
    const __m256 ay = _mm256_set1_ps(a[1]);
    const __m256 own = _mm256_set1_ps(radius);
    s32 touching = 0;
    for (u32 i = 0; i < bodies.count; i += WIDE_LANES)
    {
        const __m256 cax = _mm256_sub_ps(_mm256_loadu_ps(bodies.x + i), ax);
        const __m256 cay = _mm256_sub_ps(_mm256_loadu_ps(bodies.y + i), ay);
        const __m256 r = _mm256_add_ps(_mm256_loadu_ps(bodies.radius + i), own);
        const __m256 ca2 = _mm256_add_ps(_mm256_mul_ps(cax, cax), _mm256_mul_ps(cay, cay));
        const __m256 r2 = _mm256_mul_ps(r, r);
        _mm256_store_ps(terms->cax + i, cax);
        _mm256_store_ps(terms->cay + i, cay);
        _mm256_store_ps(terms->ca2 + i, ca2);
        _mm256_store_ps(terms->r + i, r);
        _mm256_store_ps(terms->r2 + i, r2);
        const __m256 atStart = _mm256_cmp_ps(ca2, r2, _CMP_LE_OS);
        _mm256_store_ps(terms->atStart + i, atStart);
        touching += __builtin_popcount(u32(_mm256_movemask_ps(atStart)));
    }
    return touching;
}

// A reach, and a squared reach, within which no distance lies.
constexpr float NOTHING_WITHIN = -1.0f;

// The body of the given index left out of every way: not at its start, not near it, beside no
// way and reaching no end. Whether he touched the man, before.
bool LeaveOutBody(u32 index, SWideBodyTerms* terms)
{
    const bool touched = terms->atStart[index] != 0;
    terms->atStart[index] = 0;
    terms->ca2[index] = FAR_AWAY;
    terms->r[index] = NOTHING_WITHIN;
    terms->r2[index] = NOTHING_WITHIN;
    return touched;
}

// The ways from the man to the listed candidates, set up before any of them is counted: each
// way's numbers as SWay works them out.
struct SWideWays
{
    alignas(32) float bx[MAX_MELEE_CANDIDATES];
    alignas(32) float by[MAX_MELEE_CANDIDATES];
    alignas(32) float lengthSquared[MAX_MELEE_CANDIDATES];
    alignas(32) float length[MAX_MELEE_CANDIDATES];
    alignas(32) float alongX[MAX_MELEE_CANDIDATES];
    alignas(32) float alongY[MAX_MELEE_CANDIDATES];
    alignas(32) float acrossX[MAX_MELEE_CANDIDATES];
    // The squared distance of each way's candidate, padded at infinity with the ways.
    alignas(32) float distance[MAX_MELEE_CANDIDATES];
};

// SWay's numbers, eight ways at a time, lane by lane: the differences, their products and sum,
// Length2's table root (0 for a sum of 0) and Normalise2ByLength's division. The lanes of the last
// group past the listed ways read no candidate and set up ways of no length from the man, which
// nobody reads (the first group's count pads them again, PadWays). The ways end at the candidates
// as the view keeps them: nothing a man's step does moves a man of another squad. The entries are
// read in whole groups of eight: their list has room for one past the listed ones.
__attribute__((target("avx2"))) void SetUpWays(const CUnit& man, const float* xs, const float* ys,
                                               const float* distances, const u16* entries,
                                               u32 listed, SWideWays* ways)
{
    const __m256 ax = _mm256_set1_ps(man.mPosition[0]);
    const __m256 ay = _mm256_set1_ps(man.mPosition[1]);
    const __m256 far = _mm256_set1_ps(FAR_AWAY);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256i laneIndices = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (u32 i = 0; i < listed; i += WIDE_LANES)
    {
        const __m256 read = _mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(listed - i)), laneIndices));
        const __m256i entry =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + i)));
        const __m256 bx = _mm256_mask_i32gather_ps(ax, xs, entry, read, sizeof(float));
        const __m256 by = _mm256_mask_i32gather_ps(ay, ys, entry, read, sizeof(float));
        _mm256_store_ps(ways->bx + i, bx);
        _mm256_store_ps(ways->by + i, by);
        _mm256_store_ps(ways->distance + i,
                        _mm256_mask_i32gather_ps(far, distances, entry, read, sizeof(float)));
        __m256 vx = _mm256_sub_ps(bx, ax);
        __m256 vy = _mm256_sub_ps(by, ay);
        const __m256 sum = _mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy));
        const __m256 length = FastSqrtWide(sum);
        NormaliseByLengthWide(length, &vx, &vy);
        _mm256_store_ps(ways->lengthSquared + i, sum);
        _mm256_store_ps(ways->length + i, length);
        _mm256_store_ps(ways->alongX + i, vx);
        _mm256_store_ps(ways->alongY + i, vy);
        _mm256_store_ps(ways->acrossX + i, _mm256_xor_ps(vy, sign));
    }
}

// Whether the test beside a way of the squared length need not ask whether a body is near its
// start. A body beside it (0 < t < L and |s| < r) lies, in exact arithmetic, at a squared
// distance t^2 + s^2 < L^2 + r^2 from the start times the square of the direction's length. For
// a normal squared length the table root is short of the true root by less than 2^-13 of it, so
// the direction is a unit vector within 3 parts in 10,000 and L^2 lies within as much of the
// squared length; with the rounding of the few products and sums the near test's 1 % of room is
// never used up, and a body beside such a way is always near. A way of no length has nobody
// beside it; a subnormal one, whose table root is off, keeps the near test.
inline bool BesideImpliesNear(float lengthSquared)
{
    return lengthSquared >= std::numeric_limits<float>::min() &&
           lengthSquared <= std::numeric_limits<float>::max();
}

// A way in lanes, and a body in lanes with its terms: the count's operands, whether the lanes
// hold eight bodies on one way or one body on eight ways.
struct SWayLanes
{
    __m256 bx, by, lengthSquared, length, alongX, alongY, acrossX;
};
struct SBodyLanes
{
    __m256 x, y, cax, cay, ca2, r, r2, atStart;
};

// The value at p in every lane (SPREAD), or the eight values from p on.
template <bool SPREAD>
inline __attribute__((always_inline, target("avx"))) __m256 Lanes(const float* p)
{
    if constexpr (SPREAD)
    {
        return _mm256_broadcast_ss(p);
    }
    else
    {
        return _mm256_loadu_ps(p);
    }
}

// The way of index w, or the eight ways from it on, in lanes.
template <bool SPREAD>
inline __attribute__((always_inline, target("avx"))) SWayLanes WayLanes(const SWideWays& ways,
                                                                        u32 w)
{
    return {Lanes<SPREAD>(ways.bx + w),
            Lanes<SPREAD>(ways.by + w),
            Lanes<SPREAD>(ways.lengthSquared + w),
            Lanes<SPREAD>(ways.length + w),
            Lanes<SPREAD>(ways.alongX + w),
            Lanes<SPREAD>(ways.alongY + w),
            Lanes<SPREAD>(ways.acrossX + w)};
}

// The kept body of index i with its terms, or the eight bodies from it on, in lanes.
template <bool SPREAD>
inline __attribute__((always_inline, target("avx"))) SBodyLanes
BodyLanes(const SWayBodies& bodies, const SWideBodyTerms& terms, u32 i)
{
    return {Lanes<SPREAD>(bodies.x + i),  Lanes<SPREAD>(bodies.y + i),
            Lanes<SPREAD>(terms.cax + i), Lanes<SPREAD>(terms.cay + i),
            Lanes<SPREAD>(terms.ca2 + i), Lanes<SPREAD>(terms.r + i),
            Lanes<SPREAD>(terms.r2 + i),  Lanes<SPREAD>(terms.atStart + i)};
}

// Lane by lane, whether the body lies on the way: CountOnWay's differences, products, sums and
// comparisons, beside the way taken as |s| < r. With NEAR the near test is asked, but not of the
// lanes set in nearImplied (BesideImpliesNear).
template <bool NEAR>
inline __attribute__((always_inline, target("avx"))) __m256
OnWayLanes(const SBodyLanes& body, const SWayLanes& way, __m256 nearImplied)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 cbx = _mm256_sub_ps(body.x, way.bx);
    const __m256 cby = _mm256_sub_ps(body.y, way.by);
    const __m256 cb2 = _mm256_add_ps(_mm256_mul_ps(cbx, cbx), _mm256_mul_ps(cby, cby));
    const __m256 atEnd = _mm256_or_ps(body.atStart, _mm256_cmp_ps(cb2, body.r2, _CMP_LE_OS));
    const __m256 t =
        _mm256_add_ps(_mm256_mul_ps(body.cax, way.alongX), _mm256_mul_ps(body.cay, way.alongY));
    const __m256 s =
        _mm256_add_ps(_mm256_mul_ps(body.cax, way.acrossX), _mm256_mul_ps(body.cay, way.alongX));
    __m256 beside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GT_OS), _mm256_cmp_ps(t, way.length, _CMP_LT_OS)),
        _mm256_cmp_ps(_mm256_andnot_ps(sign, s), body.r, _CMP_LT_OS));
    if constexpr (NEAR)
    {
        const __m256 room = _mm256_set1_ps(PATH_REACH_ROOM);
        const __m256 near = _mm256_cmp_ps(
            body.ca2, _mm256_mul_ps(room, _mm256_add_ps(way.lengthSquared, body.r2)), _CMP_LE_OS);
        beside = _mm256_and_ps(beside, _mm256_or_ps(near, nearImplied));
    }
    return _mm256_or_ps(atEnd, beside);
}

// The four-lane count of CountOnWay eight bodies at a time: each lane the same differences,
// products, sums and comparisons, so the same bodies are counted, the bodies' side of the way
// taken from their terms (-r < s < r as |s| < r, alike for the reach r of two radii, never
// negative, and for every s; the left-out body's negative reach holds no s). Counts whole groups
// of the kept bodies while the score at the distance with the men counted so far stays within
// the limit: every kept body is looked at, those beyond the way's reach failing the test as they
// fail the reach. Without NEAR (BesideImpliesNear) the near test, which then holds for every body
// beside the way, is not asked. A call of its own: inline, its pointers were kept on the stack of
// the scores' loop and read back for every way.
template <bool NEAR>
__attribute__((noinline, target("avx,popcnt"))) s32
CountOnWayFromTerms(const SWayBodies& bodies, const SWideBodyTerms& terms, const SWideWays& ways,
                    u32 w, float distance, float limit, u32 from, s32 counted)
{
    const u32 count = bodies.count;
    const SWayLanes way = WayLanes<true>(ways, w);
    s32 blockers = counted;
    for (u32 i = from; i < count && MeleeScore(distance, blockers) <= limit; i += WIDE_LANES)
    {
        const SBodyLanes body = BodyLanes<false>(bodies, terms, i);
        // The padding past the kept bodies lies at infinity, neither at an end nor beside: its
        // t is infinite or not a number.
        blockers += __builtin_popcount(
            u32(_mm256_movemask_ps(OnWayLanes<NEAR>(body, way, _mm256_setzero_ps()))));
    }
    return blockers;
}

// The ways past the listed ones up to a whole group, as ways of no length from the origin.
void PadWays(u32 listed, SWideWays* ways)
{
    for (u32 pad = listed; pad % WIDE_LANES != 0; ++pad)
    {
        ways->bx[pad] = 0;
        ways->by[pad] = 0;
        ways->lengthSquared[pad] = 0;
        ways->length[pad] = 0;
        ways->alongX[pad] = 0;
        ways->alongY[pad] = 0;
        ways->acrossX[pad] = 0;
        ways->distance[pad] = FAR_AWAY;
    }
}

// The first group of the kept bodies on eight ways in lanes, counted lane by lane.
template <bool NEAR>
inline __attribute__((always_inline, target("avx"))) __m256
CountGroupOnWays(const SWayBodies& bodies, const SWideBodyTerms& terms, const SWayLanes& way,
                 __m256 nearImplied)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 count = _mm256_setzero_ps();
    for (u32 j = 0; j < WIDE_LANES; ++j)
    {
        const __m256 on = OnWayLanes<NEAR>(BodyLanes<true>(bodies, terms, j), way, nearImplied);
        count = _mm256_add_ps(count, _mm256_and_ps(on, one));
    }
    return count;
}

// The ways left to count past the first group of the kept bodies: the index of each way in the
// list, and the men of the first group on it.
struct SWaysPastFirstGroup
{
    u16 way[MAX_MELEE_CANDIDATES];
    s32 counted[MAX_MELEE_CANDIDATES];
    u32 count;
};

// Of the first group of the kept bodies, those on each listed way, eight ways at a time, each
// lane the arithmetic of CountOnWayFromTerms for its way and the group's bodies one by one, so
// the same bodies are counted: the ways whose scores with them still stay within the limit, in
// the order of the list. The ways past the listed ones up to a whole group are padded (PadWays).
__attribute__((target("avx"))) void CountFirstGroup(const SWayBodies& bodies,
                                                    const SWideBodyTerms& terms,
                                                    const SWideWays& ways, u32 listed, float limit,
                                                    SWaysPastFirstGroup* past)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 least = _mm256_set1_ps(std::numeric_limits<float>::min());
    const __m256 most = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 weight = _mm256_set1_ps(BLOCKER_WEIGHT);
    const __m256 bound = _mm256_set1_ps(limit);
    u32 kept = 0;
    for (u32 w = 0; w < listed; w += WIDE_LANES)
    {
        const SWayLanes way = WayLanes<false>(ways, w);
        // BesideImpliesNear, lane by lane: those lanes are not asked the near test.
        const __m256 nearImplied =
            _mm256_and_ps(_mm256_cmp_ps(way.lengthSquared, least, _CMP_GE_OQ),
                          _mm256_cmp_ps(way.lengthSquared, most, _CMP_LE_OQ));
        const __m256 count = _mm256_movemask_ps(nearImplied) == 0xff
                                 ? CountGroupOnWays<false>(bodies, terms, way, nearImplied)
                                 : CountGroupOnWays<true>(bodies, terms, way, nearImplied);
        // MeleeScore, lane by lane: BLOCKER_FACTORS' product and sum for the whole number of men
        // counted, times the squared distance.
        const u32 end = listed - w < WIDE_LANES ? listed - w : WIDE_LANES;
        const __m256 factor =
            _mm256_add_ps(one, _mm256_mul_ps(weight, _mm256_mul_ps(count, count)));
        const __m256 score = _mm256_mul_ps(_mm256_load_ps(ways.distance + w), factor);
        u32 within =
            u32(_mm256_movemask_ps(_mm256_cmp_ps(score, bound, _CMP_LE_OQ))) & ((1u << end) - 1);
        if (within == 0)
        {
            continue;
        }
        alignas(32) s32 lanes[WIDE_LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_cvttps_epi32(count));
        for (; within != 0; within &= within - 1)
        {
            const u32 k = u32(__builtin_ctz(within));
            past->way[kept] = u16(w + k);
            past->counted[kept] = lanes[k];
            ++kept;
        }
    }
    past->count = kept;
}

// A listed candidate's score, counted from the body of index from on with the men counted before
// it: skipped where the men he touches already make him lose, else counted only while he could
// still win; the first one scored (best < 0) counted in full.
inline __attribute__((always_inline, target("avx,popcnt"))) void
ScoreWay(const SWayBodies& bodies, const SWideBodyTerms& terms, const SWideWays& ways,
         const u16* entries, s32 touching, u32 i, u32 from, s32 counted, s32* best,
         float* bestScore)
{
    const s32 entry = s32(entries[i]);
    const float distance = ways.distance[i];
    const bool first = *best < 0;
    if (!first && MeleeScore(distance, touching) > *bestScore)
    {
        return;
    }
    // Past him, with as many men in the way as he touches he still ties or wins. A score only
    // grows with the men in the way, so his count stops once it makes him lose: with more men
    // than he could still win with, he loses as with one more than those.
    const float limit = first ? FAR_AWAY : *bestScore;
    const s32 blockers =
        BesideImpliesNear(ways.lengthSquared[i])
            ? CountOnWayFromTerms<false>(bodies, terms, ways, i, distance, limit, from, counted)
            : CountOnWayFromTerms<true>(bodies, terms, ways, i, distance, limit, from, counted);
    const float score = MeleeScore(distance, blockers);
    if (first || Beats(score, entry, *bestScore, *best))
    {
        *best = entry;
        *bestScore = score;
    }
}

// ChooseEntry's scores where the processor has AVX2, of the listed candidates in turn. With
// FIRST_GROUP_AT_ONCE, where many are listed, the first group of the kept bodies is counted on
// eight ways at a time first, and only the ways on which it leaves a man able to win are
// counted on: most of those it does not leave are cut short in it.
template <bool FIRST_GROUP_AT_ONCE>
__attribute__((target("avx,popcnt"))) void
ScoreWide(const SWayBodies& bodies, const SWideBodyTerms& terms, const CUnit& man, const float* xs,
          const float* ys, const float* distances, const u16* entries, u32 listed, s32 touching,
          s32* best, float* bestScore)
{
    SWideWays ways;
    SetUpWays(man, xs, ys, distances, entries, listed, &ways);
    s32 chosen = *best;
    float lowest = *bestScore;
    // Without bodies there are no terms to count.
    if (FIRST_GROUP_AT_ONCE && bodies.count > 0)
    {
        // The best score only falls: a man the first group makes lose now loses later as well.
        SWaysPastFirstGroup past;
        PadWays(listed, &ways);
        CountFirstGroup(bodies, terms, ways, listed, chosen < 0 ? FAR_AWAY : lowest, &past);
        for (u32 k = 0; k < past.count; ++k)
        {
            ScoreWay(bodies, terms, ways, entries, touching, past.way[k], WIDE_LANES,
                     past.counted[k], &chosen, &lowest);
        }
    }
    else
    {
        for (u32 i = 0; i < listed; ++i)
        {
            ScoreWay(bodies, terms, ways, entries, touching, i, 0, 0, &chosen, &lowest);
        }
    }
    *best = chosen;
    *bestScore = lowest;
}
#endif
} // namespace

void CMeleeView::Begin(const CBattleSquad* squad)
{
    mSquad = squad;
    mBuiltFor = nullptr;
    mKept = false;
}

void CMeleeView::End()
{
    mSquad = nullptr;
    mBuiltFor = nullptr;
    mKept = false;
}

s32 CMeleeView::EntryOf(const CUnit& man) const
{
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] == man.mSquad && mAttackers[slot] != nullptr)
        {
            const u16 entry = mEntry[slot][IndexInSquad(man)];
            return entry != NO_CANDIDATE ? s32(entry) : -1;
        }
    }
    return -1;
}

void CMeleeView::OnKilled(const CUnit& man)
{
    if (!mKept)
    {
        return;
    }
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] == man.mSquad)
        {
            const u16 entry = mEntry[slot][IndexInSquad(man)];
            if (entry != NO_CANDIDATE)
            {
                mCandidateFallen[entry] = FAR_AWAY;
            }
        }
    }
}

bool CMeleeView::IsBuiltFor(const CBattleSquad* squad) const
{
    if (!mKept || mBuiltFor != squad)
    {
        return false;
    }
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] != squad->mAttackers[slot])
        {
            return false;
        }
    }
    return true;
}

void CMeleeView::Prepare(const CBattleSquad* squad)
{
    if (IsBuiltFor(squad))
    {
        return;
    }
    Build(squad);
    mKept = squad == mSquad;
}

#if defined(__x86_64__)
namespace
{
// The bodies by their sources' indices, eight at a time: source holds the index of the body for
// every place up to count, the kept ones first; the places up to a whole group past the kept
// ones take any body, for the padding to cover. With the same radius only the places are
// gathered, and every kept place takes the first radius.
__attribute__((target("avx2"))) void GatherBodiesWide(const SWayBodies& bodies, u32* source,
                                                      u32 count, u32 keptCount, bool sameRadius,
                                                      SWayBodies* kept)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(source + count), _mm256_setzero_si256());
    for (u32 k = 0; k < keptCount; k += WIDE_LANES)
    {
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(source + k));
        _mm256_storeu_ps(kept->x + k, _mm256_i32gather_ps(bodies.x, index, sizeof(float)));
        _mm256_storeu_ps(kept->y + k, _mm256_i32gather_ps(bodies.y, index, sizeof(float)));
        if (!sameRadius)
        {
            _mm256_storeu_ps(kept->radius + k,
                             _mm256_i32gather_ps(bodies.radius, index, sizeof(float)));
        }
    }
    if (sameRadius)
    {
        FillRadius(bodies.radius[0], keptCount, kept->radius);
    }
    else
    {
        PadLanes(kept->radius, keptCount, 0);
    }
}

// The byte offsets of eight men of a squad from the first of them.
__attribute__((target("avx2"))) __m256i ManOffsets()
{
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                              _mm256_set1_epi32(s32(sizeof(CUnit))));
}

// The states of eight men, from their offsets from the first man, the lanes not read at 0.
__attribute__((target("avx2"))) __m256i StatesWide(const CUnit* men, __m256i offsets, __m256i read)
{
    static_assert(offsetof(CUnit, mState) + sizeof(s32) <= sizeof(CUnit),
                  "a man's state is gathered as the low byte of a whole word");
    const int* states = reinterpret_cast<const int*>(&men->mState);
    return _mm256_and_si256(
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), states, offsets, read, 1),
        _mm256_set1_epi32(0xff));
}

// The men of the attacker from the first given one on, listed eight at a time while a whole
// group of eight is alive, each as the man by man listing lists him: the next entry, his place,
// not fallen. Where the listing stops.
__attribute__((target("avx2"))) u32 ListLivingGroupsWide(const CUnit* men, u32 count, u32 first,
                                                         u32* candidates, u16* entries, float* xs,
                                                         float* ys, float* fallen, CUnit** listed)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i offsets = ManOffsets();
    const __m256i manSize = _mm256_set1_epi64x(s64(sizeof(CUnit)));
    u32 m = first;
    u32 entry = *candidates;
    for (; m + WIDE_LANES <= count; m += WIDE_LANES)
    {
        const CUnit* group = men + m;
        const __m256i state = StatesWide(group, offsets, all);
        static_assert(eUnitAlive == 0, "a living man's state is 0");
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(state, _mm256_setzero_si256())) != -1)
        {
            break;
        }
        _mm256_storeu_ps(xs + entry, _mm256_i32gather_ps(&group->mPosition[0], offsets, 1));
        _mm256_storeu_ps(ys + entry, _mm256_i32gather_ps(&group->mPosition[1], offsets, 1));
        _mm256_storeu_ps(fallen + entry, _mm256_setzero_ps());
        const __m256i numbers = _mm256_add_epi32(_mm256_set1_epi32(s32(entry)), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + m),
                         _mm_packus_epi32(_mm256_castsi256_si128(numbers),
                                          _mm256_extracti128_si256(numbers, 1)));
        const __m256i low =
            _mm256_add_epi64(_mm256_set1_epi64x(s64(reinterpret_cast<uintptr_t>(group))),
                             _mm256_mul_epu32(_mm256_setr_epi64x(0, 1, 2, 3), manSize));
        const __m256i high = _mm256_add_epi64(low, _mm256_slli_epi64(manSize, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(listed + entry), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(listed + entry + 4), high);
        entry += WIDE_LANES;
    }
    *candidates = entry;
    return m;
}

// The squad's men by index as bodies in the way eight at a time, each lane PlaceBody's place
// (at infinity once dead) and the man's radius, the lanes past the last at infinity with no
// radius, as the padding lies; the largest radius, each lane and then the lanes taken as the man
// by man loop takes the men; and whether every radius equals the first, as AllAlike compares
// them.
__attribute__((target("avx2"))) float PlaceBodiesWide(const CUnit* men, u32 count, float* xs,
                                                      float* ys, float* radii, bool* sameRadius)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i offsets = ManOffsets();
    const __m256 far = _mm256_set1_ps(FAR_AWAY);
    const __m256 first = _mm256_set1_ps(count > 0 ? men->mRadius : 0.0f);
    __m256 largest = _mm256_setzero_ps();
    u32 differ = 0;
    for (u32 i = 0; i < count; i += WIDE_LANES)
    {
        const CUnit* group = men + i;
        const __m256i read = _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(count - i)), lanes);
        const __m256 readLanes = _mm256_castsi256_ps(read);
        const __m256 dead = _mm256_castsi256_ps(
            _mm256_cmpeq_epi32(StatesWide(group, offsets, read), _mm256_set1_epi32(eUnitDead)));
        const __m256 x = _mm256_mask_i32gather_ps(far, &group->mPosition[0], offsets, readLanes, 1);
        const __m256 y = _mm256_mask_i32gather_ps(far, &group->mPosition[1], offsets, readLanes, 1);
        const __m256 r =
            _mm256_mask_i32gather_ps(_mm256_setzero_ps(), &group->mRadius, offsets, readLanes, 1);
        _mm256_storeu_ps(xs + i, _mm256_blendv_ps(x, far, dead));
        _mm256_storeu_ps(ys + i, _mm256_blendv_ps(y, far, dead));
        _mm256_storeu_ps(radii + i, r);
        // The scalar choice lane by lane: the radius where it is greater.
        largest = _mm256_max_ps(r, largest);
        differ |= ~u32(_mm256_movemask_ps(_mm256_cmp_ps(r, first, _CMP_EQ_OQ))) &
                  u32(_mm256_movemask_ps(readLanes));
    }
    *sameRadius = differ == 0;
    alignas(32) float lane[WIDE_LANES];
    _mm256_store_ps(lane, largest);
    float most = 0;
    for (const float r : lane)
    {
        most = r > most ? r : most;
    }
    return most;
}
} // namespace
#endif

void CMeleeView::Build(const CBattleSquad* squad)
{
    mBuiltFor = squad;
    // The counts and the largest radius are kept in locals while the arrays fill: the stores of
    // floats could otherwise stand for any of them, to be read back after each.
    u32 candidates = 0;
    const bool wide = UseWideLanes();
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        const CBattleSquad* attacker = squad->mAttackers[slot];
        mAttackers[slot] = attacker;
        if (attacker == nullptr)
        {
            continue;
        }
        const CUnit* men = attacker->mUnits;
        const u32 count = attacker->mNumUnits;
        u32 m = 0;
        while (m < count)
        {
#if defined(__x86_64__)
            if (wide)
            {
                m = ListLivingGroupsWide(men, count, m, &candidates, mEntry[slot], mCandidateX,
                                         mCandidateY, mCandidateFallen, mCandidate);
            }
#endif
            // The group the eight-lane listing stopped at, or every man, one by one.
            const u32 end = wide && m + WIDE_LANES < count ? m + WIDE_LANES : count;
            for (; m < end; ++m)
            {
                const CUnit& other = men[m];
                if (!other.IsAlive())
                {
                    mEntry[slot][m] = NO_CANDIDATE;
                    continue;
                }
                const u32 entry = candidates++;
                mEntry[slot][m] = u16(entry);
                mCandidateX[entry] = other.mPosition[0];
                mCandidateY[entry] = other.mPosition[1];
                mCandidateFallen[entry] = 0;
                mCandidate[entry] = const_cast<CUnit*>(&other);
            }
        }
    }
    mCandidateCount = candidates;
    PadLanes(mCandidateX, candidates, FAR_AWAY);
    PadLanes(mCandidateY, candidates, FAR_AWAY);
    PadLanes(mCandidateFallen, candidates, FAR_AWAY);

    const u32 bodies = squad->mNumUnits;
    mBodies.count = bodies;
    float largest = 0;
    bool sameRadius = false;
#if defined(__x86_64__)
    if (wide)
    {
        largest = PlaceBodiesWide(squad->mUnits, bodies, mBodies.x, mBodies.y, mBodies.radius,
                                  &sameRadius);
    }
    else
#endif
    {
        for (u32 i = 0; i < bodies; ++i)
        {
            const CUnit& man = squad->mUnits[i];
            PlaceBody(man, i);
            mBodies.radius[i] = man.mRadius;
            largest = man.mRadius > largest ? man.mRadius : largest;
        }
        sameRadius = AllAlike(mBodies.radius, bodies);
    }
    mLargestRadius = largest;
    mSameRadius = sameRadius;
    PadLanes(mBodies.x, mBodies.count, FAR_AWAY);
    PadLanes(mBodies.y, mBodies.count, FAR_AWAY);
    PadLanes(mBodies.radius, mBodies.count, 0);
    mBodies.inRings = false;
}

s32 CMeleeView::MeasureCandidates(const float point[2], float* distances) const
{
    const u32 count = mCandidateCount;
#if defined(__x86_64__)
    if (UseWideLanes())
    {
        const float least =
            MeasureWide(mCandidateX, mCandidateY, mCandidateFallen, count, point, distances);
        return least < FAR_AWAY ? FirstEqualWide(distances, count, least) : -1;
    }
#endif
    float nearest = FAR_AWAY;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(point[0]);
    const __m128 py = _mm_set1_ps(point[1]);
    __m128 least = _mm_set1_ps(FAR_AWAY);
    for (u32 i = 0; i < count; i += MELEE_LANES)
    {
        const __m128 dx = _mm_sub_ps(_mm_load_ps(mCandidateX + i), px);
        const __m128 dy = _mm_sub_ps(_mm_load_ps(mCandidateY + i), py);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)),
                                     _mm_load_ps(mCandidateFallen + i));
        _mm_store_ps(distances + i, d2);
        least = _mm_min_ps(least, d2);
    }
    alignas(16) float lanes[MELEE_LANES];
    _mm_store_ps(lanes, least);
    for (float lane : lanes)
    {
        nearest = lane < nearest ? lane : nearest;
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        const float dx = mCandidateX[i] - point[0];
        const float dy = mCandidateY[i] - point[1];
        distances[i] = dx * dx + dy * dy + mCandidateFallen[i];
        nearest = distances[i] < nearest ? distances[i] : nearest;
    }
#endif
    if (!(nearest < FAR_AWAY))
    {
        return -1;
    }
#if defined(__SSE2__)
    // The padding lies at infinity, beyond the nearest.
    const __m128 least4 = _mm_set1_ps(nearest);
    for (u32 i = 0; i < count; i += MELEE_LANES)
    {
        const u32 equal = u32(_mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(distances + i), least4)));
        if (equal != 0)
        {
            return s32(i + u32(__builtin_ctz(equal)));
        }
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        if (distances[i] == nearest)
        {
            return s32(i);
        }
    }
#endif
    return -1;
}

s32 CMeleeView::KeepBodies(const CUnit& man, float ringReach2, SWayBodies* kept) const
{
    // A counting sort by rings: the ring of a squared distance only grows with it, so the
    // bodies within any reach lie in the rings up to that reach's. The man himself, the dead
    // and the padding take the ring past the last, which is not kept.
    const float scale = float(WAY_RINGS) / ringReach2;
    alignas(32) u32 ring[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
    s32 touching = RingBodies(mBodies, man.mPosition, man.mRadius, scale, ring);
    // He does not stand in his own way.
    const u32 self = IndexInSquad(man);
    const float dx = mBodies.x[self] - man.mPosition[0];
    const float dy = mBodies.y[self] - man.mPosition[1];
    const float reach = mBodies.radius[self] + man.mRadius;
    touching -= dx * dx + dy * dy <= reach * reach ? 1 : 0;
    ring[self] = WAY_RINGS;
    SortByRings(ring, kept);
    kept->inRings = true;
    kept->ringScale = scale;
    return touching;
}

#if defined(__x86_64__)
void CMeleeView::KeepBodiesInOrder(const CUnit& man, const float toward[2], float orderReach,
                                   SWayBodies* kept) const
{
    alignas(32) u32 ring[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
    OrderBodiesWide(mBodies, man.mPosition, toward, float(WAY_RINGS) / orderReach, ring);
    ring[IndexInSquad(man)] = WAY_RINGS;
    SortByRings(ring, kept);
    kept->inRings = false;
}
#endif

void CMeleeView::SortByRings(const u32* ring, SWayBodies* kept) const
{
    // A counting sort: the bodies of each ring keep their order in the squad.
    const u32 count = mBodies.count;
    alignas(16) u32 start[WAY_RINGS + 1] = {};
    // The loops over the squad's bodies are short and run for every sort: unrolled, their
    // counting takes fewer of the processor's steps.
#pragma GCC unroll 4
    for (u32 i = 0; i < count; ++i)
    {
        ++start[ring[i]];
    }
    const u32 keptCount = StartRings(start, kept->ringEnd);
    // The bodies not kept land after the kept ones, where the padding then covers them.
    start[WAY_RINGS] = keptCount;
#if defined(__x86_64__)
    if (UseWideLanes())
    {
        // Only each body's index goes to its place; the places and radii follow it there eight
        // at a time.
        alignas(32) u32 source[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
#pragma GCC unroll 4
        for (u32 i = 0; i < count; ++i)
        {
            source[start[ring[i]]++] = i;
        }
        GatherBodiesWide(mBodies, source, count, keptCount, mSameRadius, kept);
        EndKeptBodies(keptCount, kept);
        return;
    }
#endif
    if (mSameRadius)
    {
        // Every body has the first one's radius: only the places are sorted.
#pragma GCC unroll 4
        for (u32 i = 0; i < count; ++i)
        {
            const u32 k = start[ring[i]]++;
            kept->x[k] = mBodies.x[i];
            kept->y[k] = mBodies.y[i];
        }
        FillRadius(mBodies.radius[0], keptCount, kept->radius);
    }
    else
    {
        for (u32 i = 0; i < count; ++i)
        {
            const u32 k = start[ring[i]]++;
            kept->x[k] = mBodies.x[i];
            kept->y[k] = mBodies.y[i];
            kept->radius[k] = mBodies.radius[i];
        }
        PadLanes(kept->radius, keptCount, 0);
    }
    EndKeptBodies(keptCount, kept);
}

u32 CMeleeView::KeepContenders(const float* distances, s32 touching, float bestScore,
                               u16* contenders) const
{
    // The men he touches stand in the way of every enemy man: only those that score no higher
    // even so can win.
    const u32 count = mCandidateCount;
    u32 kept = 0;
#if defined(__x86_64__)
    if (UseWideLanes())
    {
        KeepContendersWide(distances, count, BLOCKER_FACTORS.value[touching], bestScore, contenders,
                           &kept);
        return kept;
    }
#endif
    const auto keep = [&](u32 i) { contenders[kept++] = u16(i); };
#if defined(__SSE2__)
    // MeleeScore's product, lane by lane; few lanes pass.
    const __m128 weight = _mm_set1_ps(BLOCKER_FACTORS.value[touching]);
    const __m128 best = _mm_set1_ps(bestScore);
    for (u32 i = 0; i < count; i += MELEE_LANES)
    {
        const u32 left = count - i;
        const u32 lanes = left >= MELEE_LANES ? 0xfu : (1u << left) - 1;
        u32 pass = u32(_mm_movemask_ps(
                       _mm_cmple_ps(_mm_mul_ps(_mm_load_ps(distances + i), weight), best))) &
                   lanes;
        for (; pass != 0; pass &= pass - 1)
        {
            keep(i + u32(__builtin_ctz(pass)));
        }
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        if (MeleeScore(distances[i], touching) <= bestScore)
        {
            keep(i);
        }
    }
#endif
    return kept;
}

s32 CMeleeView::ChooseEntry(const CUnit& man, float* distances, s32 nearest, s32 previous) const
{
    // Men in the way only raise a score above the squared distance, so once the nearest man and
    // the one he goes for are scored, only the men who could still score no higher with the men
    // he touches in the way are scored, each counting the men of his squad near enough to stand
    // in that way, and only up to as many as he could still win with. The lowest score, then the
    // lowest entry, wins whatever the order they are scored in: a count is cut short only once
    // it makes the score higher than the best one so far, and the best score only falls.
    const float radii = mLargestRadius + man.mRadius;
    // The first scores: the nearest man's, and that of the man he goes for, who is the choice
    // again as often as not; the lower narrows the search.
    const s32 seeds[2] = {nearest, previous != nearest ? previous : -1};
    s32 best = -1;
    float bestScore = 0;
    u16 contenders[CONTENDER_ROOM];
    SWayBodies bodies;
#if defined(__x86_64__)
    if (UseWideLanes())
    {
        // The first scores count the squad's bodies as the view keeps them; only where many
        // men are left to score does the sort into the count's order pay, whose first bodies
        // end most counts sooner.
        SWideBodyTerms terms;
        const u32 self = IndexInSquad(man);
        const s32 touching = TakeBodyTerms(mBodies, man.mPosition, man.mRadius, &terms) -
                             (LeaveOutBody(self, &terms) ? 1 : 0);
        // A whole group of entries, as the ways' set-up reads them.
        const u16 firstTwo[WIDE_LANES] = {u16(nearest), u16(seeds[1])};
        ScoreWide<false>(mBodies, terms, man, mCandidateX, mCandidateY, distances, firstTwo,
                         seeds[1] < 0 ? 1 : 2, touching, &best, &bestScore);
        const float nearestDistance = distances[nearest];
        SetAsideSeeds(seeds, distances);
        const u32 kept = KeepContenders(distances, touching, bestScore, contenders);
        if (kept <= FEW_CONTENDERS)
        {
            ScoreWide<false>(mBodies, terms, man, mCandidateX, mCandidateY, distances, contenders,
                             kept, touching, &best, &bestScore);
            return best;
        }
        const float toward[2] = {mCandidateX[nearest] - man.mPosition[0],
                                 mCandidateY[nearest] - man.mPosition[1]};
        KeepBodiesInOrder(man, toward, WayReachSquared(RING_SPAN * nearestDistance, radii),
                          &bodies);
        TakeBodyTerms(bodies, man.mPosition, man.mRadius, &terms);
        ScoreWide<true>(bodies, terms, man, mCandidateX, mCandidateY, distances, contenders, kept,
                        touching, &best, &bestScore);
        return best;
    }
#endif
    const s32 touching =
        KeepBodies(man, WayReachSquared(RING_SPAN * distances[nearest], radii), &bodies);
    const s32 everyBody = s32(bodies.count);
    for (const s32 seed : seeds)
    {
        if (seed < 0)
        {
            continue;
        }
        const s32 blockers =
            CountOnWay(bodies, man.mPosition, mCandidate[seed]->mPosition, man.mRadius,
                       everyBody + 1, WayReachSquared(distances[seed], radii));
        const float score = MeleeScore(distances[seed], blockers);
        if (best < 0 || score < bestScore || (score == bestScore && seed < best))
        {
            best = seed;
            bestScore = score;
        }
    }
    SetAsideSeeds(seeds, distances);
    const u32 kept = KeepContenders(distances, touching, bestScore, contenders);
    for (u32 i = 0; i < kept; ++i)
    {
        const s32 entry = s32(contenders[i]);
        const float distance = distances[entry];
        if (MeleeScore(distance, touching) > bestScore)
        {
            continue;
        }
        // Past the most men in the way with which he could still win, the count can stop.
        const s32 most = MostBlockersToTie(distance, bestScore, 0, everyBody);
        const s32 blockers = CountOnWay(bodies, man.mPosition, mCandidate[entry]->mPosition,
                                        man.mRadius, most + 1, WayReachSquared(distance, radii));
        const float score = MeleeScore(distance, blockers);
        if (Beats(score, entry, bestScore, best))
        {
            best = entry;
            bestScore = score;
        }
    }
    return best;
}
