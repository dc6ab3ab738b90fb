// The movement of a man: the plan of his step and his steering, the step with its collisions,
// and his turn.
#include "battle/unit.h"

#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/near_span_lanes.h"
#include "kernel/fast_math.h"
#include "kernel/fast_math_wide.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

static_assert(MAX_BLOCKER_BODIES >= MAX_UNITS_IN_SQUAD, "a squad's men fit the blocker bodies");

// A body's entry in the near list below his key, in the numbers that order the bodies at a
// target.
constexpr u32 BODY_ENTRY_BITS = 16;
constexpr u64 BODY_ENTRY_MASK = (u64(1) << BODY_ENTRY_BITS) - 1;

// The bodies at the target of a first try: whether there are any, the last in the order of the
// cells (his key above one bit, set when he stands in that body already), those he stands in, in
// the order they were found (each one's key above his entry in the near list, which sorts them in
// the order of the cells), and what they prove of the tries after it (REFUSED_RETRIES,
// REFUSED_PUSHES). The eight-lane search keeps only the groups of the near list that hold bodies
// he stands in (STANDING_GROUP_BITS), which a refused step never reads: a step let through takes
// the bodies out of them (TakeStandingGroupsWide).
struct SBodiesAtTarget
{
    u32 any;
    u32 last;
    u32 standingInCount;
    u32 standingGroupCount;
    u32 refusedAfter;
    u64 standingIn[MAX_COMBAT_MEN];
    // One more than can be kept: the search writes the next place whether it keeps it or not.
    u32 standingGroups[MAX_COMBAT_MEN + 1];
};

namespace
{
constexpr u32 START_DELAY_MASK = 15;
// A neighbour whose heading differs from a man's by more than this goes elsewhere.
constexpr float SAME_WAY_COSINE = 0.7f;
constexpr float AVOID_WEIGHT = 0.25f;
// Room on the distance of the nearest blocker for the rounding of squared distances.
constexpr float BLOCKER_REACH_ROOM = 1.001f;
constexpr float PUSH_LENGTH = 0.1f; // squares a man is pushed out of another's body
// Room on the reach of a step for the rounding of the table roots that cut it.
constexpr float MOVE_REACH_ROOM = 1.01f;
constexpr float RETRY_SLOWDOWN = 0.7f; // a refused step is tried again this much shorter
constexpr u32 MAX_RETRY_DEPTH = 2;
// A body that holds both ends of a step with this much room holds every shorter try of it: a
// body is round, each try lies on the step, and the rounding of the tries' targets (a few ten
// thousandths of a square on the largest map) and of the squared distances stays inside it.
constexpr float RETRY_HOLD_ROOM = 0.001f;
// The pushes out of bodies are at most this long (the table root's normalising with room, and
// the test of each push's squared length makes sure); a body that holds the point they start
// from with room for them and their rounding holds every push, either way and shortened.
constexpr float MOST_PUSH_LENGTH = 0.1001f;
constexpr float MOST_PUSH_SQUARED = MOST_PUSH_LENGTH * MOST_PUSH_LENGTH;
constexpr float PUSH_HOLD_ROOM = MOST_PUSH_LENGTH + RETRY_HOLD_ROOM;
static_assert(PUSH_LENGTH < MOST_PUSH_LENGTH, "a push has room on its length");
constexpr float SNAP_DISTANCE = 0.1f; // squares from the destination a man is put on it
// The table root of every sum of squares from this one up is at least the snap distance (the
// table's roots rise with their argument).
constexpr float SNAP_SUM_BOUND = 0.0101f;
constexpr float ENGAGED_TURN_RATE = 1.5f;
constexpr float MAX_TURN_RATE = 7.0f;
constexpr float TURN_RATE_GROWTH = 4.0f;
constexpr float SNAP_FACING_COSINE = 0.9f;
static_assert(OCCUPANCY_LIST_SIZE <= BODY_ENTRY_MASK + 1, "a near entry fits its bits");

float DistanceSquared(const float a[2], const float b[2])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

void UnitOf(const float v[2], float u[2])
{
    u[0] = v[0];
    u[1] = v[1];
    Normalise2(u);
}

// The distances of the untried men of the steering's search are read four at a time; past the
// last they lie at infinity, where nobody stands.
constexpr u32 UNTRIED_PAD = 3;
static_assert(MAX_COMBAT_MEN + UNTRIED_PAD <= NEAR_COLLECT_SIZE, "the distances hold the padding");
constexpr float NOT_A_DISTANCE = std::numeric_limits<float>::infinity();
// The steering first looks for the nearest man within this share of the step box's reach.
constexpr float NEAREST_FIRST_SHARE = 0.4f;

// How far from a man the look-ahead's search goes for a friend of another squad no further
// than his blocker, at this squared distance.
float BlockerReach(float blockerDistance)
{
    return std::sqrt(blockerDistance) * BLOCKER_REACH_ROOM + BLOCKER_REACH_ROOM - 1;
}

// Of the first count distances (finite; those past them up to a group of four at infinity), the
// place of the least, and of those as least the one whose entry has the least key.
u32 NearestUntried(const float* distances, const u16* entries, u32 count, const u32* keys)
{
    u32 nearest = 0;
#if defined(__SSE2__)
    __m128 least = _mm_loadu_ps(distances);
    for (u32 i = 4; i < count; i += 4)
    {
        least = _mm_min_ps(least, _mm_loadu_ps(distances + i));
    }
    least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
    bool found = false;
    for (u32 i = 0; i < count; i += 4)
    {
        u32 equal = u32(_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(distances + i), least)));
        for (; equal != 0; equal &= equal - 1)
        {
            const u32 k = i + u32(__builtin_ctz(equal));
            nearest = !found || keys[entries[k]] < keys[entries[nearest]] ? k : nearest;
            found = true;
        }
    }
#else
    for (u32 k = 1; k < count; ++k)
    {
        const bool before = distances[k] < distances[nearest] ||
                            (distances[k] == distances[nearest] &&
                             keys[entries[k]] < keys[entries[nearest]]);
        nearest = before ? k : nearest;
    }
#endif
    return nearest;
}

// Whether the squared distance lies within the reach less the room.
bool IsHeldWithRoom(float distance, float reach, float room)
{
    const float held = reach - room > 0 ? reach - room : 0.0f;
    return distance < held * held;
}

// A gathered body's key is below 2^31: with a bit beside it, whether he stands in the body, the
// last body at a target is the one of the greatest number.
static_assert(NEAR_ORDER_BITS + 2 * NEAR_ROW_BITS < 32, "a key and a bit fit 32 bits");
// No body has this key, for a man not listed.
constexpr u32 NO_NEAR_KEY = 0xffffffffu;

u32 OwnKey(u16 own)
{
    return own != NO_NEAR_ENTRY ? gCombat->mNearKeys[own] : NO_NEAR_KEY;
}

// Whether the bodies at the target refuse the step: the last of them decides, and one he stands
// in lets him through.
bool IsRefusedBy(const SBodiesAtTarget& bodies)
{
    return bodies.any != 0 && (bodies.last & 1) == 0;
}

// Those he stands in, few as a rule, put in order only for a step let through: the pushes out
// of them are summed in that order, and a refused step has none.
void SortStandingIn(SBodiesAtTarget* bodies)
{
    u64* standingIn = bodies->standingIn;
    for (u32 k = 1; k < bodies->standingInCount; ++k)
    {
        const u64 sorted = standingIn[k];
        u32 at = k;
        for (; at > 0 && standingIn[at - 1] > sorted; --at)
        {
            standingIn[at] = standingIn[at - 1];
        }
        standingIn[at] = sorted;
    }
}

#if defined(__x86_64__)
// A group of the near list with bodies he stands in: its first entry above one bit a lane.
constexpr u32 STANDING_GROUP_BITS = NEAR_WIDE_LANES;
constexpr u32 STANDING_GROUP_LANES = (1u << STANDING_GROUP_BITS) - 1;
static_assert(u64(OCCUPANCY_LIST_SIZE) << STANDING_GROUP_BITS <= u64(1) << 32,
              "a group's first entry and its lanes fit 32 bits");

