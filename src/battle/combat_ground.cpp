// The occupancy of the ground by men: a counting sort of the man list into cells of 4 x 4
// squares, built once at the start of every tick, the living men sorted again by the square they
// stand on over the whole map, and the queries on it.
#include "battle/combat.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/near_span_lanes.h"
#include "kernel/report.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool gNearWideLanes = true;

static_assert(MAX_MAP_SQUARES / OCCUPANCY_CELL_SQUARES <= (1 << NEAR_ROW_BITS),
              "a near man's key holds the rows of the largest map");
static_assert(NEAR_ORDER_BITS + 2 * NEAR_ROW_BITS <= 32, "a near man's key fits 32 bits");
static_assert(MAX_COMBAT_MEN <= 0xffff, "square starts are 16-bit");
static_assert(MAX_COMBAT_MEN + NEAR_WIDE_LANES <= OCCUPANCY_LIST_SIZE,
              "the wide gathering writes a whole group of lanes past the last man gathered");

namespace
{
constexpr s32 NO_LISTED_SQUARE = -1; // a dead man's, or one off the grid
// After his step a man can be pushed a tenth of a square and put on his destination from within
// a tenth.
constexpr float MAN_SHIFTS_AFTER_STEP = 0.2f;
// Kept on the reach of the cell test so that rounding never leaves out a man on the edge.
constexpr float CELL_REACH_MARGIN = 0.01f;

#if defined(__x86_64__)
// Clears the first entries in whole blocks of sixteen, four blocks a step; the entries cleared.
__attribute__((target("avx2"))) u32 ClearBlocksWide(u16* first, u32 count)
{
    constexpr u32 LANES = 16;
    u32 k = 0;
#pragma GCC unroll 4
    for (; k + LANES <= count; k += LANES)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + k), _mm256_setzero_si256());
    }
    return k;
}
#endif

// Clears the square starts of the rows from rows[0] to rows[1] (none when the last lies before
// the first), and the two entries past their squares, which SortBySquares writes.
void ClearListedRows(const s32 rows[2], s32 across, u16* starts)
{
    if (rows[1] < rows[0])
    {
        return;
    }
    u16* first = starts + rows[0] * across;
    const u32 count = u32((rows[1] - rows[0] + 1) * across) + 2;
    u32 k = 0;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        k = ClearBlocksWide(first, count);
    }
#endif
#if defined(__SSE2__)
    // Eight entries a store: the rows of a battle are a few thousand squares.
    constexpr u32 LANES = 8;
    for (; k + LANES <= count; k += LANES)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + k), _mm_setzero_si128());
    }
#endif
    memset(first + k, 0, (count - k) * sizeof(u16));
}

#if defined(__x86_64__)
// RunningTotals sixteen entries at a time from counts[1] on, while whole blocks of sixteen are
// left: each half of a block is summed up to each lane as the eight-lane sums do, the low half's
// total is added to the high half and the total before the block to every lane. Sums of 16-bit
// wrapping numbers are the same in any order. The entry after the last summed.
__attribute__((target("avx2"))) u32 RunningTotalsWide(u16* counts, u32 count)
{
    constexpr u32 LANES = 16;
    u32 k = 1;
    __m256i before = _mm256_set1_epi16(s16(counts[0]));
    for (; k + LANES - 1 <= count; k += LANES)
    {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + k));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
        // Each half's last sum in every lane of that half.
        __m256i last = _mm256_shufflehi_epi16(x, 0xff);
        last = _mm256_unpackhi_epi64(last, last);
        x = _mm256_add_epi16(x, _mm256_permute2x128_si256(last, last, 0x08));
        x = _mm256_add_epi16(x, before);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + k), x);
        last = _mm256_shufflehi_epi16(x, 0xff);
        last = _mm256_unpackhi_epi64(last, last);
        before = _mm256_permute2x128_si256(last, last, 0x11);
    }
    return k;
}
#endif

// Sums counts[1 .. count] into running totals from counts[0], in place: each entry becomes the
// sum of itself and every entry before it, in 16-bit wrapping arithmetic.
void RunningTotals(u16* counts, u32 count)
{
    u32 k = 1;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        k = RunningTotalsWide(counts, count);
    }
#endif
#if defined(__SSE2__)
    // Eight entries at a time: three shifted additions make each lane the sum of its block up to
    // it, and the total before the block is added to every lane.
    constexpr u32 LANES = 8;
    __m128i before = _mm_set1_epi16(s16(counts[k - 1]));
    for (; k + LANES - 1 <= count; k += LANES)
    {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + k));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi16(x, before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + k), x);
        before = _mm_shufflehi_epi16(x, 0xff);
        before = _mm_unpackhi_epi64(before, before);
    }
#endif
    for (; k <= count; ++k)
    {
        counts[k] = u16(counts[k] + counts[k - 1]);
    }
}
} // namespace

