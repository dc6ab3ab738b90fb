// The combat object: the battle's squads, their creation and placing, the tick and its winner,
// the battle generator and the event queue.
#include "battle/combat.h"

#include "battle/a_star.h"
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/battle_sounds.h"
#include "kernel/game_random.h"
#include "kernel/random.h"
#include "kernel/report.h"
#include "platform/win32/time.h"

#include <cstring>

// The constructor points this at the newest combat object, and the destructor clears it. While it
// is null, CCombat::Random draws from the game-wide generator instead.
CCombat* gCombat = nullptr;
u8 gInModelStep = 0;

namespace
{
constexpr u32 JITTER_MASK = 0xff;
constexpr u32 PERCENT_MODULUS = 101;
// A squad ref keeps the side in its low 16 bits and the squad's index plus one above them: the
// third squad of side 1 is 0x00030001.
constexpr u32 SQUAD_REF_INDEX_SHIFT = 16;
constexpr u32 SQUAD_REF_SIDE_MASK = 0xffff;
} // namespace

// Everything sized by the map stays null until SetBattleMap. The seed comes from the clock, so
// runs that must match need mSeed set to a common value before the first AddSquad, which already
// draws from it.
CCombat::CCombat()
    : mSquad(), mSquadCount(), mTick(0), mWinner(NO_WINNER), mRetreatDirection(),
      mBattleMap(nullptr), mBattleSounds(nullptr), mMen(), mManCount(0), mMissiles(),
      mMissileCount(0), mEvents(), mEventCount(0), mPathScratch(nullptr), mOccupancyList(),
      mManCells(), mOccupancyCells(nullptr), mHeldCellCount(0), mCellListsPending(0),
      mCellsAcross(0), mCellsDown(0), mNearList(), mNearListedX(), mNearListedY(), mNearKeys(),
      mSquareStarts(nullptr), mListedRows{0, -1}, mManCellOrder(), mManSquares(), mManRanks(),
      mManKeys(), mBlockingMap(nullptr), mReachedMap(nullptr), mReachQueue(nullptr),
      mReachedCount(0), mPathFinder(nullptr), mSeed(GetTickCount()), mGatherCell(),
      mGatheredManCount(0), mGatherPoint(), mGatherReach(0), mGatherPending(0), mNearSlack(0),
      mLargestRadius(0)
{
    mBattleSounds = new TBattleSounds();
    gCombat = this;
}

CCombat::~CCombat()
{
    delete[] mPathScratch;
    delete mPathFinder;
    delete[] mBlockingMap;
    delete[] mReachedMap;
    delete[] mReachQueue;
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            // The squads are owned here, unlike the battle map, which is left alone. They go while
            // gCombat is still set.
            delete mSquad[side][i];
        }
    }
    delete[] mOccupancyCells;
    delete[] mSquareStarts;
    delete mBattleSounds;
    // A combat object made later has already taken over the global, and its pointer must survive
    // this one's end.
    if (gCombat == this)
    {
        gCombat = nullptr;
    }
}

// Can be called again for another map, since each buffer is freed before its successor is made.
// The grid sizes come from whole divisions, so squares left over beyond a multiple of the cell
// size belong to no cell.
void CCombat::SetBattleMap(CBattleMap* map)
{
    mBattleMap = map;
    mCellsAcross = map->mWidth / OCCUPANCY_CELL_SQUARES;
    mCellsDown = map->mHeight / OCCUPANCY_CELL_SQUARES;
    delete[] mOccupancyCells;
    mOccupancyCells = new SOccupancyCell[size_t(mCellsAcross) * size_t(mCellsDown)]();
    // The held cells are indices into the old grid, so they are forgotten together with it.
    mHeldCellCount = 0;
    mCellListsPending = 0;
    // No rows listed yet: the new starts are all zeros.
    mListedRows[0] = 0;
    mListedRows[1] = -1;
    delete[] mSquareStarts;
    // Every square's start and, past the last, the end of the last two runs.
    mSquareStarts = new u16[size_t(mCellsAcross) * size_t(mCellsDown) * OCCUPANCY_CELL_SQUARES *
                                OCCUPANCY_CELL_SQUARES +
                            2]();
    const s32 width = map->GetOrderTileWidth();
    const s32 height = map->GetOrderTileHeight();
    delete[] mBlockingMap;
    mBlockingMap = new u8[size_t(width) * size_t(height)]();
    delete[] mReachedMap;
    mReachedMap = new u8[size_t(width) * size_t(height)]();
    delete[] mReachQueue;
    mReachQueue = new u16[size_t(width) * size_t(height)]();
    delete mPathFinder;
    // The path finder is handed the blocking map's address, so it is made again whenever that
    // buffer is, and after it.
    mPathFinder = new CAStar(width, height, mBlockingMap);
    delete[] mPathScratch;
    // Room for all edge tiles: a map of 10 by 8 tiles has 32 of them, and this gives 36.
    mPathScratch = new STilePoint[2 * size_t(width + height)]();
}