// The lanes' squared distances from the point of the men at x and y.
__attribute__((target("avx2,popcnt"))) inline __m256 WideDistancesFrom(__m256 x, __m256 y,
                                                                      __m256 pointX,
                                                                      __m256 pointY)
{
    const __m256 dx = _mm256_sub_ps(x, pointX);
    const __m256 dy = _mm256_sub_ps(y, pointY);
    return _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
}

// The lanes' squared reaches less the room (none below zero), which IsHeldWithRoom compares with.
__attribute__((target("avx2,popcnt"))) inline __m256 WideHeldSquared(__m256 reach, float room)
{
    const __m256 held = _mm256_max_ps(_mm256_sub_ps(reach, _mm256_set1_ps(room)),
                                      _mm256_setzero_ps());
    return _mm256_mul_ps(held, held);
}

// A group of lanes of the near list: where its men stand, their keys, their squared distances
// from a point and their reaches with a radius, and the lanes whose bodies overlap the body of
// that radius at the point: of those listed, all but his own (his key).
struct SWideBodies
{
    __m256 x;
    __m256 y;
    __m256i keys;
    __m256 toPoint;
    __m256 reach;
    __m256 reachSquared;
    __m256 at;
};

// The group of the near list from entry i, its listed lanes given, round the point.
__attribute__((target("avx2,popcnt"), always_inline)) inline SWideBodies
WideBodiesAt(const CCombat& combat, u32 i, __m256 pointX, __m256 pointY, __m256 radius,
             __m256i ownKey, __m256 listed)
{
    SWideBodies group;
    group.x = _mm256_loadu_ps(combat.mNearAtX + i);
    group.y = _mm256_loadu_ps(combat.mNearAtY + i);
    group.keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mNearKeys + i));
    group.toPoint = WideDistancesFrom(group.x, group.y, pointX, pointY);
    group.reach = _mm256_add_ps(_mm256_loadu_ps(combat.mNearRadii + i), radius);
    group.reachSquared = _mm256_mul_ps(group.reach, group.reach);
    const __m256 others =
        _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(group.keys, ownKey)), listed);
    group.at = _mm256_and_ps(others, _mm256_cmp_ps(group.toPoint, group.reachSquared, _CMP_LT_OS));
    return group;
}

// IsAnyBodyAt with eight lanes, read straight from the near list's squares round the point as
// the first try reads them (every body there lies within the reach of the step's gathering):
// whether a listed man but him (his key ownKey) stands inside his body there. The first group
// with one decides.
__attribute__((target("avx2,popcnt"))) bool
IsAnyBodyAtWide(const CCombat& combat, const float point[2], float radius, u32 ownKey)
{
    s32 span[4];
    if (!FindBodySpanWide(combat, point, radius, span))
    {
        return false;
    }
    const __m256 pointX = _mm256_set1_ps(point[0]);
    const __m256 pointY = _mm256_set1_ps(point[1]);
    const __m256 radii = _mm256_set1_ps(radius);
    const __m256i own = _mm256_set1_epi32(s32(ownKey));
    const __m256i laneEntries = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = combat.mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        const __m256i ends = _mm256_set1_epi32(s32(end));
        for (u32 i = row[span[0] + 1]; i < end; i += NEAR_WIDE_LANES)
        {
            const __m256i entries = _mm256_add_epi32(_mm256_set1_epi32(s32(i)), laneEntries);
            const __m256 at = WideBodiesAt(combat, i, pointX, pointY, radii, own,
                                           _mm256_castsi256_ps(_mm256_cmpgt_epi32(ends, entries)))
                                  .at;
            if (_mm256_testz_ps(at, at) == 0)
            {
                return true;
            }
        }
    }
    return false;
}

// A row's first group is read even when the row is empty: its first entry is at most the count
// of the men listed.
static_assert(MAX_COMBAT_MEN + NEAR_WIDE_LANES <= OCCUPANCY_LIST_SIZE + NEAR_READ_PAD,
              "a group from the last listed man's place lies inside the near list's arrays");

// What the search of the bodies at a target keeps across its groups of lanes: each lane the
// greatest of its bodies' keys with their bits beside them, whether it met a body, and whether
// one of its bodies proves the retries refused and one the pushes.
struct SWideBodyTotals
{
    __m256i last;
    __m256 any;
    __m256 retries;
    __m256 pushes;
};