namespace
{
// The rows of squares and the radius a build has found so far: the first and last row with a
// listed man, and the largest radius of the men in the cells.
struct SListedBounds
{
    s32 firstRow;
    s32 lastRow;
    float radius;
};

// The men from first to the end of the man list: each one's cell (-1 outside the grid), the
// square he is listed on (NO_LISTED_SQUARE for the dead and those outside) and his key, and the
// bounds they widen. Each man's own, in any order.
void PlaceMen(CCombat& combat, u32 first, SListedBounds* bounds)
{
    const s32 cellsAcross = combat.mCellsAcross;
    const s32 cellsDown = combat.mCellsDown;
    const s32 across = cellsAcross * OCCUPANCY_CELL_SQUARES;
    SListedBounds found = *bounds;
    for (u32 i = first; i < combat.mManCount; ++i)
    {
        const CUnit* man = combat.mMen[i];
        // Truncation and division toward zero, as the cells were always found: a man is inside
        // the grid when both truncations lie above minus a cell. His square there, the square he
        // stands on kept inside his cell, is the truncation itself, or 0 where it is negative
        // (from minus a cell up to 0 the cell is the first and the square below it); his cell
        // that square's.
        const s32 tx = s32(man->mPosition[0]);
        const s32 ty = s32(man->mPosition[1]);
        const s32 sx = tx > 0 ? tx : 0;
        const s32 sy = ty > 0 ? ty : 0;
        static_assert(OCCUPANCY_CELL_SQUARES == 4,
                      "a square's cell is its index shifted by two bits");
        const s32 cx = sx >> 2;
        const s32 cy = sy >> 2;
        const bool inside = tx > -OCCUPANCY_CELL_SQUARES && ty > -OCCUPANCY_CELL_SQUARES &&
                            cx < cellsAcross && cy < cellsDown;
        combat.mManCells[i] = inside ? cy * cellsAcross + cx : -1;
        combat.mManSquares[i] = NO_LISTED_SQUARE;
        if (!inside)
        {
            continue;
        }
        found.radius = man->mRadius > found.radius ? man->mRadius : found.radius;
        // A man is listed on the square he stood on, kept inside his cell. The dead take part in
        // no search and stay out of the list.
        if (man->IsDead())
        {
            continue;
        }
        combat.mManSquares[i] = sy * across + sx;
        combat.mManKeys[i] = (u32(cx) << NEAR_ROW_BITS | u32(cy)) << NEAR_ORDER_BITS | i;
        found.firstRow = sy < found.firstRow ? sy : found.firstRow;
        found.lastRow = sy > found.lastRow ? sy : found.lastRow;
    }
    *bounds = found;
}

#if defined(__x86_64__)
// PlaceMen eight men at a time for the whole groups of eight of the man list, each lane the
// scalar truncations, maxima, shifts and comparisons; where each stands, his radius and his
// state gathered through the list's pointers. The men placed.
__attribute__((target("avx2,popcnt"))) u32 PlaceMenWide(CCombat& combat, SListedBounds* bounds)
{
    constexpr u32 LANES = 8;
    const u32 groups = combat.mManCount / LANES;
    if (groups == 0)
    {
        return 0;
    }
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    const __m256i cellsAcross = _mm256_set1_epi32(combat.mCellsAcross);
    const __m256i cellsDown = _mm256_set1_epi32(combat.mCellsDown);
    const __m256i squaresAcross = _mm256_set1_epi32(across);
    const __m256i belowGrid = _mm256_set1_epi32(-OCCUPANCY_CELL_SQUARES);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i deadState = _mm256_set1_epi32(eUnitDead);
    const __m256i stateBits = _mm256_set1_epi32(0xff);
    const __m256i laneIndices = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i firstRow = _mm256_set1_epi32(bounds->firstRow);
    __m256i lastRow = _mm256_set1_epi32(bounds->lastRow);
    __m256 radius = _mm256_set1_ps(bounds->radius);
    // Every field is gathered from the first man's by each man's distance from him.
    const CUnit* origin = combat.mMen[0];
    const __m256i originAt = _mm256_set1_epi64x(s64(reinterpret_cast<uintptr_t>(origin)));
    const float* xs = &origin->mPosition[0];
    const float* ys = &origin->mPosition[1];
    const float* radii = &origin->mRadius;
    const int* states = reinterpret_cast<const int*>(&origin->mState);
    for (u32 i = 0; i < groups * LANES; i += LANES)
    {
        const __m256i low = _mm256_sub_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mMen + i)), originAt);
        const __m256i high = _mm256_sub_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mMen + i + 4)), originAt);
        const __m256 x =
            _mm256_set_m128(_mm256_i64gather_ps(xs, high, 1), _mm256_i64gather_ps(xs, low, 1));
        const __m256 y =
            _mm256_set_m128(_mm256_i64gather_ps(ys, high, 1), _mm256_i64gather_ps(ys, low, 1));
        const __m256 r = _mm256_set_m128(_mm256_i64gather_ps(radii, high, 1),
                                         _mm256_i64gather_ps(radii, low, 1));
        const __m256i state =
            _mm256_and_si256(_mm256_set_m128i(_mm256_i64gather_epi32(states, high, 1),
                                              _mm256_i64gather_epi32(states, low, 1)),
                             stateBits);
        const __m256i tx = _mm256_cvttps_epi32(x);
        const __m256i ty = _mm256_cvttps_epi32(y);
        const __m256i sx = _mm256_max_epi32(tx, zero);
        const __m256i sy = _mm256_max_epi32(ty, zero);
        const __m256i cx = _mm256_srai_epi32(sx, 2);
        const __m256i cy = _mm256_srai_epi32(sy, 2);
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(tx, belowGrid), _mm256_cmpgt_epi32(ty, belowGrid)),
            _mm256_and_si256(_mm256_cmpgt_epi32(cellsAcross, cx),
                             _mm256_cmpgt_epi32(cellsDown, cy)));
        const __m256i cell = _mm256_add_epi32(_mm256_mullo_epi32(cy, cellsAcross), cx);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(combat.mManCells + i),
                            _mm256_blendv_epi8(none, cell, inside));
        const __m256i listed = _mm256_andnot_si256(_mm256_cmpeq_epi32(state, deadState), inside);
        const __m256i square = _mm256_add_epi32(_mm256_mullo_epi32(sy, squaresAcross), sx);
        static_assert(NO_LISTED_SQUARE == -1, "a man left out has all bits of his square set");
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(combat.mManSquares + i),
                            _mm256_blendv_epi8(none, square, listed));
        const __m256i key = _mm256_or_si256(
            _mm256_slli_epi32(_mm256_or_si256(_mm256_slli_epi32(cx, NEAR_ROW_BITS), cy),
                              NEAR_ORDER_BITS),
            _mm256_add_epi32(_mm256_set1_epi32(s32(i)), laneIndices));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(combat.mManKeys + i), listed, key);
        firstRow = _mm256_blendv_epi8(firstRow, _mm256_min_epi32(firstRow, sy), listed);
        lastRow = _mm256_blendv_epi8(lastRow, _mm256_max_epi32(lastRow, sy), listed);
        // Each lane the scalar choice: the man's radius where it is greater.
        radius = _mm256_blendv_ps(radius, _mm256_max_ps(r, radius), _mm256_castsi256_ps(inside));
    }
    alignas(32) s32 firsts[LANES];
    alignas(32) s32 lasts[LANES];
    alignas(32) float largest[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), firstRow);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lasts), lastRow);
    _mm256_store_ps(largest, radius);
    for (u32 lane = 0; lane < LANES; ++lane)
    {
        bounds->firstRow = firsts[lane] < bounds->firstRow ? firsts[lane] : bounds->firstRow;
        bounds->lastRow = lasts[lane] > bounds->lastRow ? lasts[lane] : bounds->lastRow;
        bounds->radius = largest[lane] > bounds->radius ? largest[lane] : bounds->radius;
    }
    return groups * LANES;
}
#endif

#if defined(__x86_64__)
// CopyNearPlaces for the whole groups of eight entries, each field gathered from the eight
// entries of the near list; the entries copied.
__attribute__((target("avx2,popcnt"))) u32 CopyNearPlacesWide(CCombat& combat, u32 count)
{
    constexpr u32 LANES = 8;
    static_assert(sizeof(SNearMan) % sizeof(float) == 0, "the near list is gathered by floats");
    constexpr s32 STRIDE = s32(sizeof(SNearMan) / sizeof(float));
    const __m256i lanes =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(STRIDE));
    const u32 end = count / LANES * LANES;
    for (u32 entry = 0; entry < end; entry += LANES)
    {
        const SNearMan* near = combat.mNearList + entry;
        const __m256 x = _mm256_i32gather_ps(&near->mListed[0], lanes, sizeof(float));
        const __m256 y = _mm256_i32gather_ps(&near->mListed[1], lanes, sizeof(float));
        const __m256 radius = _mm256_i32gather_ps(&near->mRadius, lanes, sizeof(float));
        _mm256_storeu_ps(combat.mNearListedX + entry, x);
        _mm256_storeu_ps(combat.mNearListedY + entry, y);
        _mm256_storeu_ps(combat.mNearAtX + entry, x);
        _mm256_storeu_ps(combat.mNearAtY + entry, y);
        _mm256_storeu_ps(combat.mNearRadii + entry, radius);
    }
    return end;
}
#endif

