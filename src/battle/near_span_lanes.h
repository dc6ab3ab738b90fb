// The squares of the near list a search reads, four lanes at a time: the edges of the box round
// a point (BoxEdgeLanes), the cells round the gathering's (NearbyCellLanes) and the span of
// squares, first and last column and row, where a man inside the box can have been listed. The
// ground queries of combat_ground.cpp take them for every search; they are inline here so that
// the first try of a step (FindBodySpanWide) finds its squares without a call of its own. The
// permutations that pack a group's chosen lanes to the front (LANE_PACKING) serve both too.
#pragma once

#include "battle/combat.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>

// The four edges of BoxEdges at once, each lane the scalar truncation, conversion back and
// comparison.
inline void BoxEdgeLanes(const float low[2], const float high[2], float slack, __m128i* squares,
                         __m128i* cells)
{
    const __m128 edges =
        _mm_setr_ps(low[0] - slack, low[1] - slack, high[0] + slack, high[1] + slack);
    const __m128i truncated = _mm_cvttps_epi32(edges);
    const __m128i below = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), edges));
    *squares = _mm_add_epi32(truncated, below);
    // Division by the cell's four squares toward zero: the negative ones rounded up first.
    static_assert(OCCUPANCY_CELL_SQUARES == 4, "the cells are divided by shifts of two bits");
    const __m128i roundUp = _mm_srli_epi32(_mm_srai_epi32(truncated, 31), 30);
    *cells = _mm_srai_epi32(_mm_add_epi32(truncated, roundUp), 2);
}
#endif

#if defined(__x86_64__)
#include <immintrin.h>

// For each mask of eight lanes, the lanes it holds in their order, one byte each from the
// lowest: the permutation that packs those lanes to the front.
struct SLanePacking
{
    u64 lanes[1u << NEAR_WIDE_LANES];

    constexpr SLanePacking() : lanes()
    {
        for (u32 mask = 0; mask < (1u << NEAR_WIDE_LANES); ++mask)
        {
            u32 packed = 0;
            for (u32 lane = 0; lane < NEAR_WIDE_LANES; ++lane)
            {
                if ((mask >> lane & 1) != 0)
                {
                    lanes[mask] |= u64(lane) << (8 * packed++);
                }
            }
        }
    }
};
inline constexpr SLanePacking LANE_PACKING;

// The permutation of LANE_PACKING for the mask, one lane an index.
__attribute__((target("avx2,popcnt"))) inline __m256i LanePackingOf(u32 mask)
{
    return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(s64(LANE_PACKING.lanes[mask])));
}

// The lanes whose bits the mask holds, all bits of each set.
__attribute__((target("avx2,popcnt"))) inline __m256i WideLanesOf(u32 mask)
{
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(s32(mask)), laneBits), laneBits);
}

// Both values of the pair, twice over.
__attribute__((target("avx2,popcnt"))) inline __m128i PairTwice(const s32 pair[2])
{
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair));
    return _mm_unpacklo_epi64(low, low);
}

// The nearby cells inside the grid, in the order left, top, right, bottom: from cell - 1 but at
// least 0 to cell + 1 but at most the last.
__attribute__((target("avx2,popcnt"))) inline __m128i NearbyCellLanes(const s32 cell[2],
                                                                      const s32 counts[2])
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128i at = PairTwice(cell);
    const __m128i nearFirst = _mm_max_epi32(_mm_sub_epi32(at, one), _mm_setzero_si128());
    const __m128i nearLast =
        _mm_min_epi32(_mm_add_epi32(at, one), _mm_sub_epi32(PairTwice(counts), one));
    return _mm_blend_epi16(nearFirst, nearLast, 0xf0);
}