// FindBodiesAtTarget eight men at a time, read straight from the near list's squares round the
// target (every body at the target lies within the gathering's reach, so these are the bodies
// the gathered men would hold): each lane the tests' differences, products, sums and
// comparisons, and the last body the greatest of the keys with their bits beside them. The
// squares are found before the lanes are set up, so that nothing is kept across the call.
__attribute__((target("avx2,popcnt"))) void
FindBodiesAtTargetWide(const CCombat& combat, const float target[2], const float position[2],
                       float radius, u32 ownKey, SBodiesAtTarget* bodies)
{
    s32 span[4];
    const bool found = FindBodySpanWide(combat, target, radius, span);
    const __m256 targetX = _mm256_set1_ps(target[0]);
    const __m256 targetY = _mm256_set1_ps(target[1]);
    const __m256 atX = _mm256_set1_ps(position[0]);
    const __m256 atY = _mm256_set1_ps(position[1]);
    const __m256 radii = _mm256_set1_ps(radius);
    const __m256i own = _mm256_set1_epi32(s32(ownKey));
    const __m256i laneEntries = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i groupEntries = _mm256_set1_epi32(NEAR_WIDE_LANES);
    SWideBodyTotals totals = {_mm256_setzero_si256(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                              _mm256_setzero_ps()};
    u32* groups = bodies->standingGroups;
    u32 groupCount = 0;
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    const u16* row = combat.mSquareStarts + span[2] * across;
    for (s32 y = span[2]; found && y <= span[3]; ++y, row += across)
    {
        const u32 first = row[span[0] + 1];
        const u32 end = row[span[1] + 2];
        // The lanes' entries, told from those past the row's end by one comparison a group.
        const __m256i ends = _mm256_set1_epi32(s32(end));
        __m256i entries = _mm256_add_epi32(_mm256_set1_epi32(s32(first)), laneEntries);
        // A row's first group is tested whether the row holds men or not (its lanes then all lie
        // past the end, and the arrays are padded for the reads): most rows hold one group or
        // none, which a test of the row's count before it could not foretell.
        u32 i = first;
        do
        {
            const SWideBodies group =
                WideBodiesAt(combat, i, targetX, targetY, radii, own,
                             _mm256_castsi256_ps(_mm256_cmpgt_epi32(ends, entries)));
            const u32 groupFirst = i;
            i += NEAR_WIDE_LANES;
            entries = _mm256_add_epi32(entries, groupEntries);
            const __m256 at = group.at;
            if (_mm256_testz_ps(at, at) != 0)
            {
                continue;
            }
            const __m256 x = group.x;
            const __m256 y = group.y;
            const __m256i keys = group.keys;
            const __m256 toTarget = group.toPoint;
            const __m256 reach = group.reach;
            const __m256 reachSquared = group.reachSquared;
            const __m256 distance = WideDistancesFrom(x, y, atX, atY);
            const __m256 standsIn = _mm256_cmp_ps(distance, reachSquared, _CMP_LT_OS);
            const __m256 heldRetries = WideHeldSquared(reach, RETRY_HOLD_ROOM);
            const __m256 heldPushes = WideHeldSquared(reach, PUSH_HOLD_ROOM);
            totals.retries = _mm256_or_ps(
                totals.retries,
                _mm256_and_ps(at, _mm256_and_ps(_mm256_cmp_ps(toTarget, heldRetries, _CMP_LT_OS),
                                                _mm256_cmp_ps(distance, heldRetries, _CMP_LT_OS))));
            totals.pushes = _mm256_or_ps(
                totals.pushes, _mm256_and_ps(at, _mm256_cmp_ps(toTarget, heldPushes, _CMP_LT_OS)));
            totals.any = _mm256_or_ps(totals.any, at);
            const __m256i ranked = _mm256_or_si256(
                _mm256_slli_epi32(keys, 1), _mm256_srli_epi32(_mm256_castps_si256(standsIn), 31));
            totals.last =
                _mm256_max_epu32(totals.last, _mm256_and_si256(ranked, _mm256_castps_si256(at)));
            const u32 in = u32(_mm256_movemask_ps(_mm256_and_ps(standsIn, at)));
            groups[groupCount] = groupFirst << STANDING_GROUP_BITS | in;
            groupCount += in != 0 ? 1 : 0;
        } while (i < end);
    }
    __m128i greatest = _mm_max_epu32(_mm256_castsi256_si128(totals.last),
                                     _mm256_extracti128_si256(totals.last, 1));
    greatest = _mm_max_epu32(greatest, _mm_shuffle_epi32(greatest, _MM_SHUFFLE(1, 0, 3, 2)));
    greatest = _mm_max_epu32(greatest, _mm_shuffle_epi32(greatest, _MM_SHUFFLE(2, 3, 0, 1)));
    bodies->last = u32(_mm_cvtsi128_si32(greatest));
    bodies->any = _mm256_testz_ps(totals.any, totals.any) != 0 ? 0 : 1;
    bodies->refusedAfter =
        (_mm256_testz_ps(totals.retries, totals.retries) != 0 ? 0 : REFUSED_RETRIES) |
        (_mm256_testz_ps(totals.pushes, totals.pushes) != 0 ? 0 : REFUSED_PUSHES);
    bodies->standingInCount = 0;
    bodies->standingGroupCount = groupCount;
}
#endif

// Adds to the push the unit vector away from each body he stands in, in their order.
void AddPushesOneByOne(const CCombat& combat, const float position[2],
                       const SBodiesAtTarget& bodies, float push[2])
{
    for (u32 k = 0; k < bodies.standingInCount; ++k)
    {
        const u32 entry = u32(bodies.standingIn[k] & BODY_ENTRY_MASK);
        float away[2] = {position[0] - combat.mNearAtX[entry], position[1] - combat.mNearAtY[entry]};
        Normalise2(away);
        push[0] += away[0];
        push[1] += away[1];
    }
}

#if defined(__x86_64__)
// The bodies he stands in of the groups the eight-lane search kept, in the order they were
// found: each one's key and the unit vector away from him. Each group's are written packed, a
// whole group of lanes at a time, so there is room for one past the last.
struct SStandingBodies
{
    u32 count;
    u32 keys[MAX_COMBAT_MEN + NEAR_READ_PAD];
    float awayX[MAX_COMBAT_MEN + NEAR_READ_PAD];
    float awayY[MAX_COMBAT_MEN + NEAR_READ_PAD];
};

// The unit vectors away from the men of each kept group, worked out in its lanes
// (Normalise2's differences, products, sum, table root and division lane by lane), and of them
// those of the bodies he stands in, packed to the front of the group in their order.
__attribute__((target("avx2,popcnt"))) void TakeStandingGroupsWide(const CCombat& combat,
                                                                   const float position[2],
                                                                   const SBodiesAtTarget& bodies,
                                                                   SStandingBodies* standing)
{
    const __m256 atX = _mm256_set1_ps(position[0]);
    const __m256 atY = _mm256_set1_ps(position[1]);
    u32 count = 0;
    for (u32 g = 0; g < bodies.standingGroupCount; ++g)
    {
        const u32 group = bodies.standingGroups[g];
        const u32 first = group >> STANDING_GROUP_BITS;
        const u32 in = group & STANDING_GROUP_LANES;
        __m256 awayX = _mm256_sub_ps(atX, _mm256_loadu_ps(combat.mNearAtX + first));
        __m256 awayY = _mm256_sub_ps(atY, _mm256_loadu_ps(combat.mNearAtY + first));
        // The table roots of the bodies he stands in alone: the other lanes are left behind.
        NormaliseWideOf(_mm256_add_ps(_mm256_mul_ps(awayX, awayX), _mm256_mul_ps(awayY, awayY)),
                        WideLanesOf(in), &awayX, &awayY);
        const __m256i packing = LanePackingOf(in);
        const __m256i keys =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mNearKeys + first));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(standing->keys + count),
                            _mm256_permutevar8x32_epi32(keys, packing));
        _mm256_storeu_ps(standing->awayX + count, _mm256_permutevar8x32_ps(awayX, packing));
        _mm256_storeu_ps(standing->awayY + count, _mm256_permutevar8x32_ps(awayY, packing));
        count += u32(__builtin_popcount(in));
    }
    standing->count = count;
}

// Of the first count keys of a group (the keys differ), each one's place in their order: the
// count of those below it, found by comparing each lane with every other lane in turn; a lane
// past the count keeps its own place, which lies past theirs.
__attribute__((target("avx2,popcnt"))) inline __m256i WideKeyPlaces(__m256i keys, __m256i valid)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lastLane = _mm256_set1_epi32(NEAR_WIDE_LANES - 1);
    __m256i places = _mm256_setzero_si256();
    for (u32 turn = 1; turn < NEAR_WIDE_LANES; ++turn)
    {
        const __m256i other =
            _mm256_and_si256(_mm256_add_epi32(lanes, _mm256_set1_epi32(s32(turn))), lastLane);
        const __m256i below =
            _mm256_and_si256(_mm256_cmpgt_epi32(keys, _mm256_permutevar8x32_epi32(keys, other)),
                             _mm256_permutevar8x32_epi32(valid, other));
        places = _mm256_sub_epi32(places, below);
    }
    return _mm256_blendv_epi8(lanes, places, valid);
}

// AddPushesOneByOne for the bodies he stands in of the groups the eight-lane search kept. Up to
// a group of lanes of them are put in the order of their keys by their places (WideKeyPlaces),
// and the whole group is added, those past the count as zeros: the push starts at zero, and a
// sum from zero is never a negative zero, which alone an added zero would change. More are
// sorted with their places beside their keys.
__attribute__((target("avx2,popcnt"))) inline void AddPushesWide(const CCombat& combat,
                                                                 const float position[2],
                                                                 SBodiesAtTarget* bodies,
                                                                 float push[2])
{
    SStandingBodies standing;
    TakeStandingGroupsWide(combat, position, *bodies, &standing);
    const u32 count = standing.count;
    if (count > NEAR_WIDE_LANES)
    {
        for (u32 k = 0; k < count; ++k)
        {
            bodies->standingIn[k] = u64(standing.keys[k]) << BODY_ENTRY_BITS | k;
        }
        bodies->standingInCount = count;
        SortStandingIn(bodies);
        for (u32 k = 0; k < count; ++k)
        {
            const u32 at = u32(bodies->standingIn[k] & BODY_ENTRY_MASK);
            push[0] += standing.awayX[at];
            push[1] += standing.awayY[at];
        }
        return;
    }
    // The first group of lanes is always written whole (he stands in one body at least).
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(count)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    alignas(32) u32 places[NEAR_WIDE_LANES];
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(places),
        WideKeyPlaces(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(standing.keys)), valid));
    alignas(32) float awayX[NEAR_WIDE_LANES];
    alignas(32) float awayY[NEAR_WIDE_LANES];
    _mm256_store_ps(awayX,
                    _mm256_and_ps(_mm256_loadu_ps(standing.awayX), _mm256_castsi256_ps(valid)));
    _mm256_store_ps(awayY,
                    _mm256_and_ps(_mm256_loadu_ps(standing.awayY), _mm256_castsi256_ps(valid)));
    float orderedX[NEAR_WIDE_LANES];
    float orderedY[NEAR_WIDE_LANES];
    for (u32 k = 0; k < NEAR_WIDE_LANES; ++k)
    {
        orderedX[places[k]] = awayX[k];
        orderedY[places[k]] = awayY[k];
    }
    for (u32 k = 0; k < NEAR_WIDE_LANES; ++k)
    {
        push[0] += orderedX[k];
        push[1] += orderedY[k];
    }
}