// The near list's places and radii copied to the arrays beside it for its first count entries:
// where each was listed and where he stands, one array for each axis, and his radius.
void CopyNearPlaces(CCombat& combat, u32 count)
{
    u32 entry = 0;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        entry = CopyNearPlacesWide(combat, count);
    }
#endif
    for (; entry < count; ++entry)
    {
        const SNearMan& near = combat.mNearList[entry];
        combat.mNearListedX[entry] = near.mListed[0];
        combat.mNearListedY[entry] = near.mListed[1];
        combat.mNearAtX[entry] = near.mListed[0];
        combat.mNearAtY[entry] = near.mListed[1];
        combat.mNearRadii[entry] = near.mRadius;
    }
}
} // namespace

namespace
{
// A man's entry of the near list: where he was listed (where he stands), the man, his squad,
// radius and side.
void WriteNearMan(CUnit* man, SNearMan* near)
{
    const CBattleSquad* squad = man->mSquad;
#if defined(__SSE2__)
    // Put together in two registers and written as two halves: field by field, the compiler
    // works each field's address out again.
    static_assert(offsetof(SNearMan, mMan) == 8 && offsetof(SNearMan, mSquad) == 16 &&
                      offsetof(SNearMan, mRadius) == 24 && offsetof(SNearMan, mSide) == 28 &&
                      sizeof(SNearMan) == 32,
                  "a near man is two halves of 16 bytes");
    u64 place;
    memcpy(&place, man->mPosition, sizeof(place));
    u32 radius;
    memcpy(&radius, &man->mRadius, sizeof(radius));
    const u64 radiusAndSide = u64(radius) | u64(u8(squad->mSide)) << 32;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near),
                     _mm_set_epi64x(s64(reinterpret_cast<uintptr_t>(man)), s64(place)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near) + 1,
                     _mm_set_epi64x(s64(radiusAndSide), s64(reinterpret_cast<uintptr_t>(squad))));
#else
    memcpy(near->mListed, man->mPosition, sizeof(near->mListed));
    near->mMan = man;
    near->mSquad = squad;
    near->mRadius = man->mRadius;
    near->mSide = u8(squad->mSide);
#endif
}
} // namespace

void CCombat::BuildOccupancy()
{
    const s32 across = mCellsAcross * OCCUPANCY_CELL_SQUARES;
    // Only the last build's rows hold anything but zeros: cleared, every square's count starts
    // from zero. The count of the men listed on square q is taken at q + 2 (see SortBySquares).
    ClearListedRows(mListedRows, across, mSquareStarts);
    SListedBounds bounds = {mCellsDown * OCCUPANCY_CELL_SQUARES, -1, 0.0f};
    u32 placed = 0;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        placed = PlaceMenWide(*this, &bounds);
    }
#endif
    PlaceMen(*this, placed, &bounds);
    // Each listed man's place among the men listed on his square before him: the men in index
    // order.
    u16* counts = mSquareStarts + 2;
    const s32* squares = mManSquares;
    u16* ranks = mManRanks;
    const u32 manCount = mManCount;
    // Unrolled: the loop runs for every man, and its own steps were a third of it.
#pragma GCC unroll 4
    for (u32 i = 0; i < manCount; ++i)
    {
        const s32 square = squares[i];
        if (square == NO_LISTED_SQUARE)
        {
            continue;
        }
        const u16 rank = counts[square];
        counts[square] = u16(rank + 1);
        ranks[i] = rank;
    }
    mCellListsPending = 1;
    mLargestRadius = bounds.radius;
    mListedRows[0] = bounds.firstRow;
    mListedRows[1] = bounds.lastRow;
    mNearSlack = LargestStep() + MAN_SHIFTS_AFTER_STEP + CELL_REACH_MARGIN;
    SortBySquares();
}

void CCombat::ListMenInCells()
{
    if (mCellListsPending == 0)
    {
        return;
    }
    mCellListsPending = 0;
    // Locals for the arrays: the stores below would otherwise make the compiler read the
    // members again at every step.
    SOccupancyCell* cells = mOccupancyCells;
    s32* held = mHeldCells;
    for (u32 c = 0; c < mHeldCellCount; ++c)
    {
        cells[held[c]] = {nullptr, 0};
    }
    // Each man's place in his cell's run, the dead too: the men in index order.
    const s32* manCells = mManCells;
    u16* cellOrder = mManCellOrder;
    const u32 manCount = mManCount;
    u32 heldCount = 0;
    for (u32 i = 0; i < manCount; ++i)
    {
        const s32 cell = manCells[i];
        if (cell < 0)
        {
            continue;
        }
        // Read before the stores, which the compiler cannot tell from the cell's count.
        const u32 order = cells[cell].mCount;
        cells[cell].mCount = order + 1;
        cellOrder[i] = u16(order);
        held[heldCount] = cell;
        heldCount += order == 0 ? 1 : 0;
    }
    mHeldCellCount = heldCount;
    u32 next = 0;
    for (u32 c = 0; c < heldCount; ++c)
    {
        SOccupancyCell& cell = cells[held[c]];
        cell.mFirst = &mOccupancyList[next];
        next += cell.mCount;
        VASSERT(next <= OCCUPANCY_LIST_SIZE);
    }
    for (u32 i = 0; i < manCount; ++i)
    {
        const s32 cell = manCells[i];
        if (cell >= 0)
        {
            cells[cell].mFirst[cellOrder[i]] = mMen[i];
        }
    }
}

void CCombat::SortBySquares()
{
    // A counting sort of the rows with men: the count of square q at q + 2, summed into the
    // start of q's run at q + 1 (and the end of the last run after it); each man's entry is his
    // run's start and his place among the men listed on the square before him.
    static_assert(sizeof(SNearMan::mListed) == sizeof(u64), "a place is copied as one word");
    const s32 firstRow = mListedRows[0];
    const s32 lastRow = mListedRows[1];
    CUnit* const* men = mMen;
    const u32 manCount = mManCount;
    const s32* squares = mManSquares;
    const u16* ranks = mManRanks;
    const s32 across = mCellsAcross * OCCUPANCY_CELL_SQUARES;
    if (lastRow >= firstRow)
    {
        RunningTotals(mSquareStarts + firstRow * across,
                      u32((lastRow - firstRow + 1) * across) + 1);
    }
    // The start of square q's run.
    const u16* listedStarts = mSquareStarts + 1;
    for (u32 i = 0; i < manCount; ++i)
    {
        CUnit* man = men[i];
        const s32 square = squares[i];
        if (square == NO_LISTED_SQUARE)
        {
            man->mNearEntry = NO_NEAR_ENTRY;
            continue;
        }
        const u32 entry = u32(listedStarts[square]) + ranks[i];
        man->mNearEntry = u16(entry);
        mNearKeys[entry] = mManKeys[i];
        WriteNearMan(man, &mNearList[entry]);
    }
    // Beside the list, for the searches' lanes: where each was listed and stands, and his radius.
    CopyNearPlaces(*this, lastRow >= firstRow ? listedStarts[(lastRow + 1) * across] : 0);
}

