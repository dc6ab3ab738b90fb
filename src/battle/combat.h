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
// squares over the whole map, filled by a counting sort into one fixed list. Nothing in a tick
// allocates; the per-battle buffers are made by SetBattleMap.
#pragma once

#include "battle/combat_event.h"
#include "battle/missile.h"
#include "battle/squad_order.h"
#include "battle/tile_point.h"
#include "kernel/types.h"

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
    s32 mCellsAcross;
    s32 mCellsDown;
    u8* mBlockingMap; // one byte per order tile, rewritten by every path search
    CAStar* mPathFinder;
    u32 mSeed;
    // The cells gathered round the man whose collision pass is running.
    SOccupancyCell* mGatheredCells[MAX_NEARBY_CELLS];
    u32 mGatheredCount;
    // The men of those cells, not dead, in their order, that can lie within the reach given.
    CUnit* mGatheredMen[OCCUPANCY_LIST_SIZE];
    u32 mGatheredManCount;
    // How far a man listed in an occupancy cell can lie outside its squares during the men's
    // passes of this tick: his radius, his step and the pushes and the snap after it.
    float mCellSlack;
    float mLargestRadius; // of the men listed in the occupancy cells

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
    u32 GetNearbyCells(const float point[2], SOccupancyCell** cells);
    // The cells round a point and, of their men, those whose bodies can come within reach of
    // it (every man, when no reach is given).
    void GatherCells(const float point[2], float reach = NO_GATHER_REACH);
    // False when no man of the cell can lie within reach of the point, reach being his radius
    // plus the given one: the man is farther from the point than the cell's edge.
    bool CellMayReach(const SOccupancyCell* cell, const float point[2], float radius) const;
    // False when no man of the cell can stand inside the box from low to high.
    bool CellMayMeet(const SOccupancyCell* cell, const float low[2], const float high[2]) const;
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

    // One blast of a man at a target squad (blast.cpp).
    void BlastLine(CBattleSquad* target, CUnit* shooter);

    // The squad sounds of one tick (combat_sounds.cpp).
    void UpdateSquadSounds();

    // A checksum of the whole model state, for comparing runs (combat_checksum.cpp).
    u64 GetStateChecksum() const;

private:
    void RebuildManList();
    void UpdateMissiles();
    void MoveMen();
    void DecideWinner();
    bool HasSideLost(u32 side) const;
    void BuildBlockingMap(const CBattleSquad* mover);
    bool IsStraightLineBlocked(const CBattleSquad* mover) const;
    s32 CellIndexOf(const float point[2]) const;
};

extern CCombat* gCombat;
// 1 while CCombat::Update runs (the battle view sets it around the call): a draw from the battle
// generator outside it is a fault of the caller.
extern u8 gInModelStep;