// CUnit::TakeBodiesAtTarget with eight lanes, in one function with its search: whether the
// bodies at the target refuse the step, whether he stands in any (overlapping), the pushes out
// of them of a step let through, and what they prove of the tries after it.
__attribute__((target("avx2,popcnt"))) bool
TakeBodiesAtTargetWide(const CCombat& combat, const float target[2], const float position[2],
                       float radius, u32 ownKey, float push[2], u32* refusedAfter, u8* overlapping)
{
    SBodiesAtTarget bodies;
    FindBodiesAtTargetWide(combat, target, position, radius, ownKey, &bodies);
    *overlapping = bodies.standingGroupCount != 0 ? 1 : 0;
    *refusedAfter = bodies.refusedAfter;
    if (IsRefusedBy(bodies))
    {
        return true;
    }
    if (bodies.standingGroupCount != 0)
    {
        AddPushesWide(combat, position, &bodies, push);
    }
    return false;
}
#endif

// The table facing of the vector's unit vector.
__attribute__((noinline)) float HeadingFacing(const float v[2])
{
    float heading[2];
    UnitOf(v, heading);
    return FacingFromDirection(heading);
}

// Whether the directions of two facings lie close enough for the turn to snap: their table
// directions taken only here, where the turn still has more than a step to go.
bool IsNearlyFacing(float facing, float wanted)
{
    float from[2];
    float to[2];
    DirectionFromFacing(facing, from);
    DirectionFromFacing(wanted, to);
    return Dot2(from, to) > SNAP_FACING_COSINE;
}
} // namespace

CUnit::CUnit()
{
    memset(static_cast<void*>(this), 0, sizeof(*this));
    mTurnRate = UNIT_START_TURN_RATE;
}

bool CUnit::IsOnDestination() const
{
    return PointsEqual(mPosition, mDestination);
}

float CUnit::GetStepLength() const
{
    return StepLength(mSquad->IsAtRunPace());
}

inline float CUnit::StepLength(bool squadRuns) const
{
    // The squad first: near an enemy his own target need not be read.
    return squadRuns || mTarget != nullptr ? mSquad->mRunStep : mSquad->mWalkStep;
}

// Inline: PlanMoves asks it of every man.
__attribute__((always_inline)) inline bool CUnit::StartPlan(bool squadFixed)
{
    mAvoid[0] = 0;
    mAvoid[1] = 0;
    if (!IsAlive())
    {
        return false;
    }
    if (!mMoving && !IsOnDestination() && mStartDelay == 0)
    {
        mStartDelay = u8(CCombat::Random() & START_DELAY_MASK);
    }
    if (mStartDelay > 0)
    {
        --mStartDelay;
    }
    if (mStartDelay == 0 && !IsOnDestination() && !mMoving)
    {
        mMoving = 1;
    }
    else if (mMoving && IsOnDestination())
    {
        mMoving = 0;
    }
    if (squadFixed || !mMoving)
    {
        mVelocity[0] = 0;
        mVelocity[1] = 0;
        return false;
    }
    return true;
}

void CUnit::PlanMove(CSteeringTurns* turns)
{
    if (!StartPlan(mSquad->IsFixed()))
    {
        return;
    }
    const float d[2] = {mDestination[0] - mPosition[0], mDestination[1] - mPosition[1]};
    const float length = Length2(d);
    // Normalised with the length just taken.
    float u[2] = {d[0], d[1]};
    Normalise2ByLength(u, length);
    const float step = GetStepLength();
    const float travel = step >= length ? length : step;
    mVelocity[0] = u[0] * travel;
    mVelocity[1] = u[1] * travel;

    // Steering works only near a melee; elsewhere the look-ahead is not needed.
    if (!SteersAndCollides())
    {
        return;
    }
    const float reach = MIN_LOOK_AHEAD > 2 * mRadius ? MIN_LOOK_AHEAD : 2 * mRadius;
    const float ahead = length > reach ? reach : length;
    float heading[2];
    UnitOf(mVelocity, heading);
    const float lookAhead[2] = {mPosition[0] + heading[0] * ahead,
                                mPosition[1] + heading[1] * ahead};
    SteerRoundNeighbours(lookAhead, mVelocity, heading, turns);
}

namespace
{
// SteerRoundNeighbours from its first search on, inline into the plans of a squad's men.
void SteerFromNearest(CUnit* man, const float lookAhead[2], const float velocity[2],
                      const float heading[2], CSteeringTurns* turns, u16 nearestEntry,
                      float nearestDistance, float bodyReach, bool touches);
float BodyReach(const CUnit& man);
float FirstSearchReach(float bodyReach);

#if defined(__x86_64__)
// NearestTouches for the first count lanes of the first searches, lane by lane (the same sums,
// products, root and comparisons), one bit each; radius and bodyReach are the steering men's.
__attribute__((target("avx2,popcnt"))) u32 NearestTouchesWide(const SNearestWithin& searches,
                                                              const float radius[],
                                                              const float bodyReach[], u32 count)
{
    const __m256i entries =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(searches.nearest)));
    const __m256 found = _mm256_castsi256_ps(_mm256_xor_si256(
        _mm256_cmpeq_epi32(entries, _mm256_set1_epi32(NO_NEAR_ENTRY)), _mm256_set1_epi32(-1)));
    // The radii from the near men's records, which the steering reads next, rather than from
    // the array beside the list.
    static_assert(sizeof(SNearMan) == 8 * sizeof(float) && offsetof(SNearMan, mRadius) % 4 == 0,
                  "a near man's radius is read as a float of his record");
    const float* radii = reinterpret_cast<const float*>(
        reinterpret_cast<const u8*>(gCombat->mNearList) + offsetof(SNearMan, mRadius));
    const __m256 nearRadius = _mm256_mask_i32gather_ps(
        _mm256_setzero_ps(), radii, _mm256_slli_epi32(entries, 3), found, sizeof(float));
    const __m256 reach = _mm256_add_ps(nearRadius, _mm256_load_ps(radius));
    const __m256 distance = _mm256_loadu_ps(searches.distance);
    // BlockerReach's root, product, sum and difference.
    const __m256 room = _mm256_set1_ps(BLOCKER_REACH_ROOM);
    const __m256 blockerReach = _mm256_sub_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sqrt_ps(distance), room), room), _mm256_set1_ps(1.0f));
    const __m256 apart =
        _mm256_or_ps(_mm256_cmp_ps(distance, _mm256_mul_ps(reach, reach), _CMP_GT_OQ),
                     _mm256_cmp_ps(blockerReach, _mm256_load_ps(bodyReach), _CMP_GT_OQ));
    return u32(_mm256_movemask_ps(_mm256_andnot_ps(apart, found))) & ((1u << count) - 1);
}
#endif
} // namespace

void CUnit::PlanMoves(CUnit* men, u32 count, CSteeringTurns* turns)
{
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        // The walking men's steps wait until eight are known; each squad's are all taken before
        // the next squad plans, which may read where they step.
        if (count == 0)
        {
            return;
        }
        // Nothing a plan does changes his squad.
        const CBattleSquad* squad = men[0].mSquad;
        const bool fixed = squad->IsFixed();
        const bool runs = squad->IsAtRunPace();
        const bool inMelee = squad->IsInMelee();
        SStraightSteps steps = {};
        CUnit* walking[STEERING_TURN_LANES];
        u32 waiting = 0;
        SNearestWithin searches = {};
        alignas(32) float radius[STEERING_TURN_LANES] = {};
        alignas(32) float bodyReach[STEERING_TURN_LANES] = {};
        u32 steerers[STEERING_TURN_LANES];
        static_assert(STEERING_TURN_LANES == NEAR_WIDE_LANES, "a group's walkers fill the lanes");
        for (u32 i = 0; i < count; ++i)
        {
            CUnit& man = men[i];
            if (man.StartPlan(fixed))
            {
                memcpy(steps.position + 2 * waiting, man.mPosition, 2 * sizeof(float));
                memcpy(steps.destination + 2 * waiting, man.mDestination, 2 * sizeof(float));
                steps.stepAndRadius[2 * waiting] = man.StepLength(runs);
                steps.stepAndRadius[2 * waiting + 1] = man.mRadius;
                walking[waiting++] = &man;
            }
            if (waiting == 0 || (waiting < STEERING_TURN_LANES && i + 1 < count))
            {
                continue;
            }
            StraightStepsWide(&steps);
            // The first searches of those who steer are made together (they read only where
            // the men were listed), then each steers in his order.
            u32 steering = 0;
            for (u32 k = 0; k < waiting; ++k)
            {
                CUnit* walker = walking[k];
                memcpy(walker->mVelocity, steps.velocity + 2 * k, 2 * sizeof(float));
                if (walker->SteersAndCollides(inMelee))
                {
                    radius[steering] = walker->mRadius;
                    bodyReach[steering] = BodyReach(*walker);
                    searches.x[steering] = walker->mPosition[0];
                    searches.y[steering] = walker->mPosition[1];
                    searches.reach[steering] = FirstSearchReach(bodyReach[steering]);
                    searches.leftOut[steering] = walker->OwnNearEntry();
                    steerers[steering++] = k;
                }
            }
            u32 touching = 0;
            if (steering != 0)
            {
                NearestWithinEachWide(*gCombat, &searches, steering);
                touching = NearestTouchesWide(searches, radius, bodyReach, steering);
            }
            for (u32 s = 0; s < steering; ++s)
            {
                const u32 k = steerers[s];
                CUnit* walker = walking[k];
                SteerFromNearest(walker, steps.lookAhead + 2 * k, walker->mVelocity,
                                 steps.heading + 2 * k, turns, searches.nearest[s],
                                 searches.distance[s], bodyReach[s], (touching >> s & 1) != 0);
            }
            waiting = 0;
        }
        return;
    }