u32 CCombat::GetNearbyCells(const float point[2], SOccupancyCell** cells)
{
    ListMenInCells();
    const s32 cx = s32(point[0]) / OCCUPANCY_CELL_SQUARES;
    const s32 cy = s32(point[1]) / OCCUPANCY_CELL_SQUARES;
    u32 count = 0;
    for (s32 x = cx - 1; x <= cx + 1; ++x)
    {
        for (s32 y = cy - 1; y <= cy + 1; ++y)
        {
            if (x < 0 || y < 0 || x >= mCellsAcross || y >= mCellsDown)
            {
                continue;
            }
            SOccupancyCell* cell = &mOccupancyCells[y * mCellsAcross + x];
            if (cell->mCount != 0)
            {
                cells[count++] = cell;
            }
        }
    }
    return count;
}

#if defined(__x86_64__)
namespace
{
__attribute__((target("avx2,popcnt"))) u32 GatherBoxWide(CCombat& combat, const float low[2],
                                                          const float high[2],
                                                          const float point[2], float reach);
} // namespace
#endif

void CCombat::GatherCells(const float point[2], float reach)
{
    PlanGathering(point, reach);
    FinishGathering();
}

void CCombat::GatherPlanned()
{
    const float* point = mGatherPoint;
    const float reach = mGatherReach;
    mGatherPending = 0;
    mGatheredManCount = 0;
    if (reach == NO_GATHER_REACH)
    {
        SOccupancyCell* cells[MAX_NEARBY_CELLS];
        const u32 cellCount = GetNearbyCells(point, cells);
        for (u32 c = 0; c < cellCount; ++c)
        {
            for (u32 i = 0; i < cells[c]->mCount; ++i)
            {
                CUnit* man = cells[c]->mFirst[i];
                if (!man->IsDead())
                {
                    mGatheredX[mGatheredManCount] = man->mPosition[0];
                    mGatheredY[mGatheredManCount] = man->mPosition[1];
                    mGatheredRadii[mGatheredManCount] = man->mRadius;
                    mGatheredKeys[mGatheredManCount] = mNearKeys[man->mNearEntry];
                    mGatheredEntries[mGatheredManCount++] = man->mNearEntry;
                }
            }
        }
        return;
    }
    // The men within reach, found square by square in the runs where a man who can stand within
    // the box round it can have been listed: the slack bounds how far anyone stands from where he
    // was listed. The dead were left out when the list was built, and nobody dies during the
    // men's passes. They are gathered in no order: only the first try of a step hangs on the
    // order of the cells, and only for the few bodies at its target, which it puts in order.
    const float box = reach + mLargestRadius;
    const float low[2] = {point[0] - box, point[1] - box};
    const float high[2] = {point[0] + box, point[1] + box};
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        mGatheredManCount = GatherBoxWide(*this, low, high, point, reach);
        return;
    }
#endif
    s32 span[4];
    if (!ListedSquareSpan(mGatherCell, low, high, mNearSlack, span))
    {
        return;
    }
    mGatheredManCount = GatherWithinReach(span, point, reach);
}

namespace
{
#if defined(__x86_64__)
// Whether the processor has AVX2 and the population count.
bool HasNearWideLanes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

// The entries of the group from i whose lanes the mask holds, written packed from out as 16-bit
// entries (a whole group is written); their count.
__attribute__((target("avx2,popcnt"))) inline u32 WriteWideEntries(u32 i, u32 mask, u16* out)
{
    const __m128i lanes = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(s64(LANE_PACKING.lanes[mask])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi16(_mm_set1_epi16(s16(i)), lanes));
    return u32(__builtin_popcount(mask));
}

// GatherWithinReach eight entries at a time, each lane the four-lane test's differences,
// products, sums and comparison; the men gathered are written packed, in the same order, a
// whole group at a time.
__attribute__((target("avx2,popcnt"))) u32 GatherWithinReachWide(CCombat& combat,
                                                                  const s32 span[4],
                                                                  const float point[2],
                                                                  float reach)
{
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    const __m256 pointX = _mm256_set1_ps(point[0]);
    const __m256 pointY = _mm256_set1_ps(point[1]);
    const __m256 within = _mm256_set1_ps(reach);
    u32 count = 0;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = combat.mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < end; i += NEAR_WIDE_LANES)
        {
            const __m256 x = _mm256_loadu_ps(combat.mNearAtX + i);
            const __m256 y = _mm256_loadu_ps(combat.mNearAtY + i);
            const __m256 radius = _mm256_loadu_ps(combat.mNearRadii + i);
            const __m256 dx = _mm256_sub_ps(x, pointX);
            const __m256 dy = _mm256_sub_ps(y, pointY);
            const __m256 distance = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
            const __m256 reachOf = _mm256_add_ps(radius, within);
            const u32 inside = u32(_mm256_movemask_ps(_mm256_cmp_ps(
                                   distance, _mm256_mul_ps(reachOf, reachOf), _CMP_LT_OS))) &
                               WideLanesBefore(i, end);
            if (inside == 0)
            {
                continue;
            }
            const __m256i packing =
                _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(s64(LANE_PACKING.lanes[inside])));
            _mm256_storeu_ps(combat.mGatheredX + count, _mm256_permutevar8x32_ps(x, packing));
            _mm256_storeu_ps(combat.mGatheredY + count, _mm256_permutevar8x32_ps(y, packing));
            _mm256_storeu_ps(combat.mGatheredRadii + count,
                             _mm256_permutevar8x32_ps(radius, packing));
            const __m256i keys =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mNearKeys + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(combat.mGatheredKeys + count),
                                _mm256_permutevar8x32_epi32(keys, packing));
            count += WriteWideEntries(i, inside, combat.mGatheredEntries + count);
        }
    }
    return count;
}