// Adds a squad at the end of its side's list and sets up its men in two passes, with the layout of
// the formation between them. The combat object owns the result. Each man takes two draws from the
// battle generator, so the order of the calls and the number of men shift all later draws.
CBattleSquad* CCombat::AddSquad(u32 side, bool ai, CArmySquad* armySquad, float manRadius,
                                const float position[2], float facing, u32 formation,
                                u32 templateIndex)
{
    // clang-format off
    VASSERT(side<MAX_COMBAT_SIDES);
    VASSERT(mSquadCount[side] < MAX_COMBAT_SQUADS);
    // clang-format on
    CBattleSquad* squad = new CBattleSquad(0);
    mSquad[side][mSquadCount[side]++] = squad;
    squad->mComputerControlled = ai;
    squad->mPosition[0] = position[0];
    squad->mPosition[1] = position[1];
    squad->mArmySquad = armySquad;
    squad->mFacing = facing;
    squad->mSide = side;
    squad->mTemplate = templateIndex;
    VASSERT(armySquad->GetCurrentNumberOfMen() <= MAX_UNITS_IN_SQUAD);
    squad->mNumUnits = armySquad->GetCurrentNumberOfMen();

    BuildFormationSlots(formation, squad);
    // The first entry of the table holds the columns and rows, the second the first column and
    // row, and the men's own cells follow from the third on.
    const u32 columns = gFormationOffsets[0][0];
    const u32 rows = gFormationOffsets[0][1];
    const s32 firstColumn = gFormationOffsets[1][0];
    const s32 firstRow = gFormationOffsets[1][1];
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        const u8* form = gFormationOffsets[i + 2];
        // clang-format off
        VASSERT(form[0] != 0xff);
        // clang-format on
        CUnit& man = squad->mUnits[i];
        man.mFacing = facing;
        man.mWantedFacing = facing;
        man.mSquad = squad;
        // Centres the cells on the squad. With a first column of 0, five columns give -2 to 2, and
        // four give -1 to 2, as the halving rounds down.
        man.mFormationCell[0] = float(s32(form[0]) - firstColumn - s32((columns - 1) / 2));
        man.mFormationCell[1] = float(s32(form[1]) - firstRow - s32((rows - 1) / 2));
        man.mRadius = manRadius;
        man.mJitter[0] = u8(Random() & JITTER_MASK);
        man.mJitter[1] = u8(Random() & JITTER_MASK);
    }
    // Needs every man's formation cell and facing set above, and must come before the next loop
    // reads the slot offsets.
    squad->LayOutFormation();
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        CUnit& man = squad->mUnits[i];
        man.mPosition[0] = position[0] + man.mSlotOffset[0];
        man.mPosition[1] = position[1] + man.mSlotOffset[1];
        man.mIndex = i;
    }
    squad->FaceTowards(position);
    // A new squad of side 0 moves all men of side 1 further along the man list, so the whole list
    // is written again.
    RebuildManList();
    if (squad->CanShoot())
    {
        for (u32 i = 0; i < squad->mNumUnits; ++i)
        {
            squad->mUnits[i].mHiddenAddons = 1;
        }
    }
    return squad;
}