#endif
    for (u32 i = 0; i < count; ++i)
    {
        men[i].PlanMove(turns);
    }
}

bool CUnit::SteersAndCollides() const
{
    return SteersAndCollides(mSquad->IsInMelee());
}

void CUnit::AvoidNeighbours(const float lookAhead[2], const float velocity[2])
{
    if (!SteersAndCollides())
    {
        return;
    }
    float heading[2];
    UnitOf(velocity, heading);
    SteerRoundNeighbours(lookAhead, velocity, heading, nullptr);
}

namespace
{
// The nearest man on a steering man's ways found so far, the blocker; of those equally near,
// the first in the order of the nearby cells, which does not hang on the order the men are
// looked at in. Steering is planned before any man steps: every man stands where he was
// listed, and no body is larger than the largest. Only a friend of another squad can take the
// long path, and only when he goes elsewhere: his heading is needed for nobody else, and every
// other man outside the step's box lies on no path. The ways are taken only for a body that
// does not hold his start, which lies on every way from him; the look-ahead's only when such a
// friend of another squad goes elsewhere.
struct SBlockerSearch
{
    const CUnit& man;
    const float* lookAhead;
    const float* velocity;
    const float* heading;
    const CBattleSquad* squad;
    // The blocker's entry of the near list, which holds where he stands, his radius and side.
    const SNearMan* blocker = nullptr;
    float distance = 0;
    u32 key = 0;
    float stepEnd[2];
    std::optional<SWay> stepWay;
    std::optional<SWay> aheadWay;

    SBlockerSearch(const CUnit& steering, const float ahead[2], const float step[2],
                   const float unit[2])
        : man(steering), lookAhead(ahead), velocity(step), heading(unit), squad(steering.mSquad)
    {
    }
    const float* StepEnd()
    {
        stepEnd[0] = man.mPosition[0] + velocity[0];
        stepEnd[1] = man.mPosition[1] + velocity[1];
        return stepEnd;
    }
    // Whether the body round the point lies on the step's way, or for a friend of another
    // squad who goes elsewhere on the look-ahead's.
    bool LiesOnWay(const CUnit* other, const float at[2], float reach, bool friendOfAnotherSquad)
    {
        if (friendOfAnotherSquad)
        {
            float theirs[2];
            UnitOf(other->mVelocity, theirs);
            if (Dot2(heading, theirs) <= SAME_WAY_COSINE)
            {
                if (!aheadWay)
                {
                    aheadWay.emplace(man.mPosition, lookAhead);
                }
                return aheadWay->Holds(at, reach);
            }
        }
        if (!stepWay)
        {
            stepWay.emplace(man.mPosition, StepEnd());
        }
        return stepWay->Holds(at, reach);
    }
    __attribute__((always_inline)) void Consider(const SNearMan& near, u32 nearKey)
    {
        ConsiderAt(near, nearKey, DistanceSquared(near.mListed, man.mPosition));
    }
    // Consider with his squared distance from where the other was listed already known.
    __attribute__((always_inline)) void ConsiderAt(const SNearMan& near, u32 nearKey,
                                                   float nearDistance)
    {
        // Only a nearer man, or one as near and earlier, can take the blocker's place.
        const CUnit* other = near.mMan;
        if ((blocker != nullptr && nearDistance > distance) || other == &man)
        {
            return;
        }
        // The squared distance is the first test of SWay::Holds, bit for bit.
        const float reach = near.mRadius + man.mRadius;
        if (nearDistance > reach * reach &&
            !LiesOnWay(other, near.mListed, reach,
                       near.mSquad != squad && near.mSide == squad->mSide))
        {
            return;
        }
        if (blocker == nullptr || nearDistance < distance ||
            (nearDistance == distance && nearKey < key))
        {
            blocker = &near;
            distance = nearDistance;
            key = nearKey;
        }
    }
    // The men of the step's box, and of the look-ahead's those who can still be the blocker.
    void SearchBoxes(float bodyReach);
};

__attribute__((noinline)) void SBlockerSearch::SearchBoxes(float bodyReach)
{
    const CCombat* combat = gCombat;
    const float* position = man.mPosition;
    s32 cell[2];
    CCombat::CellOf(position, cell);
    // The men of the step's box are tried nearest first, and of those as near the first in
    // the order of the cells: the first of them on his way is the blocker. He himself, the
    // nearest of all, is never the blocker and is left out.
    const SPathBox stepBox(position, StepEnd(), bodyReach);
    const SPathBox aheadBox(position, lookAhead, bodyReach);
    u16 entries[NEAR_COLLECT_SIZE];
    float distances[NEAR_COLLECT_SIZE];
    u32 found = 0;
    if (blocker == nullptr)
    {
        found = combat->CollectListedDistances(cell, stepBox.low, stepBox.high, position,
                                               man.OwnNearEntry(), entries, distances);
    }
    for (u32 k = 0; k < UNTRIED_PAD; ++k)
    {
        distances[found + k] = NOT_A_DISTANCE;
    }
    for (u32 left = found; left > 0 && blocker == nullptr;)
    {
        const u32 nearest = NearestUntried(distances, entries, left, combat->mNearKeys);
        const u16 entry = entries[nearest];
        Consider(combat->mNearList[entry], combat->mNearKeys[entry]);
        // Tried: the last untried takes his place.
        --left;
        entries[nearest] = entries[left];
        distances[nearest] = distances[left];
        distances[left] = NOT_A_DISTANCE;
    }
    // The rest of the look-ahead's box, for friends of other squads no further than the
    // blocker.
    float low[2] = {aheadBox.low[0], aheadBox.low[1]};
    float high[2] = {aheadBox.high[0], aheadBox.high[1]};
    if (blocker != nullptr)
    {
        const float reach = BlockerReach(distance);
        for (u32 i = 0; i < 2; ++i)
        {
            low[i] = low[i] > position[i] - reach ? low[i] : position[i] - reach;
            high[i] = high[i] < position[i] + reach ? high[i] : position[i] + reach;
        }
    }
    // Every man listed inside the step's box was looked at already.
    const bool insideStepBox = low[0] >= stepBox.low[0] && low[1] >= stepBox.low[1] &&
                               high[0] <= stepBox.high[0] && high[1] <= stepBox.high[1];
    if (low[0] <= high[0] && low[1] <= high[1] && !insideStepBox)
    {
        found = combat->CollectListedEntries(cell, low, high, 0.0f, entries);
        for (u32 k = 0; k < found; ++k)
        {
            const SNearMan& near = combat->mNearList[entries[k]];
            if (near.mSquad != squad && near.mSide == squad->mSide &&
                !stepBox.MayHold(near.mListed) && aheadBox.MayHold(near.mListed))
            {
                Consider(near, combat->mNearKeys[entries[k]]);
            }
        }
    }
}
} // namespace