// The rows of CollectListedEntries eight points at a time, with the four-lane test's
// comparisons: the entries of each row from its first square to its last that lie inside the
// box from low to high, in their order; their count.
// With distances, each one's squared distance from the point (DistanceSquared's differences,
// products and sum) is written beside his entry, a whole group at a time, and the entry
// leftOut is not collected.
__attribute__((target("avx2,popcnt"))) u32 CollectRowsWide(const CCombat& combat,
                                                            const s32 span[4], const float low[2],
                                                            const float high[2], u16* entries,
                                                            const float point[2] = nullptr,
                                                            float* distances = nullptr,
                                                            u32 leftOut = NO_NEAR_ENTRY)
{
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    const __m256 lowX = _mm256_set1_ps(low[0]);
    const __m256 highX = _mm256_set1_ps(high[0]);
    const __m256 lowY = _mm256_set1_ps(low[1]);
    const __m256 highY = _mm256_set1_ps(high[1]);
    const __m256 pointX = _mm256_set1_ps(distances != nullptr ? point[0] : 0.0f);
    const __m256 pointY = _mm256_set1_ps(distances != nullptr ? point[1] : 0.0f);
    u32 count = 0;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = combat.mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < end; i += NEAR_WIDE_LANES)
        {
            u32 inside = ListedLanesInBox(combat, i, end, lowX, highX, lowY, highY);
            // Only the lane of the entry left out, if it lies in this group, is cleared.
            const u32 leftOutLane = leftOut - i;
            inside &= leftOutLane < NEAR_WIDE_LANES ? ~(1u << leftOutLane) : ~0u;
            if (distances != nullptr && inside != 0)
            {
                const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(combat.mNearListedX + i), pointX);
                const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(combat.mNearListedY + i), pointY);
                const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
                const __m256i packing =
                    _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(s64(LANE_PACKING.lanes[inside])));
                _mm256_storeu_ps(distances + count, _mm256_permutevar8x32_ps(d2, packing));
            }
            count += WriteWideEntries(i, inside, entries + count);
        }
    }
    return count;
}

// Of the lanes of the mask (more than one), the entry of the one of the least key, and of those
// alike the first. Inline and without a call: a call that passes lanes makes every search align
// its stack, and the nearest of a search is as a rule in one lane.
__attribute__((target("avx2,popcnt"), always_inline)) inline u32
LeastKeyEntry(__m256i laneKeys, __m256i laneEntries, __m256 tiedLanes)
{
    const __m256i any = _mm256_set1_epi32(std::numeric_limits<s32>::max());
    const __m256i keys = _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(any), _mm256_castsi256_ps(laneKeys), tiedLanes));
    __m256i least = _mm256_min_epi32(keys, _mm256_permute2x128_si256(keys, keys, 1));
    least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i held =
        _mm256_and_si256(_mm256_cmpeq_epi32(keys, least), _mm256_castps_si256(tiedLanes));
    const u32 lane = u32(__builtin_ctz(u32(_mm256_movemask_ps(_mm256_castsi256_ps(held)))));
    return u32(_mm256_cvtsi256_si32(
        _mm256_permutevar8x32_epi32(laneEntries, _mm256_set1_epi32(s32(lane)))));
}

// The nearest search's lanes, eight entries at a time: each lane keeps the nearest of the
// entries it counts (his squared distance, key and entry). The lanes start at a distance where
// nobody is counted (infinity, or the search round a point's within) with the key 0, which no
// key lies below: a lane takes an entry only when he lies nearer than its nearest, or as near
// with a lesser key, so nobody as far as where the lanes start is taken.
struct SNearestLanes
{
    __m256 distance;
    __m256i key;
    __m256i entry;
};

__attribute__((target("avx2,popcnt"), always_inline)) inline SNearestLanes
StartNearestLanes(float start)
{
    return {_mm256_set1_ps(start), _mm256_setzero_si256(), _mm256_setzero_si256()};
}

// The box a search counts only the entries inside of, in lanes; unboxed every entry below the
// lanes' start is counted.
struct SNearestBox
{
    __m256 lowX;
    __m256 highX;
    __m256 lowY;
    __m256 highY;
};

// The lanes' nearest after the entries from first to last, but for the entry left out (and
// boxed those outside the box).
template <bool BOXED>
__attribute__((target("avx2,popcnt"), always_inline)) inline void
TakeNearestOfRun(const CCombat& combat, u32 first, u32 last, __m256 pointX, __m256 pointY,
                 __m256i leftOutLane, const SNearestBox& box, SNearestLanes* best)
{
    const __m256i groupEntries = _mm256_set1_epi32(NEAR_WIDE_LANES);
    const __m256i end = _mm256_set1_epi32(s32(last));
    __m256i entry =
        _mm256_add_epi32(_mm256_set1_epi32(s32(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (u32 i = first; i < last;
         i += NEAR_WIDE_LANES, entry = _mm256_add_epi32(entry, groupEntries))
    {
        const __m256 x = _mm256_loadu_ps(combat.mNearListedX + i);
        const __m256 y = _mm256_loadu_ps(combat.mNearListedY + i);
        __m256 counted = _mm256_castsi256_ps(_mm256_andnot_si256(
            _mm256_cmpeq_epi32(entry, leftOutLane), _mm256_cmpgt_epi32(end, entry)));
        const __m256 dx = _mm256_sub_ps(x, pointX);
        const __m256 dy = _mm256_sub_ps(y, pointY);
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        if constexpr (BOXED)
        {
            const __m256 inX = _mm256_and_ps(_mm256_cmp_ps(x, box.lowX, _CMP_GE_OS),
                                             _mm256_cmp_ps(x, box.highX, _CMP_LE_OS));
            const __m256 inY = _mm256_and_ps(_mm256_cmp_ps(y, box.lowY, _CMP_GE_OS),
                                             _mm256_cmp_ps(y, box.highY, _CMP_LE_OS));
            counted = _mm256_and_ps(_mm256_and_ps(inX, inY), counted);
        }
        const __m256i key =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(combat.mNearKeys + i));
        const __m256 earlier =
            _mm256_and_ps(_mm256_cmp_ps(d2, best->distance, _CMP_EQ_OQ),
                          _mm256_castsi256_ps(_mm256_cmpgt_epi32(best->key, key)));
        const __m256 better = _mm256_and_ps(
            _mm256_or_ps(_mm256_cmp_ps(d2, best->distance, _CMP_LT_OQ), earlier), counted);
        best->distance = _mm256_blendv_ps(best->distance, d2, better);
        best->key = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(best->key), _mm256_castsi256_ps(key), better));
        best->entry = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(best->entry), _mm256_castsi256_ps(entry), better));
    }
}

