// CCombat: the deterministic model of one battle. It holds both sides' squads with their men, the
// missiles in flight, the occupancy of the ground by men, the battle's random generator and the
// queue of combat events for the battle view. The battle view makes one per battle (gCombat while
// it exists), attaches the battle map, adds the squads of both armies, places them when the battle
// starts and then runs CCombat::Update once per model tick, 30 ticks a model second, until a
// winner is returned; after the ticks of each frame it drains the events.
//
// One tick runs in a fixed order: the missiles fly; the men are sorted into occupancy cells; every
// squad steps along its path; three passes move the men (plan, move, turn); every squad runs its
// update, which ends with each man's own step; the squad sounds are chosen; the winner is tested.
// Squads are always visited side 0 first and in index order, and men in index order. Both machines
// of a two-player battle run the same ticks on the same data, so every decision draws from the
// combat object's own generator (CCombat::Random) in that order, never from a library engine, a
// clock, an address or the order of a hash container. Cosmetic choices use the game-wide
// generator so that they never shift the battle's sequence.
//
// Ground queries of the men see the occupancy built at the start of the tick: cells of 4 x 4
// squares over the whole map, filled by a counting sort into one fixed list. A second list holds
// the living men of every cell sorted by the square they stood on, row of squares by row across
// the whole map, so that a search round a man reads one run of the list for each row of squares
// near him; it keeps each man's place in his cell's list, and the searches whose outcome hangs on
// the order of the men restore it. Nothing in a tick allocates; the per-battle buffers are made
// by SetBattleMap.
#pragma once

#include "battle/combat_event.h"
#include "battle/missile.h"
#include "battle/out_of_sync.h"
#include "battle/squad_order.h"
#include "battle/tile_point.h"
#include "kernel/game_random.h"
#include "kernel/kernel_array.h"
#include "kernel/random.h"
#include "kernel/types.h"

#include <memory>
#include <vector>

class CAStar;
class CArmySquad;
class CBattleMap;
class CBattleSquad;
class CUnit;
struct SBattleSquadSlot;
struct TBattleSounds;

constexpr u32 MAX_COMBAT_SIDES = 2;
constexpr u32 MAX_COMBAT_SQUADS = 32;
constexpr u32 MAX_COMBAT_MEN = 5120;
constexpr u32 MAX_MISSILES = 1024;
constexpr u32 MAX_COMBAT_EVENTS = 64;
constexpr u32 OCCUPANCY_LIST_SIZE = 20480;
constexpr s32 OCCUPANCY_CELL_SQUARES = 4;
constexpr u32 MAX_NEARBY_CELLS = 9;
constexpr float NO_GATHER_REACH = -1.0f;
constexpr u32 NO_WINNER = 0xff;
constexpr u32 COMBAT_TICKS_PER_SECOND = 30;
// The seed both machines of a two-player battle (and a movie recording) start from.
constexpr u32 FIXED_BATTLE_SEED = 21825;
constexpr float DEFAULT_MAN_RADIUS = 0.43f; // squares, as the battle view adds squads
// The sample channels of the three nearest sounding squads.
constexpr u32 FIRST_SQUAD_SOUND_CHANNEL = 1;
constexpr u32 SQUAD_SOUND_CHANNELS = 3;
// The sample channels of the men's own sounds (blows, deaths, hits, cries): 9 to 11.
constexpr u32 FIRST_POINT_SOUND_CHANNEL = 9;
constexpr u32 POINT_SOUND_END_CHANNEL = 12;

// One occupancy cell: its men, a run of the occupancy list.
struct SOccupancyCell
{
    CUnit** mFirst;
    u32 mCount;
};

// A man of the list sorted by squares: where he was listed, so that most men far from a search
// are passed over without a look at the man himself, his squad, side and radius, and his place
// in his cell's run of the occupancy list. Where he stands lies in arrays of its own.
struct SNearMan
{
    float mListed[2];
    CUnit* mMan;
    // Copied from the man: the searches turn most men away without reading him.
    const CBattleSquad* mSquad;
    float mRadius;
    u8 mSide;
};