namespace
{
// The steering man turns to pass the blocker when he is a friend; an enemy in the way is met,
// not passed. The blocker is read from his entry of the near list, which the search has just
// read: plans are made before anybody steps, so he stands where he was listed.
__attribute__((always_inline)) inline void TurnRound(CUnit* man, const SNearMan* blocker,
                                                     const float heading[2], CSteeringTurns* turns)
{
    if (blocker == nullptr || blocker->mSide != man->mSquad->mSide)
    {
        return;
    }
    if (turns != nullptr)
    {
        turns->Add(man, blocker->mListed, blocker->mRadius, heading);
        return;
    }
    float chosen[2];
    SteeringTurn(man->mPosition, blocker->mListed, blocker->mRadius + man->mRadius, heading,
                 chosen);
    man->mAvoid[0] += chosen[0];
    man->mAvoid[1] += chosen[1];
}
} // namespace

namespace
{
// Steering past its first search: the blocker search with the nearest man already considered,
// and the turn. Not inlined into Steer, which as a rule needs no more.
__attribute__((noinline)) void SteerBySearch(CUnit* man, const float lookAhead[2],
                                             const float velocity[2], const float heading[2],
                                             CSteeringTurns* turns, u16 nearestEntry,
                                             float nearestDistance, float bodyReach)
{
    const CCombat* combat = gCombat;
    SBlockerSearch search(*man, lookAhead, velocity, heading);
    if (nearestEntry != NO_NEAR_ENTRY)
    {
        // The search's squared distance is Consider's, from the same listed point, to the bit.
        search.ConsiderAt(combat->mNearList[nearestEntry], combat->mNearKeys[nearestEntry],
                          nearestDistance);
    }
    if (search.blocker == nullptr || BlockerReach(search.distance) > bodyReach)
    {
        search.SearchBoxes(bodyReach);
    }
    TurnRound(man, search.blocker, heading, turns);
}

// Whether the nearest man found by the first search touches the steering man
// (SBlockerSearch::ConsiderAt's first test, to the bit) so near that every man of the
// look-ahead's box no further than him lies inside the step box too, which holds every point
// within the body reach of the man: nobody is left to look at, and he is the blocker without a
// search.
inline bool NearestTouches(const CUnit& man, u16 nearestEntry, float nearestDistance,
                           float bodyReach)
{
    if (nearestEntry == NO_NEAR_ENTRY)
    {
        return false;
    }
    const float reach = gCombat->mNearList[nearestEntry].mRadius + man.mRadius;
    return !(nearestDistance > reach * reach) && !(BlockerReach(nearestDistance) > bodyReach);
}

// Steering from the nearest man within the first search's reach (NearestListedWithin's share of
// a share of the body reach), and whether he touches the steering man (NearestTouches): then he
// is the blocker, else the blocker search goes on past him.
__attribute__((always_inline)) inline void
SteerFromNearest(CUnit* man, const float lookAhead[2], const float velocity[2],
                 const float heading[2], CSteeringTurns* turns, u16 nearestEntry,
                 float nearestDistance, float bodyReach, bool touches)
{
    if (touches)
    {
        const SNearMan* nearest = &gCombat->mNearList[nearestEntry];
        if (nearest->mMan != man)
        {
            TurnRound(man, nearest, heading, turns);
            return;
        }
    }
    SteerBySearch(man, lookAhead, velocity, heading, turns, nearestEntry, nearestDistance,
                  bodyReach);
}

// Men no larger than the largest of the battle and outside both boxes lie on neither path.
inline float BodyReach(const CUnit& man)
{
    return gCombat->mLargestRadius + man.mRadius;
}

// Most men stand nearly in another's body. The nearest man within a share of the step box's
// reach round him is then the nearest of the whole box, as every other man of it lies further;
// as he touches him he is the blocker. The step box holds every point within that reach: its
// edges lie at least the body reach beyond him.
inline float FirstSearchReach(float bodyReach)
{
    return bodyReach * NEAREST_FIRST_SHARE;
}

__attribute__((always_inline)) inline void Steer(CUnit* man, const float lookAhead[2],
                                                 const float velocity[2], const float heading[2],
                                                 CSteeringTurns* turns)
{
    const float bodyReach = BodyReach(*man);
    float nearestDistance;
    const u16 nearestEntry = gCombat->NearestListedWithin(
        man->mPosition, FirstSearchReach(bodyReach), man->OwnNearEntry(), &nearestDistance);
    SteerFromNearest(man, lookAhead, velocity, heading, turns, nearestEntry, nearestDistance,
                     bodyReach, NearestTouches(*man, nearestEntry, nearestDistance, bodyReach));
}
} // namespace

void CUnit::SteerRoundNeighbours(const float lookAhead[2], const float velocity[2],
                                 const float heading[2], CSteeringTurns* turns)
{
    Steer(this, lookAhead, velocity, heading, turns);
}

namespace
{
static_assert(MAX_RETRY_DEPTH > 0, "a refused first try is tried again");

// TryMove(push, 0) for a man who steers and collides, as MoveWithCollisions asks it for every
// step it gathers for: the bodies at the target decide at once (TakeBodiesAtTarget writes
// whether he stands in any), and only a refused step goes on to the shorter tries.
__attribute__((always_inline)) inline u32 TryFirstMove(CUnit* man, float push[2])
{
    man->mColliding = 0;
    const float target[2] = {man->mPosition[0] + man->mVelocity[0],
                             man->mPosition[1] + man->mVelocity[1]};
    push[0] = 0;
    push[1] = 0;
    u32 refusedAfter = 0;
    if (!man->TakeBodiesAtTarget(target, push, &refusedAfter))
    {
        man->mPosition[0] = target[0];
        man->mPosition[1] = target[1];
        return refusedAfter & REFUSED_PUSHES;
    }
    man->mColliding = 1;
    man->mVelocity[0] *= RETRY_SLOWDOWN;
    man->mVelocity[1] *= RETRY_SLOWDOWN;
    if ((refusedAfter & REFUSED_RETRIES) != 0)
    {
        man->RefuseTries(push, 1);
    }
    else
    {
        man->TryMove(push, 1);
    }
    return 0;
}
} // namespace

__attribute__((always_inline)) inline void CUnit::StepWithCollisions(bool squadInMelee,
                                                                     bool squadRuns)
{
    if (!IsAlive() || mStartDelay > 0)
    {
        return;
    }
    if (!mOverlapping)
    {
        Normalise2(mAvoid);
        mVelocity[0] += mAvoid[0] * AVOID_WEIGHT;
        mVelocity[1] += mAvoid[1] * AVOID_WEIGHT;
    }
    const float length = Length2(mVelocity);
    const float step = StepLength(squadRuns);
    // Normalised with the length just taken, then cut to the step.
    Normalise2ByLength(mVelocity, length);
    const float travel = step >= length ? length : step;
    mVelocity[0] *= travel;
    mVelocity[1] *= travel;

    // The cells round where he stood serve the whole pass; only collisions and the snap read
    // them.
    const float start[2] = {mPosition[0], mPosition[1]};
    const bool steps = mVelocity[0] != 0 || mVelocity[1] != 0;
    const bool gathered = steps && SteersAndCollides(squadInMelee);
    if (steps && !gathered)
    {
        // TryMove without its tests: nothing stops the step of a man who does not collide.
        mOverlapping = 0;
        mColliding = 0;
        mPosition[0] += mVelocity[0];
        mPosition[1] += mVelocity[1];
    }
    else if (gathered)
    {
        // Every point his tries reach lies within the step and a push of where he stood: the
        // shorter tries lie on the step, and both pushes start from its end.
        const float reach = mRadius + (travel + PUSH_LENGTH) * MOVE_REACH_ROOM;
        gCombat->PlanGathering(start, reach);
        float push[2];
        const u32 refusedAfter = TryFirstMove(this, push);
        if (mOverlapping)
        {
            Normalise2(push);
            push[0] *= PUSH_LENGTH;
            push[1] *= PUSH_LENGTH;
            // A man deep inside a body in a crowd can be pushed neither way.
            const bool refused = (refusedAfter & REFUSED_PUSHES) != 0 &&
                                 push[0] * push[0] + push[1] * push[1] <= MOST_PUSH_SQUARED;
            mVelocity[0] = push[0];
            mVelocity[1] = push[1];
            TryOrRefuse(refused);
            if (mColliding)
            {
                mVelocity[0] = -push[0];
                mVelocity[1] = -push[1];
                TryOrRefuse(refused);
            }
        }
    }
    const float offset[2] = {mPosition[0] - mDestination[0], mPosition[1] - mDestination[1]};
    // A man already on his destination could only be put where he stands; one whose squared
    // offset is beyond the snap's needs no root to be left where he is.
    if (offset[0] * offset[0] + offset[1] * offset[1] < SNAP_SUM_BOUND &&
        Length2(offset) < SNAP_DISTANCE && !IsOnDestination())
    {
        if (!gathered)
        {
            gCombat->SetGatherPoint(start);
        }
        SnapToPoint(mDestination);
    }
    gCombat->UpdateNearEntry(OwnNearEntry(), mPosition);
}