// The squares kept (left, top, right, bottom) with their rows kept inside the rows with men,
// into the span in the order left, right, top, bottom.
__attribute__((target("avx2,popcnt"))) inline void StoreListedRows(__m128i kept, const s32 rows[2],
                                                                   s32 span[4])
{
    constexpr s32 ANY_LOW = std::numeric_limits<s32>::min();
    constexpr s32 ANY_HIGH = std::numeric_limits<s32>::max();
    kept = _mm_max_epi32(kept, _mm_setr_epi32(ANY_LOW, rows[0], ANY_LOW, ANY_LOW));
    kept = _mm_min_epi32(kept, _mm_setr_epi32(ANY_HIGH, ANY_HIGH, ANY_HIGH, rows[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(span),
                     _mm_shuffle_epi32(kept, _MM_SHUFFLE(3, 1, 2, 0)));
}

// ListedSquareSpan four lanes at a time from the box's edges (BoxEdgeLanes) and the nearby
// cells (NearbyCellLanes), in the order left, top, right, bottom: the high lanes negated so that
// one maximum takes the larger of the low edges and the smaller of the high.
__attribute__((target("avx2,popcnt"))) inline bool
SpanOfBoxLanes(__m128i boxSquares, __m128i boxCells, __m128i nearby, const s32 rows[2], s32 span[4])
{
    const __m128i flip = _mm_setr_epi32(1, 1, -1, -1);
    // Of the nearby cells the ones the box reaches.
    const __m128i reached = _mm_sign_epi32(
        _mm_max_epi32(_mm_sign_epi32(boxCells, flip), _mm_sign_epi32(nearby, flip)), flip);
    const __m128i firsts = _mm_unpacklo_epi64(reached, reached);
    const __m128i lasts = _mm_unpackhi_epi64(reached, reached);
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(firsts, lasts)) != 0)
    {
        return false;
    }
    // The box's squares kept inside the cells searched, and its rows inside the rows with men.
    static_assert(OCCUPANCY_CELL_SQUARES == 4,
                  "a cell's first square is its index shifted by two bits");
    const __m128i fromSquare = _mm_slli_epi32(firsts, 2);
    const __m128i toSquare =
        _mm_add_epi32(_mm_slli_epi32(lasts, 2), _mm_set1_epi32(OCCUPANCY_CELL_SQUARES - 1));
    StoreListedRows(_mm_min_epi32(_mm_max_epi32(boxSquares, fromSquare), toSquare), rows, span);
    return true;
}

// Whether every square of the box (BoxEdgeLanes) lies in one of the nearby cells
// (NearbyCellLanes), which lie inside the grid: SpanOfBoxLanes then keeps none of its squares
// inside them, and the box's squares are the span but for the rows with men. False as well for
// edges no square holds.
__attribute__((target("avx2,popcnt"))) inline bool IsBoxInsideNearby(__m128i boxSquares,
                                                                     __m128i nearby)
{
    // The nearby cells' squares, from the first of the first to the last of the last, the high
    // lanes negated so that one comparison tests all four edges.
    static_assert(OCCUPANCY_CELL_SQUARES == 4,
                  "a cell's first square is its index shifted by two bits");
    const __m128i lastSquare =
        _mm_setr_epi32(0, 0, OCCUPANCY_CELL_SQUARES - 1, OCCUPANCY_CELL_SQUARES - 1);
    const __m128i nearSquares = _mm_add_epi32(_mm_slli_epi32(nearby, 2), lastSquare);
    const __m128i flip = _mm_setr_epi32(1, 1, -1, -1);
    const __m128i outside =
        _mm_cmpgt_epi32(_mm_sign_epi32(nearSquares, flip), _mm_sign_epi32(boxSquares, flip));
    return _mm_movemask_epi8(outside) == 0;
}

// The lanes of the group of the near list from entry i, before the end, whose men were listed
// inside the box from low to high (its edges included), one bit each.
__attribute__((target("avx2,popcnt"), always_inline)) inline u32
ListedLanesInBox(const CCombat& combat, u32 i, u32 end, __m256 lowX, __m256 highX, __m256 lowY,
                 __m256 highY)
{
    const __m256 x = _mm256_loadu_ps(combat.mNearListedX + i);
    const __m256 y = _mm256_loadu_ps(combat.mNearListedY + i);
    const __m256 inX =
        _mm256_and_ps(_mm256_cmp_ps(x, lowX, _CMP_GE_OS), _mm256_cmp_ps(x, highX, _CMP_LE_OS));
    const __m256 inY =
        _mm256_and_ps(_mm256_cmp_ps(y, lowY, _CMP_GE_OS), _mm256_cmp_ps(y, highY, _CMP_LE_OS));
    return u32(_mm256_movemask_ps(_mm256_and_ps(inX, inY))) & WideLanesBefore(i, end);
}

// The squares of the near list, of the cells near the gathering's, where a man whose body can
// overlap one of the radius at the point can have been listed; false when there are none. A
// body at the target of a step lies within the reach of its gathering, so these hold the
// bodies at the target that the gathered men hold. Only where the processor has AVX2.
__attribute__((target("avx2,popcnt"))) inline bool
FindBodySpanWide(const CCombat& combat, const float point[2], float radius, s32 span[4])
{
    const float box = radius + combat.mLargestRadius;
    const float low[2] = {point[0] - box, point[1] - box};
    const float high[2] = {point[0] + box, point[1] + box};
    const s32 counts[2] = {combat.mCellsAcross, combat.mCellsDown};
    __m128i boxSquares;
    __m128i boxCells;
    BoxEdgeLanes(low, high, combat.mNearSlack, &boxSquares, &boxCells);
    const __m128i nearby = NearbyCellLanes(combat.mGatherCell, counts);
    // As a rule the box lies well inside the cells round the gathering.
    if (IsBoxInsideNearby(boxSquares, nearby))
    {
        StoreListedRows(boxSquares, combat.mListedRows, span);
        return true;
    }
    return SpanOfBoxLanes(boxSquares, boxCells, nearby, combat.mListedRows, span);
}
#endif