// Where a near man stands in the order of the nearby cells round a point: the cell's column,
// then its row, then his place in the man list, which orders a cell's men as its list does.
// Only the order of two keys matters.
constexpr u32 NEAR_ORDER_BITS = 13;
// The entry of a man not listed in the near list.
constexpr u16 NO_NEAR_ENTRY = 0xffff;
// The searches take this many entries at a time where the processor has AVX2, four elsewhere.
constexpr u32 NEAR_WIDE_LANES = 8;
constexpr u32 NEAR_READ_PAD = NEAR_WIDE_LANES - 1;
// A buffer of collected entries: every man, and room for the writes past the last found.
constexpr u32 NEAR_COLLECT_SIZE = MAX_COMBAT_MEN + NEAR_WIDE_LANES;
constexpr u32 NEAR_ROW_BITS = 9;
// A man listed outside a box round a point lies beyond one of its edges, cut from the point to
// the float below, by at least its reach less half a unit in the last place of a coordinate of
// the map (below 2^-12 squares, under a hundredth of any reach of 0.025 squares and more); with the
// rounding of his squared distance he is further than this share of it.
constexpr float NEAREST_WITHIN_SHARE = 0.99f;
static_assert(MAX_COMBAT_MEN <= (1u << NEAR_ORDER_BITS));