void CUnit::MoveWithCollisions()
{
    StepWithCollisions(mSquad->IsInMelee(), mSquad->IsAtRunPace());
}

void CUnit::MoveMenWithCollisions(CUnit* men, u32 count)
{
    if (count == 0)
    {
        return;
    }
    const CBattleSquad& squad = *men[0].mSquad;
    const bool inMelee = squad.IsInMelee();
    const bool runs = squad.IsAtRunPace();
    for (u32 i = 0; i < count; ++i)
    {
        men[i].StepWithCollisions(inMelee, runs);
    }
}

u32 CUnit::TryMove(float* push, u32 depth)
{
    mOverlapping = 0;
    mColliding = 0;
    const float target[2] = {mPosition[0] + mVelocity[0], mPosition[1] + mVelocity[1]};
    if (push != nullptr)
    {
        push[0] = 0;
        push[1] = 0;
    }
    bool blocked = false;
    u32 refusedAfter = 0;
    // Only the first try of a step lets a man out of a body he stands in; for every other any
    // body at the target refuses the step.
    if (SteersAndCollides() && (depth != 0 || push == nullptr))
    {
        blocked = IsAnyBodyAtTarget(target);
    }
    else if (SteersAndCollides())
    {
        blocked = TakeBodiesAtTarget(target, push, &refusedAfter);
    }
    if (!blocked)
    {
        mPosition[0] = target[0];
        mPosition[1] = target[1];
        mColliding = 0;
        return refusedAfter & REFUSED_PUSHES;
    }
    mColliding = 1;
    if (depth < MAX_RETRY_DEPTH)
    {
        mVelocity[0] *= RETRY_SLOWDOWN;
        mVelocity[1] *= RETRY_SLOWDOWN;
        if ((refusedAfter & REFUSED_RETRIES) != 0)
        {
            RefuseTries(push, depth + 1);
        }
        else
        {
            TryMove(push, depth + 1);
        }
    }
    return 0;
}

void CUnit::RefuseTries(float* push, u32 depth)
{
    mOverlapping = 0;
    mColliding = 1;
    if (push != nullptr)
    {
        push[0] = 0;
        push[1] = 0;
    }
    for (; depth < MAX_RETRY_DEPTH; ++depth)
    {
        mVelocity[0] *= RETRY_SLOWDOWN;
        mVelocity[1] *= RETRY_SLOWDOWN;
    }
}

template <typename Visit> bool CUnit::VisitGatheredBodiesAt(const float point[2], Visit visit) const
{
    const CCombat* combat = gCombat;
    const u32 count = combat->mGatheredManCount;
    const float* xs = combat->mGatheredX;
    const float* ys = combat->mGatheredY;
    const float* radii = combat->mGatheredRadii;
#if defined(__SSE2__)
    // Four bodies at a time, each lane the scalar test's arithmetic; the last four cut to those
    // before the end (the arrays are padded).
    const __m128 pointX = _mm_set1_ps(point[0]);
    const __m128 pointY = _mm_set1_ps(point[1]);
    const __m128 radius = _mm_set1_ps(mRadius);
    constexpr u32 ALL_FOUR = 15;
    for (u32 i = 0; i < count; i += 4)
    {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i), pointX);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i), pointY);
        const __m128 distance = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const __m128 reach = _mm_add_ps(_mm_loadu_ps(radii + i), radius);
        const u32 left = count - i;
        u32 inside = u32(_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_mul_ps(reach, reach)))) &
                     (left >= 4 ? ALL_FOUR : (1u << left) - 1);
        for (; inside != 0; inside &= inside - 1)
        {
            if (visit(i + u32(__builtin_ctz(inside))))
            {
                return true;
            }
        }
    }
#else
    for (u32 i = 0; i < count; ++i)
    {
        const float other[2] = {xs[i], ys[i]};
        const float reach = radii[i] + mRadius;
        if (DistanceSquared(other, point) < reach * reach && visit(i))
        {
            return true;
        }
    }
#endif
    return false;
}

u16 CUnit::OwnNearEntry() const
{
    const CCombat* combat = gCombat;
    return mNearEntry != NO_NEAR_ENTRY && combat->mNearList[mNearEntry].mMan == this
               ? mNearEntry
               : NO_NEAR_ENTRY;
}

bool CUnit::TakeBodiesAtTarget(const float target[2], float push[2], u32* refusedAfter)
{
    // The bodies at the target, few as a rule: the last of them in the order of the cells
    // decides, and those he stands in push him out of them in that order. Each one's key above
    // its entry in the near list orders them with one number (the keys differ).
    const u16 own = OwnNearEntry();
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return TakeBodiesAtTargetWide(*gCombat, target, mPosition, mRadius, OwnKey(own), push,
                                      refusedAfter, &mOverlapping);
    }
#endif
    return TakeBodiesAtTargetFour(target, own, push, refusedAfter);
}

bool CUnit::TakeBodiesAtTargetFour(const float target[2], u16 own, float push[2],
                                   u32* refusedAfter)
{
    SBodiesAtTarget bodies;
    FindBodiesAtTarget(target, own, &bodies);
    mOverlapping = bodies.standingInCount != 0 ? 1 : 0;
    *refusedAfter = bodies.refusedAfter;
    if (IsRefusedBy(bodies))
    {
        return true;
    }
    SortStandingIn(&bodies);
    AddPushesOneByOne(*gCombat, mPosition, bodies, push);
    return false;
}

void CUnit::FindBodiesAtTarget(const float target[2], u16 own, SBodiesAtTarget* bodies) const
{
    const CCombat* combat = gCombat;
    bodies->any = 0;
    bodies->standingInCount = 0;
    bodies->standingGroupCount = 0;
    bodies->last = 0;
    bodies->refusedAfter = 0;
    VisitGatheredBodiesAt(
        target,
        [&](u32 i)
        {
            if (combat->mGatheredEntries[i] == own)
            {
                return false;
            }
            // A man already inside another's body is let through and pushed out of it.
            const float other[2] = {combat->mGatheredX[i], combat->mGatheredY[i]};
            const float reach = combat->mGatheredRadii[i] + mRadius;
            const float fromStart = DistanceSquared(other, mPosition);
            const float toTarget = DistanceSquared(other, target);
            const u32 standsIn = fromStart < reach * reach ? 1 : 0;
            const bool holdsRetries = IsHeldWithRoom(toTarget, reach, RETRY_HOLD_ROOM) &&
                                      IsHeldWithRoom(fromStart, reach, RETRY_HOLD_ROOM);
            bodies->refusedAfter |=
                (holdsRetries ? REFUSED_RETRIES : 0) |
                (IsHeldWithRoom(toTarget, reach, PUSH_HOLD_ROOM) ? REFUSED_PUSHES : 0);
            const u32 key = combat->mGatheredKeys[i];
            const u32 ranked = key << 1 | standsIn;
            bodies->last = bodies->any == 0 || ranked > bodies->last ? ranked : bodies->last;
            bodies->any = 1;
            if (standsIn != 0)
            {
                bodies->standingIn[bodies->standingInCount++] =
                    u64(key) << BODY_ENTRY_BITS | combat->mGatheredEntries[i];
            }
            return false;
        });
}