// Takes the squad out of its side's list and deletes it; a squad not found is left untouched. The
// squads behind it move down one index, and their refs change with them: after the second of three
// goes, the third is found under the second's ref.
void CCombat::RemoveSquad(CBattleSquad* squad)
{
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            if (mSquad[side][i] != squad)
            {
                continue;
            }
            for (u32 k = i + 1; k < mSquadCount[side]; ++k)
            {
                mSquad[side][k - 1] = mSquad[side][k];
            }
            mSquad[side][--mSquadCount[side]] = nullptr;
            delete squad;
            // The man list still points at the deleted squad's men until it is rebuilt.
            RebuildManList();
            return;
        }
    }
}

// Lists the dead as well as the living. A squad's man m stands at mFirstManIndex + m: with squads
// of 20 and 30 men on side 0, side 1 starts at 50.
void CCombat::RebuildManList()
{
    mManCount = 0;
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            CBattleSquad* squad = mSquad[side][i];
            squad->mFirstManIndex = mManCount;
            for (u32 m = 0; m < squad->mNumUnits; ++m)
            {
                VASSERT(mManCount < MAX_COMBAT_MEN);
                mMen[mManCount++] = &squad->mUnits[m];
            }
        }
    }
}

void CCombat::PlaceDeployedSquads()
{
    for (u32 i = 0; i < MAX_COMBAT_SIDES; ++i)
    {
        for (u32 k = 0; k < mSquadCount[i]; ++k)
        {
            // clang-format off
            VASSERT(mSquad[i][k]->mDeployed == true);
            VASSERT(mSquad[i][k]->GetOrderCount());
            // clang-format on
            CBattleSquad* squad = mSquad[i][k];
            // The end point of a squad's first order is the tile it was deployed on, so every
            // squad needs an order before this runs.
            const STilePoint tile = squad->GetOrder(0).mEndPoint;
            squad->mCurrentTile = tile;
            squad->mPreviousTile = tile;
            mBattleMap->GetOrderTile(tile.x, tile.y).squad = squad->mDisplaySlot;
        }
    }
}

// Each stage finishes for all squads before the next begins, so the squads' updates see every man
// already moved. Once a winner is decided, later ticks still run and return the same one.
u32 CCombat::Update()
{
    UpdateMissiles();
    BuildOccupancy();
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            mSquad[side][i]->UpdateMovement();
        }
    }
    MoveMen();
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            mSquad[side][i]->Update();
        }
    }
    UpdateSquadSounds();
    // Tested after all squad updates, because a squad is marked destroyed or routs there; a side
    // losing its last squad thus loses in this same tick.
    DecideWinner();
    ++mTick;
    return mWinner;
}

void CCombat::UpdateMissiles()
{
    u32 i = 0;
    while (i < mMissileCount)
    {
        // True means the missile still flies. When it is finished the index stays put: if the
        // first of A, B and C ends, C moves to the front and is updated next, then B.
        if (mMissiles[i].Update(this, false))
        {
            ++i;
            continue;
        }
        // The last live missile takes the finished one's place and flies in this same pass.
        --mMissileCount;
        mMissiles[i] = mMissiles[mMissileCount];
    }
}

namespace
{
// The step for every squad that still moves: side 0 first, squads in index order.
template <typename TStep> void StepMovingSquads(CCombat& combat, TStep step)
{
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < combat.mSquadCount[side]; ++i)
        {
            CBattleSquad* squad = combat.mSquad[side][i];
            if (!squad->mDestroyed && !squad->mRemoved)
            {
                step(squad);
            }
        }
    }
}
} // namespace

void CCombat::MoveMen()
{
    // Each pass visits every man of the battle before the next pass starts; the plans' turns
    // are all worked out before the collision pass reads them.
    CSteeringTurns turns;
    // All squads add to the one batch of turns, which is why it is finished only after the last
    // squad has planned.
    StepMovingSquads(*this, [&turns](CBattleSquad* squad)
                     { CUnit::PlanMoves(squad->mUnits, squad->mNumUnits, &turns); });
    turns.Finish();
    StepMovingSquads(*this, [](CBattleSquad* squad)
                     { CUnit::MoveMenWithCollisions(squad->mUnits, squad->mNumUnits); });
    // A man's turn reads nobody's turn but his own, so the squads turn in the reverse order:
    // the first squads turned are those whose men stepped last, and the last those whose men
    // take their action steps first, while their men are still in the processor's cache.
    for (u32 side = MAX_COMBAT_SIDES; side-- > 0;)
    {
        // Tests before it decrements, so the unsigned index reaches 0 without wrapping and a side
        // without squads is skipped.
        for (u32 i = mSquadCount[side]; i-- > 0;)
        {
            CBattleSquad* squad = mSquad[side][i];
            if (!squad->mDestroyed && !squad->mRemoved)
            {
                CUnit::UpdateFacings(squad->mUnits, squad->mNumUnits);
            }
        }
    }
}