// The nearest of the lanes, his squared distance in *distance; NO_NEAR_ENTRY when no lane took
// anybody.
__attribute__((target("avx2,popcnt"), always_inline)) inline u16
NearestOfLanes(const SNearestLanes& best, float start, float* distance)
{
    // The least distance of the lanes in every lane, and the lanes that hold it: as a rule one.
    __m256 least =
        _mm256_min_ps(best.distance, _mm256_permute2f128_ps(best.distance, best.distance, 1));
    least = _mm256_min_ps(least, _mm256_permute_ps(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm256_min_ps(least, _mm256_permute_ps(least, _MM_SHUFFLE(2, 3, 0, 1)));
    *distance = _mm256_cvtss_f32(least);
    if (!(*distance < start))
    {
        return NO_NEAR_ENTRY;
    }
    const __m256 tiedLanes = _mm256_cmp_ps(best.distance, least, _CMP_EQ_OQ);
    const u32 tied = u32(_mm256_movemask_ps(tiedLanes));
    if ((tied & (tied - 1)) != 0)
    {
        return u16(LeastKeyEntry(best.key, best.entry, tiedLanes));
    }
    alignas(32) u32 entries[NEAR_WIDE_LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(entries), best.entry);
    return u16(entries[__builtin_ctz(tied)]);
}

// NearestListed's rows: the entries of each row from its first square to its last inside the
// box.
__attribute__((target("avx2,popcnt"))) u16
NearestInRowsWide(const CCombat& combat, const s32 span[4], const float low[2], const float high[2],
                  const float point[2], u32 leftOut, float* distance)
{
    const SNearestBox box = {_mm256_set1_ps(low[0]), _mm256_set1_ps(high[0]),
                             _mm256_set1_ps(low[1]), _mm256_set1_ps(high[1])};
    const __m256 pointX = _mm256_set1_ps(point[0]);
    const __m256 pointY = _mm256_set1_ps(point[1]);
    const __m256i leftOutLane = _mm256_set1_epi32(s32(leftOut));
    const float start = std::numeric_limits<float>::infinity();
    SNearestLanes best = StartNearestLanes(start);
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = combat.mSquareStarts + y * across;
        TakeNearestOfRun<true>(combat, row[span[0] + 1], row[span[1] + 2], pointX, pointY,
                               leftOutLane, box, &best);
    }
    return NearestOfLanes(best, start, distance);
}

// NearestListedWithin's search of one point: a search of one lane.
__attribute__((target("avx2,popcnt"))) u16 NearestWithinWide(const CCombat& combat,
                                                             const float point[2], float reach,
                                                             u32 leftOut, float* distance)
{
    SNearestWithin searches = {};
    searches.x[0] = point[0];
    searches.y[0] = point[1];
    searches.reach[0] = reach;
    searches.leftOut[0] = u16(leftOut);
    NearestWithinEachWide(combat, &searches, 1);
    *distance = searches.distance[0];
    return searches.nearest[0];
}
#endif
} // namespace

#if defined(__x86_64__)
// Where the box of the reach round a point lies inside the grid and is narrower than a square,
// it lies in the cells next to the point's, and its squares are those its edges lie on; only
// their rows with men are searched. Elsewhere the search of the whole box answers
// (NearestListedWithinBox). The boxes' edges and their squares are found lane by lane.
__attribute__((target("avx2,popcnt"))) void
NearestWithinEachWide(const CCombat& combat, SNearestWithin* searches, u32 count)
{
    const __m256 x = _mm256_load_ps(searches->x);
    const __m256 y = _mm256_load_ps(searches->y);
    const __m256 reach = _mm256_load_ps(searches->reach);
    const __m256 lowX = _mm256_sub_ps(x, reach);
    const __m256 lowY = _mm256_sub_ps(y, reach);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 narrow = _mm256_and_ps(_mm256_cmp_ps(reach, _mm256_set1_ps(1.0f), _CMP_LT_OQ),
                                        _mm256_and_ps(_mm256_cmp_ps(lowX, zero, _CMP_GE_OQ),
                                                      _mm256_cmp_ps(lowY, zero, _CMP_GE_OQ)));
    // From 0 up the truncation is the square an edge lies on, and a high edge lies below the
    // grid's end when its square does; past the range of a word it truncates to the least word,
    // which as unsigned lies past every grid too.
    const __m256i right = _mm256_cvttps_epi32(_mm256_add_ps(x, reach));
    const __m256i bottom = _mm256_cvttps_epi32(_mm256_add_ps(y, reach));
    const __m256i across = _mm256_set1_epi32(combat.mCellsAcross * OCCUPANCY_CELL_SQUARES);
    const __m256i down = _mm256_set1_epi32(combat.mCellsDown * OCCUPANCY_CELL_SQUARES);
    const __m256i past =
        _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(right, across), right),
                        _mm256_cmpeq_epi32(_mm256_max_epu32(bottom, down), bottom));
    const u32 inside = u32(_mm256_movemask_ps(_mm256_andnot_ps(_mm256_castsi256_ps(past), narrow)));
    // Each lane's first row: where the runs of its squares start and end in the square starts,
    // and the number of rows with men it reaches.
    const s32* rows = combat.mListedRows;
    const __m256i top = _mm256_max_epi32(_mm256_cvttps_epi32(lowY), _mm256_set1_epi32(rows[0]));
    const __m256i rowStart = _mm256_mullo_epi32(top, across);
    alignas(32) s32 runStarts[NEAR_WIDE_LANES];
    alignas(32) s32 runEnds[NEAR_WIDE_LANES];
    alignas(32) s32 rowCounts[NEAR_WIDE_LANES];
    alignas(32) float withins[NEAR_WIDE_LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(runStarts),
                       _mm256_add_epi32(_mm256_add_epi32(rowStart, _mm256_cvttps_epi32(lowX)),
                                        _mm256_set1_epi32(1)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(runEnds),
                       _mm256_add_epi32(_mm256_add_epi32(rowStart, right), _mm256_set1_epi32(2)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(rowCounts),
                       _mm256_sub_epi32(_mm256_min_epi32(bottom, _mm256_set1_epi32(rows[1])),
                                        _mm256_sub_epi32(top, _mm256_set1_epi32(1))));
    const __m256 sure = _mm256_mul_ps(reach, _mm256_set1_ps(NEAREST_WITHIN_SHARE));
    _mm256_store_ps(withins, _mm256_mul_ps(sure, sure));
    const SNearestBox unboxed = {};
    const s32 squaresAcross = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    for (u32 k = 0; k < count; ++k)
    {
        if ((inside >> k & 1) == 0)
        {
            const float point[2] = {searches->x[k], searches->y[k]};
            searches->nearest[k] = combat.NearestListedWithinBox(
                point, searches->reach[k], searches->leftOut[k], &searches->distance[k]);
            continue;
        }
        const __m256 pointX = _mm256_set1_ps(searches->x[k]);
        const __m256 pointY = _mm256_set1_ps(searches->y[k]);
        const __m256i leftOutLane = _mm256_set1_epi32(searches->leftOut[k]);
        SNearestLanes best = StartNearestLanes(withins[k]);
        const u16* starts = combat.mSquareStarts + runStarts[k];
        const u16* ends = combat.mSquareStarts + runEnds[k];
        for (s32 r = rowCounts[k]; r > 0; --r, starts += squaresAcross, ends += squaresAcross)
        {
            TakeNearestOfRun<false>(combat, *starts, *ends, pointX, pointY, leftOutLane, unboxed,
                                    &best);
        }
        searches->nearest[k] = NearestOfLanes(best, withins[k], &searches->distance[k]);
    }
}
#endif

#if defined(__x86_64__)
// Asked once: the searches ask it for every man. Before it is set (while other files' statics
// are made) the four-lane searches run, which find the same men.
const bool gHasNearWideLanes = HasNearWideLanes();
#else
const bool gHasNearWideLanes = false;
#endif

u32 CCombat::GatherWithinReach(const s32 span[4], const float point[2], float reach)
{
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return GatherWithinReachWide(*this, span, point, reach);
    }
#endif
    // A man is gathered when his body, where he stands now, comes within reach of the point.
    const s32 across = mCellsAcross * OCCUPANCY_CELL_SQUARES;
    u32 count = 0;
#if defined(__SSE2__)
    // Four entries at a time, each lane the scalar test's arithmetic; the last four of a row cut
    // to those before its end (the arrays are padded).
    const __m128 pointX = _mm_set1_ps(point[0]);
    const __m128 pointY = _mm_set1_ps(point[1]);
    const __m128 within = _mm_set1_ps(reach);
    constexpr u32 ALL_FOUR = 15;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < end; i += 4)
        {
            const __m128 x = _mm_loadu_ps(mNearAtX + i);
            const __m128 y = _mm_loadu_ps(mNearAtY + i);
            const __m128 radius = _mm_loadu_ps(mNearRadii + i);
            const __m128 dx = _mm_sub_ps(x, pointX);
            const __m128 dy = _mm_sub_ps(y, pointY);
            const __m128 distance = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const __m128 reachOf = _mm_add_ps(radius, within);
            const u32 left = end - i;
            const u32 lanes = left >= 4 ? ALL_FOUR : (1u << left) - 1;
            u32 inside =
                u32(_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_mul_ps(reachOf, reachOf)))) & lanes;
            // Most lanes lie outside: only those inside are written.
            for (; inside != 0; inside &= inside - 1)
            {
                const u32 at = i + u32(__builtin_ctz(inside));
                mGatheredX[count] = mNearAtX[at];
                mGatheredY[count] = mNearAtY[at];
                mGatheredRadii[count] = mNearRadii[at];
                mGatheredKeys[count] = mNearKeys[at];
                mGatheredEntries[count++] = u16(at);
            }
        }
    }