bool CUnit::IsAnyBodyAtTarget(const float target[2]) const
{
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return IsAnyBodyAtWide(*gCombat, target, mRadius, OwnKey(OwnNearEntry()));
    }
#endif
    gCombat->FinishGathering();
    return IsAnyBodyAt(target);
}

bool CUnit::IsAnyBodyAt(const float point[2]) const
{
    // The first body visited is as a rule another man's: his own is told by its man.
    const CCombat* combat = gCombat;
    return VisitGatheredBodiesAt(
        point, [&](u32 i) { return combat->mNearList[combat->mGatheredEntries[i]].mMan != this; });
}

namespace
{
// Whether the other man, if he is not the man himself nor dead, stands where the man's body at
// the point would overlap his: where he stands is read from the man, not from the near list.
bool KeepsOffPoint(const CUnit* other, const CUnit* man, const float point[2])
{
    const float reach = other->mRadius + man->mRadius;
    return other != man && !other->IsDead() &&
           DistanceSquared(other->mPosition, point) < reach * reach;
}

#if defined(__x86_64__)
// Of the men SnapToPoint collects round the point (those listed inside the box of the man's and
// the largest radius round it widened by the slack, CollectListedEntries's test of where they
// were listed), whether one keeps him off it, tested eight entries at a time in the squares of
// FindBodySpanWide, which hold every man listed inside that box, and each man as he is found:
// the first one who does decides.
__attribute__((target("avx2,popcnt"))) bool IsPointKeptWide(const CCombat& combat, const CUnit* man,
                                                            const float point[2])
{
    s32 span[4];
    if (!FindBodySpanWide(combat, point, man->mRadius, span))
    {
        return false;
    }
    const float box = man->mRadius + combat.mLargestRadius;
    const float slack = combat.mNearSlack;
    const float low[2] = {point[0] - box, point[1] - box};
    const float high[2] = {point[0] + box, point[1] + box};
    const __m256 fromX = _mm256_set1_ps(low[0] - slack);
    const __m256 fromY = _mm256_set1_ps(low[1] - slack);
    const __m256 toX = _mm256_set1_ps(high[0] + slack);
    const __m256 toY = _mm256_set1_ps(high[1] + slack);
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = combat.mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < end; i += NEAR_WIDE_LANES)
        {
            u32 inside = ListedLanesInBox(combat, i, end, fromX, toX, fromY, toY);
            for (; inside != 0; inside &= inside - 1)
            {
                const u32 entry = i + u32(__builtin_ctz(inside));
                if (KeepsOffPoint(combat.mNearList[entry].mMan, man, point))
                {
                    return true;
                }
            }
        }
    }
    return false;
}
#endif
} // namespace

void CUnit::SnapToPoint(const float point[2])
{
    const CCombat* combat = gCombat;
    bool kept = false;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        kept = IsPointKeptWide(*combat, this, point);
    }
    else
#endif
    {
        const float box = mRadius + combat->mLargestRadius;
        const float low[2] = {point[0] - box, point[1] - box};
        const float high[2] = {point[0] + box, point[1] + box};
        u16 entries[NEAR_COLLECT_SIZE];
        const u32 found = combat->CollectListedEntries(combat->mGatherCell, low, high,
                                                       combat->mNearSlack, entries);
        for (u32 k = 0; k < found && !kept; ++k)
        {
            kept = KeepsOffPoint(combat->mNearList[entries[k]].mMan, this, point);
        }
    }
    if (!kept)
    {
        mPosition[0] = point[0];
        mPosition[1] = point[1];
    }
}

s32 CUnit::CountBlockers(const float point[2]) const
{
    SBlockerBodies bodies;
    GatherBlockerBodies(&bodies);
    return CountBlockersAmong(bodies, point, bodies.count);
}

void CUnit::GatherBlockerBodies(SBlockerBodies* gathered) const
{
    SBlockerBody* bodies = gathered->body;
    s32 count = 0;
    s32 touching = 0;
    float largest = 0;
    for (u32 i = 0; i < mSquad->mNumUnits; ++i)
    {
        const CUnit& other = mSquad->mUnits[i];
        if (&other != this && !other.IsDead())
        {
            bodies[count++] = {{other.mPosition[0], other.mPosition[1]},
                               other.mRadius,
                               DistanceSquared(other.mPosition, mPosition)};
            largest = other.mRadius > largest ? other.mRadius : largest;
            const float reach = other.mRadius + mRadius;
            touching += bodies[count - 1].distance <= reach * reach ? 1 : 0;
        }
    }
    gathered->count = count;
    gathered->largestRadius = largest;
    gathered->touching = touching;
}

s32 CUnit::CountBlockersAmong(const SBlockerBodies& bodies, const float point[2], s32 enough) const
{
    s32 blockers = 0;
    // Men of a squad share their radius as a rule: the box of his own passes over most of them.
    const SPathBox box(mPosition, point, 2 * mRadius);
    const SWay way(mPosition, point);
    const float reach2 = WayReachSquared(way.lengthSquared, bodies.largestRadius + mRadius);
    for (s32 i = 0; i < bodies.count && blockers < enough; ++i)
    {
        const SBlockerBody& other = bodies.body[i];
        if (other.distance > reach2)
        {
            continue;
        }
        if ((other.radius > mRadius || box.MayHold(other.position)) &&
            way.Holds(other.position, other.radius + mRadius))
        {
            ++blockers;
        }
    }
    return blockers;
}

void CUnit::FaceAlong(const float v[2])
{
    // Men fighting where they stand, and men walking on at the same pace, face along the same
    // vector tick after tick: the turn keeps the check inline and calls out for a new vector.
    if (!mHeadingKnown || std::memcmp(v, mHeadingFrom, sizeof(mHeadingFrom)) != 0)
    {
        mHeadingFacing = HeadingFacing(v);
        std::memcpy(mHeadingFrom, v, sizeof(mHeadingFrom));
        mHeadingKnown = 1;
    }
    mWantedFacing = mHeadingFacing;
}

__attribute__((always_inline)) inline void CUnit::Turn(bool squadFixed)
{
    if (!IsAlive())
    {
        return;
    }
    if (!mEngaged && mTarget == nullptr)
    {
        if (mVelocity[0] != 0 || mVelocity[1] != 0)
        {
            FaceAlong(mVelocity);
        }
        else
        {
            mWantedFacing = mSquad->mFacing;
        }
    }
    else
    {
        mTurnRate = mTurnRate > ENGAGED_TURN_RATE ? mTurnRate : ENGAGED_TURN_RATE;
        const float toward[2] = {mTarget->mPosition[0] - mPosition[0],
                                 mTarget->mPosition[1] - mPosition[1]};
        FaceAlong(toward);
    }
    // The turn works on locals and writes the man once: the build does not take the type rules
    // for aliasing, so each store to him would have his other fields read again.
    const float facing = mFacing;
    if (squadFixed)
    {
        mWantedFacing = facing;
        return;
    }
    const float wanted = mWantedFacing;
    if (wanted == facing)
    {
        mTurnRate = UNIT_START_TURN_RATE;
        return;
    }
    const float rate = mTurnRate;
    const float step = 2 * rate;
    if (FloatAbs(WrapAngle180(wanted - facing)) <= step || IsNearlyFacing(facing, wanted))
    {
        mFacing = wanted;
        mTurnRate = UNIT_START_TURN_RATE;
        return;
    }
    const float grown = TURN_RATE_GROWTH * rate;
    mTurnRate = grown < MAX_TURN_RATE ? grown : MAX_TURN_RATE;
    float d = wanted - facing;
    if (d > DEGREES_PER_HALF_TURN || d < -DEGREES_PER_HALF_TURN)
    {
        d = -d;
    }
    d = d < -step ? -step : (d > step ? step : d);
    mFacing = WrapAngle360(facing + d);
}

void CUnit::UpdateFacing()
{
    Turn(mSquad->IsFixed());
}

void CUnit::UpdateFacings(CUnit* men, u32 count)
{
    if (count == 0)
    {
        return;
    }
    // Whether the squad is fixed is asked once: no man's turn changes it.
    const bool fixed = men[0].mSquad->IsFixed();
    for (u32 i = 0; i < count; ++i)
    {
        men[i].Turn(fixed);
    }
}