// One squad neither destroyed nor routed keeps its side in the battle. A side with no squads at
// all counts as lost.
bool CCombat::HasSideLost(u32 side) const
{
    for (u32 i = 0; i < mSquadCount[side]; ++i)
    {
        const CBattleSquad* squad = mSquad[side][i];
        if (!squad->mDestroyed && !squad->IsRouted())
        {
            return false;
        }
    }
    return true;
}

void CCombat::DecideWinner()
{
    // The first decision stands, even if a routed squad rallies afterwards.
    if (mWinner != NO_WINNER)
    {
        return;
    }
    // When both sides lose in the same tick, side 1 wins.
    if (HasSideLost(0))
    {
        mWinner = 1;
    }
    else if (HasSideLost(1))
    {
        mWinner = 0;
    }
}

// Goes through both sides, the squad's own included. CheckDestroyed calls it so that no squad goes
// on counting a destroyed one among its attackers.
void CCombat::RemoveAttackerFromAll(CBattleSquad* squad)
{
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            mSquad[side][i]->RemoveAttacker(squad, false);
        }
    }
}

u32 CCombat::GetTileTerrain(const STilePoint& tile) const
{
    VASSERT(IsValidTile(tile));
    const s32 cells = mBattleMap->GetTerrainWidth();
    const s32 border = MAP_BORDER_SQUARES / TERRAIN_CELL_SQUARES;
    // The terrain grid includes the border round the map, while tiles count from inside it. With a
    // border of 2 cells and 20 cells across, tile (3, 1) reads entry 3 * 20 + 5 = 65.
    return mBattleMap->mTerrain[(tile.y + border) * cells + tile.x + border];
}

TSquadRef CCombat::GetSquadRef(const CBattleSquad* squad) const
{
    if (squad == nullptr)
    {
        return NO_SQUAD_REF;
    }
    for (u32 i = 0; i < mSquadCount[squad->mSide]; ++i)
    {
        if (mSquad[squad->mSide][i] == squad)
        {
            return squad->mSide | (i + 1) << SQUAD_REF_INDEX_SHIFT;
        }
    }
    return NO_SQUAD_REF;
}

CBattleSquad* CCombat::GetSquadFromRef(TSquadRef ref) const
{
    const u32 side = ref & SQUAD_REF_SIDE_MASK;
    const u32 index = ref >> SQUAD_REF_INDEX_SHIFT;
    // The side is checked before it is used to index the squad counts. Index 0 is refused because
    // valid refs start at one.
    if (ref == NO_SQUAD_REF || side >= MAX_COMBAT_SIDES || index == 0 || index > mSquadCount[side])
    {
        return nullptr;
    }
    return mSquad[side][index - 1];
}

// Gives 0 to 100 with both ends included, so a roll is never above a chance of 100. As 32768 is no
// multiple of 101, rolls 0 to 43 come up very slightly more often.
u32 CCombat::RandomPercent()
{
    return Random() % PERCENT_MODULUS;
}

void CCombat::AddEvent(u32 type, CBattleSquad* squad, CUnit* man, u32 value)
{
    const float nowhere[3] = {0, 0, 0};
    AddEventAt(type, squad, man, nowhere, value);
}

void CCombat::AddEventAt(u32 type, CBattleSquad* squad, CUnit* man, const float point[3], u32 value)
{
    // Once full, the queue takes nothing more until ClearEvents empties it; the events already
    // held are kept.
    if (mEventCount >= MAX_COMBAT_EVENTS)
    {
        return;
    }
    // The event holds pointers to the squad and man, so it must be drained before RemoveSquad
    // deletes that squad.
    mEvents[mEventCount++] = {type, squad, man, point[0], point[1], point[2], value};
}