#else
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = mSquareStarts + y * across;
        const u32 end = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < end; ++i)
        {
            const float dx = mNearAtX[i] - point[0];
            const float dy = mNearAtY[i] - point[1];
            const float within = mNearRadii[i] + reach;
            mGatheredX[count] = mNearAtX[i];
            mGatheredY[count] = mNearAtY[i];
            mGatheredRadii[count] = mNearRadii[i];
            mGatheredKeys[count] = mNearKeys[i];
            mGatheredEntries[count] = u16(i);
            count += dx * dx + dy * dy < within * within ? 1 : 0;
        }
    }
#endif
    return count;
}

namespace
{
// Appends to entries those of first to end whose points lie inside the box from low to high,
// in their order; the new count. Without a branch a point: most of them lie outside.
u32 CollectInBox(const float* xs, const float* ys, u32 first, u32 end, const float low[2],
                 const float high[2], u16* entries, u32 count)
{
#if defined(__SSE2__)
    // Four points at a time, the last four cut to those before the end (the arrays are padded).
    const __m128 lowX = _mm_set1_ps(low[0]);
    const __m128 highX = _mm_set1_ps(high[0]);
    const __m128 lowY = _mm_set1_ps(low[1]);
    const __m128 highY = _mm_set1_ps(high[1]);
    constexpr u32 ALL_FOUR = 15;
    for (u32 i = first; i < end; i += 4)
    {
        const __m128 x = _mm_loadu_ps(xs + i);
        const __m128 y = _mm_loadu_ps(ys + i);
        const __m128 inX = _mm_and_ps(_mm_cmpge_ps(x, lowX), _mm_cmple_ps(x, highX));
        const __m128 inY = _mm_and_ps(_mm_cmpge_ps(y, lowY), _mm_cmple_ps(y, highY));
        const u32 left = end - i;
        const u32 lanes = left >= 4 ? ALL_FOUR : (1u << left) - 1;
        u32 inside = u32(_mm_movemask_ps(_mm_and_ps(inX, inY))) & lanes;
        for (; inside != 0; inside &= inside - 1)
        {
            entries[count++] = u16(i + u32(__builtin_ctz(inside)));
        }
    }
#else
    for (u32 i = first; i < end; ++i)
    {
        entries[count] = u16(i);
        count += u32(xs[i] >= low[0]) & u32(xs[i] <= high[0]) & u32(ys[i] >= low[1]) &
                 u32(ys[i] <= high[1]);
    }
#endif
    return count;
}
} // namespace

namespace
{
// The edges of the box from low to high widened by slack, in the order left, top, right,
// bottom: the square each lies on (SquareOf) and the cell its truncation divides to toward
// zero, as the cells were always found.
void BoxEdges(const float low[2], const float high[2], float slack, s32 squares[4], s32 cells[4])
{
#if defined(__SSE2__)
    __m128i squareLanes;
    __m128i cellLanes;
    BoxEdgeLanes(low, high, slack, &squareLanes, &cellLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(squares), squareLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), cellLanes);
#else
    const float edges[4] = {low[0] - slack, low[1] - slack, high[0] + slack, high[1] + slack};
    for (u32 i = 0; i < 4; ++i)
    {
        squares[i] = SquareOf(edges[i]);
        cells[i] = s32(edges[i]) / OCCUPANCY_CELL_SQUARES;
    }
#endif
}
} // namespace

#if defined(__x86_64__)
namespace
{
// ListedSquareSpan four lanes at a time.
__attribute__((target("avx2,popcnt"))) bool
ListedSquareSpanWide(const s32 cell[2], const s32 counts[2], const s32 rows[2], const float low[2],
                     const float high[2], float slack, s32 span[4])
{
    __m128i boxSquares;
    __m128i boxCells;
    BoxEdgeLanes(low, high, slack, &boxSquares, &boxCells);
    return SpanOfBoxLanes(boxSquares, boxCells, NearbyCellLanes(cell, counts), rows, span);
}
} // namespace
#endif

#if defined(__x86_64__)
namespace
{
// GatherCells with eight lanes: the squares of the box round the point where the men within
// reach of it can have been listed, and those men, in one call.
__attribute__((target("avx2,popcnt"))) u32 GatherBoxWide(CCombat& combat, const float low[2],
                                                          const float high[2],
                                                          const float point[2], float reach)
{
    const s32 counts[2] = {combat.mCellsAcross, combat.mCellsDown};
    s32 span[4];
    if (!ListedSquareSpanWide(combat.mGatherCell, counts, combat.mListedRows, low, high,
                              combat.mNearSlack, span))
    {
        return 0;
    }
    return GatherWithinReachWide(combat, span, point, reach);
}
} // namespace
#endif

bool CCombat::ListedSquareSpan(const s32 cell[2], const float low[2], const float high[2],
                               float slack, s32 span[4]) const
{
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        const s32 counts[2] = {mCellsAcross, mCellsDown};
        return ListedSquareSpanWide(cell, counts, mListedRows, low, high, slack, span);
    }