class CCombat
{
public:
    CBattleSquad* mSquad[MAX_COMBAT_SIDES][MAX_COMBAT_SQUADS]; // owned
    u32 mSquadCount[MAX_COMBAT_SIDES];
    u32 mTick;
    u32 mWinner;                // 0 or 1, NO_WINNER while undecided
    float mRetreatDirection[2]; // side 1 flees along it, side 0 against it
    CBattleMap* mBattleMap;     // not owned
    TBattleSounds* mBattleSounds;
    CUnit* mMen[MAX_COMBAT_MEN]; // every man, side 0 first, squads and men in index order
    u32 mManCount;
    CMissile mMissiles[MAX_MISSILES];
    u32 mMissileCount;
    SCombatEvent mEvents[MAX_COMBAT_EVENTS];
    u32 mEventCount;
    STilePoint* mPathScratch; // the edge tiles, for the search of a way off the map
    CUnit* mOccupancyList[OCCUPANCY_LIST_SIZE];
    s32 mManCells[MAX_COMBAT_MEN]; // each man's occupancy cell while it is built, -1 outside
    SOccupancyCell* mOccupancyCells;
    // The cells that hold men, in the order the men first entered them: only these are
    // emptied again when the cells are next listed, and their runs of the occupancy list come
    // in this order.
    s32 mHeldCells[MAX_COMBAT_MEN];
    u32 mHeldCellCount;
    // Set by every build: the cells' lists are written from its cells only when first read
    // (ListMenInCells), as the men's passes read only the near list.
    u8 mCellListsPending;
    s32 mCellsAcross;
    s32 mCellsDown;
    // The living men listed in the cells, sorted by the square they are listed on: the square
    // he stood on, kept inside his cell. The men of square (x, y) are the entries from
    // mSquareStarts[y * across + x + 1] to mSquareStarts[y * across + x + 2], across being the
    // cells across times their squares; written only for the rows from mListedRows[0] to
    // mListedRows[1], the rows of squares with men.
    SNearMan mNearList[OCCUPANCY_LIST_SIZE];
    // Beside each entry, for the searches' first and cheapest rejections: where he was listed,
    // one array for each axis, and his key in the order of the nearby cells.
    // They are read a group of lanes at a time, past the last entry too.
    float mNearListedX[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    float mNearListedY[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    u32 mNearKeys[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    // Where each stands (his step of the collision pass writes it back) and his radius, read
    // a group of lanes at a time by the gathering of the collision pass.
    float mNearAtX[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    float mNearAtY[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    float mNearRadii[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    u16* mSquareStarts;
    s32 mListedRows[2];
    // While the lists are built: each man's place in his cell's list and the square he is
    // listed on, NO_LISTED_SQUARE for a man left out.
    u16 mManCellOrder[MAX_COMBAT_MEN];
    s32 mManSquares[MAX_COMBAT_MEN];
    // Each listed man's place among the men listed on his square before him.
    u16 mManRanks[MAX_COMBAT_MEN];
    // His cell's part of his key in the order of the nearby cells.
    u32 mManKeys[MAX_COMBAT_MEN];
    u8* mBlockingMap; // one byte per order tile, rewritten by every path search
    // The tiles a squad reaches over tiles no other squad holds (MarkTilesReachedAvoidingSquads):
    // one byte per order tile, and the queue of the walk that marks them.
    u8* mReachedMap;
    u16* mReachQueue;
    u32 mReachedCount;
    CAStar* mPathFinder;
    u32 mSeed;
    // The cell whose nearby cells are gathered for the man whose collision pass is running.
    s32 mGatherCell[2];
    // The men of those cells, not dead, that can lie within the reach given: where each stands
    // and his radius, copied as they are gathered (only the man whose step is tried moves until
    // the next gathering), one array for each, read four at a time past the last one too; and
    // each one's entry in the near list, which gives the man, and his key in the order of the
    // nearby cells. They are gathered in no order; the wide gathering writes a whole group of
    // lanes past the last one.
    float mGatheredX[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    float mGatheredY[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    float mGatheredRadii[OCCUPANCY_LIST_SIZE + NEAR_READ_PAD];
    u16 mGatheredEntries[OCCUPANCY_LIST_SIZE];
    u32 mGatheredKeys[OCCUPANCY_LIST_SIZE];
    u32 mGatheredManCount;
    // The point and reach of the last gathering asked for, and whether it is still to be made
    // (the later tries of a step need the gathered men, most steps not).
    float mGatherPoint[2];
    float mGatherReach;
    u8 mGatherPending;
    // How far a man can stand from where he was listed: his step, the pushes and the snap.
    float mNearSlack;
    float mLargestRadius; // of the men listed in the occupancy cells
    // The out-of-sync checks of a two-player battle: the reports still waiting for their
    // partner and the latch set at the first difference (out_of_sync.cpp).
    KernelArray<TSyncSeed> mSyncSeeds;
    std::vector<std::unique_ptr<u8[]>> mSyncSnapshots;
    u8 mOutOfSync = 0;

    CCombat();
    ~CCombat();
    CCombat(const CCombat&) = delete;
    CCombat& operator=(const CCombat&) = delete;

    // The battle and its squads (combat.cpp).
    void SetBattleMap(CBattleMap* map);
    CBattleSquad* AddSquad(u32 side, bool ai, CArmySquad* armySquad, float manRadius,
                           const float position[2], float facing, u32 formation, u32 templateIndex);
    void RemoveSquad(CBattleSquad* squad);
    void PlaceDeployedSquads();
    // One tick; the winner, or NO_WINNER.
    u32 Update();
    void RemoveAttackerFromAll(CBattleSquad* squad);
    u32 GetTileTerrain(const STilePoint& tile) const;
    // A squad as an order's target and back; refs of squads no longer in the battle give null.
    TSquadRef GetSquadRef(const CBattleSquad* squad) const;
    CBattleSquad* GetSquadFromRef(TSquadRef ref) const;

    // The battle generator: 0 to 32767, and that modulo 101.
    static u32 Random();
    static u32 RandomPercent();

    // Events for the battle view; a full queue drops new ones.
    void AddEvent(u32 type, CBattleSquad* squad, CUnit* man, u32 value);
    void AddEventAt(u32 type, CBattleSquad* squad, CUnit* man, const float point[3], u32 value);
    void ClearEvents() { mEventCount = 0; }

    // Ground queries (combat_ground.cpp).
    void BuildOccupancy();
    // Each cell's men of the last build, the dead too, in man-list order: written once a build,
    // by the first reader of the cells.
    void ListMenInCells();
    u32 GetNearbyCells(const float point[2], SOccupancyCell** cells);
    // The cells round a point and, of their men, those whose bodies can come within reach of
    // it (every man, when no reach is given), in no order but with their keys.
    void GatherCells(const float point[2], float reach = NO_GATHER_REACH);
    // GatherCells for a step's tries: the men are gathered only when a try needs them
    // (FinishGathering), where the eight-lane first try finds the bodies at its target in the
    // near list itself (FindBodySpanWide).
    void PlanGathering(const float point[2], float reach);
    void FinishGathering()
    {
        if (mGatherPending != 0)
        {
            GatherPlanned();
        }
    }
    // Only the cell round which the next queries of the nearby cells look (SnapToPoint).
    void SetGatherPoint(const float point[2]) { CellOf(point, mGatherCell); }
    // Where the listed man of the entry (NO_NEAR_ENTRY: a man not listed) stands after his
    // step, for the searches of the men after him.
    void UpdateNearEntry(u16 entry, const float position[2])
    {
        if (entry != NO_NEAR_ENTRY)
        {
            mNearAtX[entry] = position[0];
            mNearAtY[entry] = position[1];
        }
    }
    // The entries of the listed men of the cells near the cell (x, y) who were listed inside the
    // box from low to high widened by slack, into entries (NEAR_COLLECT_SIZE of them); their
    // count. They come in no order.
    u32 CollectListedEntries(const s32 cell[2], const float low[2], const float high[2],
                             float slack, u16* entries) const;
    // CollectListedEntries without slack, and beside each entry his squared distance from the
    // point, where he was listed (a group of lanes may be written past the last); the entry
    // leftOut (NO_NEAR_ENTRY for none) is not collected.
    u32 CollectListedDistances(const s32 cell[2], const float low[2], const float high[2],
                               const float point[2], u16 leftOut, u16* entries,
                               float* distances) const;
    // Of the men CollectListedDistances would collect, the entry of the nearest to the point,
    // and of those as near the one of the least key, his squared distance in *distance;
    // NO_NEAR_ENTRY when there is none.
    u16 NearestListed(const s32 cell[2], const float low[2], const float high[2],
                      const float point[2], u16 leftOut, float* distance) const;
    // Of the listed men within NEAREST_WITHIN_SHARE of the reach of the point (their squared
    // distance below the square of that share), the entry of the nearest, and of those as near
    // the one of the least key, his squared distance in *distance; NO_NEAR_ENTRY when there is
    // none. With the reach below a cell's squares, every man listed outside the box of the reach
    // round the point lies further, and only its squares are searched.
    u16 NearestListedWithin(const float point[2], float reach, u16 leftOut, float* distance) const;
    // NearestListedWithin by the search of the box round the point (NearestListed).
    u16 NearestListedWithinBox(const float point[2], float reach, u16 leftOut,
                               float* distance) const;
    // The cell (x, y) of a point, which may lie off the grid.
    static void CellOf(const float point[2], s32 cell[2]);
    float LargestStep() const; // of any squad, walking or running
    CUnit* FindManAt(u32 side, float x, float y) const;

    // Order tiles (combat_tiles.cpp).
    bool IsValidTile(const STilePoint& tile) const;
    bool IsTileClear(const STilePoint& tile) const;
    SBattleSquadSlot* GetSquadOnTile(const STilePoint& tile) const;
    void EnterTile(const STilePoint& tile, CBattleSquad* squad);
    void LeaveTile(const STilePoint& tile, CBattleSquad* squad);
    void LeaveTileIfOwner(CBattleSquad* squad);
    bool CanStepBetweenTiles(const STilePoint& from, const STilePoint& to) const;
    bool IsEdgeTile(const STilePoint& tile) const;
    void GetOrderTileMapSize(s32* width, s32* height) const;
    bool HasClearNeighbourTile(const STilePoint& tile) const;
    // The squad holding a tile inside the grid, or null.
    CBattleSquad* GetSquadHolding(const STilePoint& tile) const;

    // Path finding (combat_path.cpp): the result bits of FindPath.
    static constexpr u32 PATH_LINE_BLOCKED = 1;
    static constexpr u32 PATH_NOT_FOUND = 2;
    u32 FindPath(const CBattleSquad* mover);
    // Marks the tiles the mover reaches from its tile in four-way steps the passability allows,
    // over tiles that no squad but the mover holds; IsTileReachedAvoidingSquads reads the marks
    // and mReachedCount counts them.
    void MarkTilesReachedAvoidingSquads(const CBattleSquad* mover);
    bool IsTileReachedAvoidingSquads(const STilePoint& tile) const;

    // One blast of a man at a target squad (blast.cpp).
    void BlastLine(CBattleSquad* target, CUnit* shooter);

    // The squad sounds of one tick (combat_sounds.cpp).
    void UpdateSquadSounds();

    // A checksum of the whole model state, for comparing runs (combat_checksum.cpp).
    u64 GetStateChecksum() const;

    // One report of the battle generator after a lock-step tick, or of a snapshot image
    // (SNAPSHOT_IMAGE_SIZE bytes), local or from the peer (out_of_sync.cpp).
    void CheckSyncSeed(u32 tick, u32 seed);
    void CheckSyncSquadData(u32 tick, const u8* image);

private:
    void RebuildManList();
    void UpdateMissiles();
    void MoveMen();
    void DecideWinner();
    bool HasSideLost(u32 side) const;
    void BuildBlockingMap(const CBattleSquad* mover);
    bool IsStraightLineBlocked(const CBattleSquad* mover) const;
    void SortBySquares();
    // The squares, first and last column and row, where a man of the cells near the cell (x, y)
    // can have been listed who stands inside the box from low to high when men stand at most
    // slack from where they were listed; false when no cell is searched.
    bool ListedSquareSpan(const s32 cell[2], const float low[2], const float high[2], float slack,
                          s32 span[4]) const;
    // Writes as the gathered men those of the near list's squares in the span (first and last
    // column and row) whose bodies come within reach of the point; their count.
    u32 GatherWithinReach(const s32 span[4], const float point[2], float reach);
    void GatherPlanned();
};

// The square a coordinate lies on (rounded down); for the near searches' bounds only.
inline s32 SquareOf(float coordinate)
{
    const s32 truncated = s32(coordinate);
    return float(truncated) > coordinate ? truncated - 1 : truncated;
}

// A square kept inside the squares from first to last.
inline s32 ClampSquare(s32 square, s32 first, s32 last)
{
    return square < first ? first : (square > last ? last : square);
}

inline void CCombat::CellOf(const float point[2], s32 cell[2])
{
    // Truncation and division toward zero, as the cells were always found.
    cell[0] = s32(point[0]) / OCCUPANCY_CELL_SQUARES;
    cell[1] = s32(point[1]) / OCCUPANCY_CELL_SQUARES;
}

// The lanes of a wide group of entries from i that lie before the end, one bit each.
inline u32 WideLanesBefore(u32 i, u32 end)
{
    constexpr u32 ALL_LANES = (1u << NEAR_WIDE_LANES) - 1;
    const u32 left = end - i;
    return left >= NEAR_WIDE_LANES ? ALL_LANES : (1u << left) - 1;
}

extern CCombat* gCombat;

// Inline: the men's animations draw from it every tick.
inline u32 CCombat::Random()
{
    if (gCombat == nullptr)
    {
        return GameRandom();
    }
    return RandomValue(RandomStep(&gCombat->mSeed));
}
#if defined(__x86_64__)
// The searches of NearestListedWithin for up to NEAR_WIDE_LANES points at once, their set-up
// made for all of them together: each lane's point, reach and entry left out in, and the entry
// of the nearest and his squared distance out, as NearestListedWithin finds them.
struct SNearestWithin
{
    alignas(32) float x[NEAR_WIDE_LANES];
    alignas(32) float y[NEAR_WIDE_LANES];
    alignas(32) float reach[NEAR_WIDE_LANES];
    u16 leftOut[NEAR_WIDE_LANES];
    u16 nearest[NEAR_WIDE_LANES];
    float distance[NEAR_WIDE_LANES];
};
// The searches of the first count lanes (every lane's point and reach are read). Only where the
// processor has AVX2.
__attribute__((target("avx2,popcnt"))) void
NearestWithinEachWide(const CCombat& combat, SNearestWithin* searches, u32 count);
#endif
// Whether the near searches and the collision pass's gathering test eight entries at a time
// where the processor has AVX2 (the default); tests clear it to run the four-lane tests, which
// find the same men in the same order.
extern bool gNearWideLanes;
// Whether the processor has AVX2 and the population count, and whether the searches take eight
// entries at a time on it. Inline: every man's searches ask it.
extern const bool gHasNearWideLanes;
inline bool UseNearWideLanes()
{
    return gNearWideLanes && gHasNearWideLanes;
}

// Inline: the collision pass plans a gathering for every step it tries.
inline void CCombat::PlanGathering(const float point[2], float reach)
{
    SetGatherPoint(point);
    mGatherPoint[0] = point[0];
    mGatherPoint[1] = point[1];
    mGatherReach = reach;
    mGatherPending = 1;
    // The four-lane first try reads the gathered men.
    if (!UseNearWideLanes())
    {
        GatherPlanned();
    }
}
// 1 while CCombat::Update runs (the battle view sets it around the call): a draw from the battle
// generator outside it is a fault of the caller.
extern u8 gInModelStep;