#endif
    s32 squares[4];
    s32 cells[4];
    BoxEdges(low, high, slack, squares, cells);
    // The cells searched: those the box reaches of the nearby ones inside the grid.
    const s32 counts[2] = {mCellsAcross, mCellsDown};
    s32 first[2];
    s32 last[2];
    for (u32 axis = 0; axis < 2; ++axis)
    {
        const s32 nearFirst = cell[axis] - 1 > 0 ? cell[axis] - 1 : 0;
        const s32 nearLast = cell[axis] + 1 < counts[axis] - 1 ? cell[axis] + 1 : counts[axis] - 1;
        first[axis] = cells[axis] > nearFirst ? cells[axis] : nearFirst;
        last[axis] = cells[axis + 2] < nearLast ? cells[axis + 2] : nearLast;
    }
    const s32 x0 = first[0];
    const s32 x1 = last[0];
    const s32 y0 = first[1];
    const s32 y1 = last[1];
    if (x0 > x1 || y0 > y1)
    {
        return false;
    }
    // A man is listed on the square he stood on, kept inside his cell: the squares of the box
    // widened by slack, kept inside the cells searched, hold every square he can be listed on
    // there, and only men of those cells.
    const s32 left = x0 * OCCUPANCY_CELL_SQUARES;
    const s32 right = x1 * OCCUPANCY_CELL_SQUARES + OCCUPANCY_CELL_SQUARES - 1;
    const s32 top = y0 * OCCUPANCY_CELL_SQUARES;
    const s32 bottom = y1 * OCCUPANCY_CELL_SQUARES + OCCUPANCY_CELL_SQUARES - 1;
    span[0] = ClampSquare(squares[0], left, right);
    span[1] = ClampSquare(squares[2], left, right);
    const s32 sy0 = ClampSquare(squares[1], top, bottom);
    const s32 sy1 = ClampSquare(squares[3], top, bottom);
    span[2] = sy0 > mListedRows[0] ? sy0 : mListedRows[0];
    span[3] = sy1 < mListedRows[1] ? sy1 : mListedRows[1];
    return true;
}

u32 CCombat::CollectListedEntries(const s32 cell[2], const float low[2], const float high[2],
                                  float slack, u16* entries) const
{
    s32 span[4];
    if (!ListedSquareSpan(cell, low, high, slack, span))
    {
        return 0;
    }
    // Where a man inside the box can have been listed.
    const float from[2] = {low[0] - slack, low[1] - slack};
    const float to[2] = {high[0] + slack, high[1] + slack};
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return CollectRowsWide(*this, span, from, to, entries);
    }
#endif
    const s32 across = mCellsAcross * OCCUPANCY_CELL_SQUARES;
    u32 count = 0;
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = mSquareStarts + y * across;
        count = CollectInBox(mNearListedX, mNearListedY, row[span[0] + 1], row[span[1] + 2], from,
                             to, entries, count);
    }
    return count;
}

u32 CCombat::CollectListedDistances(const s32 cell[2], const float low[2], const float high[2],
                                    const float point[2], u16 leftOut, u16* entries,
                                    float* distances) const
{
    constexpr float NO_SLACK = 0.0f;
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        s32 span[4];
        if (!ListedSquareSpan(cell, low, high, NO_SLACK, span))
        {
            return 0;
        }
        const float from[2] = {low[0] - NO_SLACK, low[1] - NO_SLACK};
        const float to[2] = {high[0] + NO_SLACK, high[1] + NO_SLACK};
        return CollectRowsWide(*this, span, from, to, entries, point, distances, leftOut);
    }
#endif
    const u32 found = CollectListedEntries(cell, low, high, NO_SLACK, entries);
    u32 count = 0;
    for (u32 k = 0; k < found; ++k)
    {
        const u16 entry = entries[k];
        const float dx = mNearListedX[entry] - point[0];
        const float dy = mNearListedY[entry] - point[1];
        entries[count] = entry;
        distances[count] = dx * dx + dy * dy;
        count += entry != leftOut ? 1 : 0;
    }
    return count;
}

// Not inlined into NearestListedWithin, whose search it rarely makes.
__attribute__((noinline)) u16 CCombat::NearestListed(const s32 cell[2], const float low[2],
                                                     const float high[2], const float point[2],
                                                     u16 leftOut, float* distance) const
{
    static_assert(NEAR_ORDER_BITS + 2 * NEAR_ROW_BITS < 32, "keys compare as signed words");
    s32 span[4];
    if (!ListedSquareSpan(cell, low, high, 0.0f, span))
    {
        return NO_NEAR_ENTRY;
    }
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return NearestInRowsWide(*this, span, low, high, point, leftOut, distance);
    }
#endif
    const s32 across = mCellsAcross * OCCUPANCY_CELL_SQUARES;
    u16 nearest = NO_NEAR_ENTRY;
    float least = std::numeric_limits<float>::infinity();
    for (s32 y = span[2]; y <= span[3]; ++y)
    {
        const u16* row = mSquareStarts + y * across;
        const u32 last = row[span[1] + 2];
        for (u32 i = row[span[0] + 1]; i < last; ++i)
        {
            const float x = mNearListedX[i];
            const float y = mNearListedY[i];
            if (x < low[0] || x > high[0] || y < low[1] || y > high[1] || i == leftOut)
            {
                continue;
            }
            const float dx = x - point[0];
            const float dy = y - point[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 < least ||
                (d2 == least && nearest != NO_NEAR_ENTRY && mNearKeys[i] < mNearKeys[nearest]))
            {
                least = d2;
                nearest = u16(i);
            }
        }
    }
    *distance = least;
    return nearest;
}

u16 CCombat::NearestListedWithin(const float point[2], float reach, u16 leftOut,
                                 float* distance) const
{
#if defined(__x86_64__)
    if (UseNearWideLanes())
    {
        return NearestWithinWide(*this, point, reach, leftOut, distance);
    }
#endif
    return NearestListedWithinBox(point, reach, leftOut, distance);
}

// Not inlined into NearestListedWithin or the eight-lane search, which answers as a rule.
__attribute__((noinline)) u16 CCombat::NearestListedWithinBox(const float point[2], float reach,
                                                              u16 leftOut, float* distance) const
{
    s32 cell[2];
    CellOf(point, cell);
    // Every man listed inside the box lies on its squares, every man listed outside it further
    // than the share of the reach.
    const float low[2] = {point[0] - reach, point[1] - reach};
    const float high[2] = {point[0] + reach, point[1] + reach};
    const float sure = reach * NEAREST_WITHIN_SHARE;
    const u16 nearest = NearestListed(cell, low, high, point, leftOut, distance);
    return nearest != NO_NEAR_ENTRY && *distance < sure * sure ? nearest : NO_NEAR_ENTRY;
}

float CCombat::LargestStep() const
{
    float step = 0;
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            const CBattleSquad* squad = mSquad[side][i];
            step = squad->mWalkStep > step ? squad->mWalkStep : step;
            step = squad->mRunStep > step ? squad->mRunStep : step;
        }
    }
    return step;
}

CUnit* CCombat::FindManAt(u32 side, float x, float y) const
{
    for (u32 i = 0; i < mSquadCount[side]; ++i)
    {
        CBattleSquad* squad = mSquad[side][i];
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            CUnit& man = squad->mUnits[m];
            const float dx = man.mPosition[0] - x;
            const float dy = man.mPosition[1] - y;
            if (man.IsAlive() && dx * dx + dy * dy <= man.mRadius * man.mRadius)
            {
                return &man;
            }
        }
    }
    return nullptr;
}
