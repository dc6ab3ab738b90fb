// The combat object: the tick's fixed order and its winner, the event queue, the missiles'
// removal, the occupancy of the ground and its queries, the battle generator, squad references,
// the state checksum, and the squad sounds.
#include "battle/battle_view_hooks.h"
#include "combat_fixture.h"
#include "kernel/battle_sounds.h"
#include "kernel/game_random.h"
#include "kernel/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace
{
using CombatTest = test::CombatTest;

enum eSquadCase
{
    eStanding,
    eRouted,
    eDestroyed,
};

struct TWinnerCase
{
    std::vector<eSquadCase> side0;
    std::vector<eSquadCase> side1;
    u32 winner;
};

class WinnerTest : public test::CombatTest, public ::testing::WithParamInterface<TWinnerCase>
{
protected:
    void AddSide(u32 side, const std::vector<eSquadCase>& squads)
    {
        s32 x = 0;
        for (eSquadCase state : squads)
        {
            CBattleSquad* squad = AddSquad(side, {x++, side == 0 ? 1 : 8}, test::eFootTemplate, 1);
            squad->mState = state == eRouted ? eSquadRouted : eSquadOrdered;
            if (state == eDestroyed)
            {
                squad->Eliminate();
            }
        }
    }
};

TEST_P(WinnerTest, ASideWithoutAStandingSquadHasLost)
{
    AddSide(0, GetParam().side0);
    AddSide(1, GetParam().side1);
    EXPECT_EQ(mCombat->Update(), GetParam().winner);
    EXPECT_EQ(mCombat->mWinner, GetParam().winner);
    EXPECT_EQ(mCombat->mTick, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, WinnerTest,
    ::testing::Values(TWinnerCase{{eStanding}, {eStanding}, NO_WINNER},
                      TWinnerCase{{eRouted, eStanding}, {eRouted}, 0},
                      TWinnerCase{{eRouted, eDestroyed}, {eStanding}, 1},
                      TWinnerCase{{eStanding}, {eDestroyed, eDestroyed}, 0},
                      TWinnerCase{{eRouted}, {eDestroyed}, 1}, // both lost: side 1 wins
                      TWinnerCase{{}, {eStanding}, 1}, TWinnerCase{{eStanding}, {}, 0},
                      TWinnerCase{{}, {}, 1}));

TEST_F(CombatTest, TheWinnerStaysDecidedWhenTheLoserRallies)
{
    AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    CBattleSquad* loser = AddSquad(1, {1, 8}, test::eFootTemplate, 1);
    loser->mState = eSquadRouted;
    EXPECT_EQ(mCombat->Update(), 0u);
    loser->mState = eSquadShaken;
    EXPECT_EQ(mCombat->Update(), 0u);
    EXPECT_EQ(mCombat->mTick, 2u);
}

TEST_F(CombatTest, ASquadLeavingTheMapDecidesTheBattleInTheSameTick)
{
    AddSquad(0, {4, 8}, test::eFootTemplate, 1);
    CBattleSquad* fleeing = AddSquad(1, {4, 0}, test::eFootTemplate, 1);
    // A routed squad counts as beaten already; its flight off the map is still reported.
    fleeing->mState = eSquadRouted;
    EXPECT_EQ(mCombat->Update(), 0u);
    EXPECT_TRUE(fleeing->mRoutedOffMap);
    ASSERT_EQ(mCombat->mEventCount, 1u);
    EXPECT_EQ(mCombat->mEvents[0].mType, u32(eEventSquadLeftMap));
}

TEST_F(CombatTest, MenDrawTheirStartDelaysSideZeroFirstWhateverTheOrderOfAdding)
{
    CBattleSquad* late = AddSquad(1, {8, 8}, test::eFootTemplate, 1);
    CBattleSquad* early = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    // Men without animations draw nothing in their own steps.
    late->mArmySquad->mAnimationSet = CAnimationSet();
    early->mArmySquad->mAnimationSet = CAnimationSet();
    early->mUnits[0].mDestination[0] += 3;
    late->mUnits[0].mDestination[0] += 3;
    early->mUnits[0].mMoving = late->mUnits[0].mMoving = 0;
    u32 seed = mCombat->mSeed;
    const u32 first = RandomValue(RandomStep(&seed)) & 15;
    const u32 second = RandomValue(RandomStep(&seed)) & 15;
    Tick();
    EXPECT_EQ(early->mUnits[0].mStartDelay, first > 0 ? first - 1 : 0);
    EXPECT_EQ(late->mUnits[0].mStartDelay, second > 0 ? second - 1 : 0);
    EXPECT_EQ(mCombat->mSeed, seed);
}

TEST_F(CombatTest, TheOccupancyIsBuiltBeforeAnyManMoves)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    CUnit& man = squad->mUnits[0];
    man.mPosition[0] = 83.99f;
    man.mDestination[0] = 84.5f;
    man.mMoving = 1;
    man.mStartDelay = 0;
    squad->mUnits[0].mDestination[1] = man.mPosition[1];
    Tick();
    // The man crossed into the next cell during the tick, but is listed where he started.
    EXPECT_GE(man.mPosition[0], 84.0f);
    const s32 startCell = s32(man.mPosition[1]) / 4 * mCombat->mCellsAcross + 83 / 4;
    mCombat->ListMenInCells();
    ASSERT_EQ(mCombat->mOccupancyCells[startCell].mCount, 1u);
    EXPECT_EQ(mCombat->mOccupancyCells[startCell].mFirst[0], &man);
}

TEST_F(CombatTest, TheOccupancyListsEveryManOfACellInManListOrder)
{
    CBattleSquad* a = AddSquad(0, {1, 1}, test::eFootTemplate, 2);
    CBattleSquad* b = AddSquad(1, {2, 1}, test::eFootTemplate, 1);
    const float places[3][2] = {{40.5f, 40.5f}, {43.9f, 42}, {-5, 40}};
    CUnit* men[3] = {&a->mUnits[0], &a->mUnits[1], &b->mUnits[0]};
    for (int i = 0; i < 3; ++i)
    {
        men[i]->mPosition[0] = places[i][0];
        men[i]->mPosition[1] = places[i][1];
    }
    b->mUnits[0].mState = eUnitDead; // the dead are listed too
    mCombat->BuildOccupancy();
    mCombat->ListMenInCells();
    const SOccupancyCell& cell = mCombat->mOccupancyCells[10 * mCombat->mCellsAcross + 10];
    ASSERT_EQ(cell.mCount, 2u);
    EXPECT_EQ(cell.mFirst[0], men[0]);
    EXPECT_EQ(cell.mFirst[1], men[1]);
    // (-5, 40) lies off the grid and is in no cell.
    u32 listed = 0;
    for (s32 c = 0; c < mCombat->mCellsAcross * mCombat->mCellsDown; ++c)
    {
        listed += mCombat->mOccupancyCells[c].mCount;
    }
    EXPECT_EQ(listed, 2u);
    // The nearby cells run x outer, y inner, and only those with men.
    men[1]->mPosition[0] = 36.5f; // cell (9, 10)
    men[2]->mPosition[0] = 44.5f; // cell (11, 10)
    men[2]->mPosition[1] = 36.5f; // cell (11, 9)
    mCombat->BuildOccupancy();
    SOccupancyCell* cells[MAX_NEARBY_CELLS];
    const float point[2] = {41, 41};
    ASSERT_EQ(mCombat->GetNearbyCells(point, cells), 3u);
    EXPECT_EQ(cells[0]->mFirst[0], men[1]);
    EXPECT_EQ(cells[1]->mFirst[0], men[0]);
    EXPECT_EQ(cells[2]->mFirst[0], men[2]);
}

// The cells are listed from the last build only, however many builds went unread since the
// cells were last read: the cells those lists held are empty again.
TEST_F(CombatTest, TheCellsListTheLastBuildOnly)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 2);
    CUnit* men[2] = {&squad->mUnits[0], &squad->mUnits[1]};
    const float first[2] = {40.5f, 40.5f};
    const float second[2] = {60.5f, 60.5f};
    const float third[2] = {80.5f, 40.5f};
    const auto placeAll = [&men](const float at[2])
    {
        for (CUnit* man : men)
        {
            man->mPosition[0] = at[0];
            man->mPosition[1] = at[1];
        }
    };
    SOccupancyCell* cells[MAX_NEARBY_CELLS];
    placeAll(first);
    mCombat->BuildOccupancy();
    ASSERT_EQ(mCombat->GetNearbyCells(first, cells), 1u);
    placeAll(second);
    mCombat->BuildOccupancy();
    placeAll(third);
    men[1]->mState = eUnitDead;
    mCombat->BuildOccupancy();
    EXPECT_EQ(mCombat->GetNearbyCells(first, cells), 0u);
    EXPECT_EQ(mCombat->GetNearbyCells(second, cells), 0u);
    ASSERT_EQ(mCombat->GetNearbyCells(third, cells), 1u);
    ASSERT_EQ(cells[0]->mCount, 2u);
    EXPECT_EQ(cells[0]->mFirst[0], men[0]);
    EXPECT_EQ(cells[0]->mFirst[1], men[1]);
    // A man who moves after the build stays listed where the build found him.
    men[0]->mPosition[0] = first[0];
    EXPECT_EQ(mCombat->GetNearbyCells(first, cells), 0u);
}

// A man is listed in the cell his truncated coordinates divide to toward zero, on the square he
// stands on kept inside that cell; past minus a cell, or past the grid's far edge, in none.
struct TListedPlaceCase
{
    float coordinate;
    s32 cell; // along the axis, -1 for none
    s32 square;
};

class ListedPlaceTest : public CombatTest, public ::testing::WithParamInterface<TListedPlaceCase>
{
};

TEST_P(ListedPlaceTest, AManIsListedOnHisSquareKeptInsideHisCell)
{
    const TListedPlaceCase& c = GetParam();
    CUnit& man = AddSquad(0, {1, 1}, test::eFootTemplate, 1)->mUnits[0];
    const s32 across = mCombat->mCellsAcross;
    const s32 squaresAcross = across * OCCUPANCY_CELL_SQUARES;
    ASSERT_EQ(squaresAcross, 208);
    for (u32 axis = 0; axis < 2; ++axis)
    {
        man.mPosition[axis] = c.coordinate;
        man.mPosition[1 - axis] = 100.5f;
        mCombat->BuildOccupancy();
        const s32 cells[2] = {axis == 0 ? c.cell : 25, axis == 0 ? 25 : c.cell};
        const s32 squares[2] = {axis == 0 ? c.square : 100, axis == 0 ? 100 : c.square};
        if (c.cell < 0)
        {
            EXPECT_EQ(mCombat->mManCells[0], -1) << axis;
            EXPECT_EQ(mCombat->mManSquares[0], -1) << axis;
            EXPECT_EQ(man.mNearEntry, NO_NEAR_ENTRY) << axis;
            continue;
        }
        EXPECT_EQ(mCombat->mManCells[0], cells[1] * across + cells[0]) << axis;
        EXPECT_EQ(mCombat->mManSquares[0], squares[1] * squaresAcross + squares[0]) << axis;
        ASSERT_NE(man.mNearEntry, NO_NEAR_ENTRY) << axis;
        EXPECT_EQ(mCombat->mNearList[man.mNearEntry].mMan, &man) << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GridEdges, ListedPlaceTest,
    ::testing::Values(TListedPlaceCase{-4.0f, -1, 0}, TListedPlaceCase{-3.99f, 0, 0},
                      TListedPlaceCase{-1.0f, 0, 0}, TListedPlaceCase{-0.01f, 0, 0},
                      TListedPlaceCase{0.0f, 0, 0}, TListedPlaceCase{3.99f, 0, 3},
                      TListedPlaceCase{4.0f, 1, 4}, TListedPlaceCase{101.5f, 25, 101},
                      TListedPlaceCase{207.99f, 51, 207}, TListedPlaceCase{208.0f, -1, 0}));

// Build after build, with the men over other rows each time, every living man's entry lies in
// the run of the square he is listed on, and the runs of the listed rows hold the living men
// and no others: nothing is left of the rows the last build listed.
TEST_F(CombatTest, EachBuildSortsTheMenByTheSquaresTheyStandOnNow)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 40);
    u32 state = 313;
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    const s32 across = mCombat->mCellsAcross * OCCUPANCY_CELL_SQUARES;
    for (const float top : {150.0f, 20.0f, 90.0f, 95.0f})
    {
        u32 living = 0;
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            CUnit& man = squad->mUnits[m];
            man.mPosition[0] = 10.0f + float(next(60 * 8)) / 8;
            man.mPosition[1] = top + float(next(12 * 8)) / 8;
            man.mState = next(6) == 0 ? eUnitDead : eUnitAlive;
            living += man.IsDead() ? 0 : 1;
        }
        mCombat->BuildOccupancy();
        const u16* starts = mCombat->mSquareStarts;
        for (u32 i = 0; i < mCombat->mManCount; ++i)
        {
            const CUnit& man = *mCombat->mMen[i];
            const s32 square = mCombat->mManSquares[i];
            ASSERT_EQ(square >= 0, !man.IsDead()) << "top " << top << " man " << i;
            if (square >= 0)
            {
                EXPECT_GE(man.mNearEntry, starts[square + 1]) << "top " << top << " man " << i;
                EXPECT_LT(man.mNearEntry, starts[square + 2]) << "top " << top << " man " << i;
            }
        }
        const s32* rows = mCombat->mListedRows;
        EXPECT_EQ(u32(starts[(rows[1] + 1) * across + 1] - starts[rows[0] * across + 1]), living)
            << "top " << top;
    }
}

TEST_F(CombatTest, GroundQueriesFindLivingMenInOrder)
{
    CBattleSquad* a = AddSquad(0, {1, 1}, test::eFootTemplate, 3);
    CBattleSquad* b = AddSquad(0, {2, 1}, test::eFootTemplate, 1);
    for (CUnit* man : {&a->mUnits[0], &a->mUnits[1], &a->mUnits[2], &b->mUnits[0]})
    {
        man->mPosition[0] = 100;
        man->mPosition[1] = 100;
    }
    a->mUnits[0].mState = eUnitDying;
    a->mUnits[1].mPosition[0] = 100.3f;
    a->mUnits[2].mPosition[0] = 99.7f;
    EXPECT_EQ(mCombat->FindManAt(0, 100.1f, 100), &a->mUnits[1]);
    EXPECT_EQ(mCombat->FindManAt(0, 100.5f, 101), nullptr);
    EXPECT_EQ(mCombat->FindManAt(1, 100, 100), nullptr);
    // Equally near: the lower index.
    EXPECT_EQ(a->FindNearestMan(100, 100), &a->mUnits[1]);
    a->mUnits[1].mState = eUnitDead;
    a->mUnits[2].mState = eUnitDead;
    EXPECT_EQ(a->FindNearestMan(100, 100), nullptr);
}

TEST_F(CombatTest, TheEventQueueKeepsTheFirstSixtyFourInOrder)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    for (u32 i = 0; i < 65; ++i)
    {
        mCombat->AddEvent(eEventManKilled, squad, &squad->mUnits[0], i);
    }
    ASSERT_EQ(mCombat->mEventCount, MAX_COMBAT_EVENTS);
    for (u32 i = 0; i < MAX_COMBAT_EVENTS; ++i)
    {
        EXPECT_EQ(mCombat->mEvents[i].mValue, i);
        EXPECT_EQ(mCombat->mEvents[i].mX, 0.0f);
    }
    mCombat->ClearEvents();
    const float at[3] = {5, 6, 7};
    mCombat->AddEventAt(eEventShot, squad, nullptr, at, 1);
    EXPECT_EQ(mCombat->mEvents[0].mHeight, 6.0f);
}

TEST_F(CombatTest, AFinishedMissileIsReplacedByTheLastWhichFliesInTheSameTick)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    for (u32 i = 0; i < 3; ++i)
    {
        CMissile& missile = mCombat->mMissiles[i];
        missile = CMissile();
        missile.mShooter = &squad->mUnits[0];
        missile.mStart[0] = missile.mPosition[0] = 100 + float(i);
        missile.mStart[1] = missile.mPosition[1] = 5000;
        missile.mStart[2] = missile.mPosition[2] = 100;
        missile.mVelocity[0] = 30;
    }
    mCombat->mMissiles[0].mFlightTime = MISSILE_FINISHED;
    mCombat->mMissiles[1].mFlags = MISSILE_FAST;
    mCombat->mMissileCount = 3;
    Tick();
    ASSERT_EQ(mCombat->mMissileCount, 2u);
    EXPECT_EQ(mCombat->mMissiles[0].mStart[0], 102.0f);
    EXPECT_FLOAT_EQ(mCombat->mMissiles[0].mFlightTime, 1.0f / 30);
    EXPECT_FLOAT_EQ(mCombat->mMissiles[0].mPosition[0], 103.0f);
    EXPECT_FLOAT_EQ(mCombat->mMissiles[1].mFlightTime, 3.0f / 30);
}

TEST_F(CombatTest, AMissileFinishesWhenItReachesTheGround)
{
    CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    CMissile missile = CMissile();
    missile.mShooter = &squad->mUnits[0];
    missile.mStart[0] = 100;
    missile.mStart[1] = -50; // below the ground
    missile.mStart[2] = 100;
    EXPECT_FALSE(missile.Update(mCombat.get(), true));
    EXPECT_EQ(missile.mFlightTime, MISSILE_FINISHED);
    // Launched upward it flies, comes down and finishes within the ground margin.
    missile = CMissile();
    missile.mShooter = &squad->mUnits[0];
    missile.mStart[1] = 20;
    missile.mVelocity[1] = 900;
    u32 ticks = 0;
    while (missile.Update(mCombat.get(), false) && ticks < 100)
    {
        ++ticks;
    }
    EXPECT_EQ(ticks, 20u); // about two thirds of a second up and down
    // Falling, it points back up along its flight.
    EXPECT_GT(missile.mDirection[1], 0.0f);
}

TEST_F(CombatTest, WithoutACombatObjectRandomStepsTheGameWideGenerator)
{
    const u32 battleSeed = mCombat->mSeed;
    mCombat->Random();
    EXPECT_NE(mCombat->mSeed, battleSeed);
    mCombat.reset();
    ASSERT_EQ(gCombat, nullptr);
    u32 seed = gRandomSeed;
    EXPECT_EQ(CCombat::Random(), RandomValue(RandomStep(&seed)));
    EXPECT_EQ(gRandomSeed, seed);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_LE(CCombat::RandomPercent(), 100u);
    }
}

TEST_F(CombatTest, SquadRefsNameSquadsByPlace)
{
    CBattleSquad* a = AddSquad(0, {1, 1});
    CBattleSquad* b = AddSquad(1, {2, 1});
    CBattleSquad* c = AddSquad(1, {3, 1});
    EXPECT_EQ(mCombat->GetSquadRef(a), 0x10000u);
    EXPECT_EQ(mCombat->GetSquadRef(c), 0x20001u);
    EXPECT_EQ(mCombat->GetSquadFromRef(mCombat->GetSquadRef(b)), b);
    EXPECT_EQ(mCombat->GetSquadRef(nullptr), NO_SQUAD_REF);
    EXPECT_EQ(mCombat->GetSquadFromRef(NO_SQUAD_REF), nullptr);
    EXPECT_EQ(mCombat->GetSquadFromRef(0x30001u), nullptr);
    EXPECT_EQ(mCombat->GetSquadFromRef(0x10002u), nullptr);
}

TEST_F(CombatTest, PlacingTheDeployedSquadsPutsEachOnItsDeployTile)
{
    CBattleSquad* squad = AddSquad(0, {1, 1});
    mCombat->LeaveTile({1, 1}, squad);
    squad->mOrders[0].mEndPoint = {6, 2};
    mCombat->PlaceDeployedSquads();
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{6, 2}));
    EXPECT_EQ(squad->mPreviousTile, (STilePoint{6, 2}));
    EXPECT_EQ(mCombat->GetSquadOnTile({6, 2}), squad->mDisplaySlot);
    squad->mOrderCount = 0;
    EXPECT_DEATH(mCombat->PlaceDeployedSquads(), "mSquad\\[i\\]\\[k\\]->GetOrderCount\\(\\)");
    squad->mOrderCount = 1;
    squad->mDeployed = false;
    EXPECT_DEATH(mCombat->PlaceDeployedSquads(), "mSquad\\[i\\]\\[k\\]->mDeployed == true");
}

TEST_F(CombatTest, TheChecksumFollowsTheStateAndNotTheAddresses)
{
    auto build = [this]()
    {
        CBattleSquad* squad = AddSquad(0, {1, 1}, test::eFootTemplate, 8);
        AddSquad(1, {6, 6}, test::eFootTemplate, 8);
        squad->AddMoveOrder({4, 4}, false);
    };
    build();
    std::vector<u64> sums;
    for (int i = 0; i < 30; ++i)
    {
        Tick();
        sums.push_back(mCombat->GetStateChecksum());
    }
    EXPECT_NE(sums[0], sums[29]);
    // The same battle again, on a fresh combat object and map at other addresses.
    mCombat.reset();
    mMap.Free();
    mSlots.clear();
    mArmySquads.clear();
    mMap.Allocate(mMap.mWidth, mMap.mHeight);
    mCombat = std::make_unique<CCombat>();
    mCombat->mSeed = test::TEST_SEED;
    mCombat->SetBattleMap(&mMap);
    mCombat->mRetreatDirection[1] = 1;
    build();
    for (int i = 0; i < 30; ++i)
    {
        Tick();
        EXPECT_EQ(mCombat->GetStateChecksum(), sums[i]) << "tick " << i + 1;
    }
    mCombat->mSquad[0][0]->mUnits[3].mPosition[0] += 0.001f;
    EXPECT_NE(mCombat->GetStateChecksum(), sums[29]);
}

// The squad sounds record what would play through a hook of their own.
struct TPlayedSound
{
    s32 sample;
    u32 channel;
    CBattleSquad* squad;
};
std::vector<TPlayedSound> gPlayed;

void RecordSquadSound(TBattleSounds* sounds, s32 sample, u32 channel, CBattleSquad* squad)
{
    gPlayed.push_back({sample, channel, squad});
    sounds->mSources[channel].kind |= SOUND_SOURCE_SQUAD;
    sounds->mSources[channel].source = squad;
}

class SquadSoundTest : public test::CombatTest
{
protected:
    SquadSoundTest()
    {
        CSquadTemplate* foot = mRules->mSquadTemplates[test::eFootTemplate];
        for (u32 kind : {u32(eSoundWalk), u32(eSoundFight), u32(eSoundRun)})
        {
            foot->mSampleCounts[kind] = 1;
            foot->mSampleIds[kind][0] = u8(10 + kind);
        }
        gPlayed.clear();
        gPlaySquadSoundHook = RecordSquadSound;
    }
    ~SquadSoundTest() override { gPlaySquadSoundHook = nullptr; }

    // A squad of one man standing at distance squares from the listener at (0, 0).
    CBattleSquad* Sounding(STilePoint tile, float distance, bool fighting)
    {
        CBattleSquad* squad = AddSquad(0, tile, test::eFootTemplate, 1);
        squad->mPosition[0] = distance;
        squad->mPosition[1] = 0;
        squad->mUnits[0].mMoving = 1;
        if (fighting)
        {
            CBattleSquad* foe = AddSquad(1, {tile.x, 9}, test::eFootTemplate, 1);
            squad->AddAttacker(foe);
            squad->mUnits[0].mTarget = &foe->mUnits[0];
            squad->mUnits[0].mEngaged = 1;
        }
        return squad;
    }
};

TEST_F(SquadSoundTest, AFartherFightTakesTheThirdChannelFromAWalk)
{
    CBattleSquad* near = Sounding({1, 1}, 10, false);
    CBattleSquad* second = Sounding({2, 1}, 20, false);
    CBattleSquad* third = Sounding({3, 1}, 30, false);
    Sounding({4, 1}, 40, false);
    CBattleSquad* fight = Sounding({5, 1}, 90, true);
    mCombat->UpdateSquadSounds();
    ASSERT_EQ(gPlayed.size(), 3u);
    EXPECT_EQ(gPlayed[0].squad, near);
    EXPECT_EQ(gPlayed[0].channel, 1u);
    EXPECT_EQ(gPlayed[0].sample, 10 + eSoundWalk);
    EXPECT_EQ(gPlayed[1].squad, second);
    EXPECT_EQ(gPlayed[2].squad, fight);
    EXPECT_EQ(gPlayed[2].channel, 3u);
    EXPECT_EQ(gPlayed[2].sample, 10 + eSoundFight);
    EXPECT_EQ(mCombat->mBattleSounds->mSources[3].soundKind, eSoundFight);
    // The next tick the same sounds are already playing: nothing starts again.
    mCombat->UpdateSquadSounds();
    EXPECT_EQ(gPlayed.size(), 3u);
    // A squad that falls silent gives its channel to the next nearest.
    second->mUnits[0].mMoving = 0;
    mCombat->UpdateSquadSounds();
    ASSERT_EQ(gPlayed.size(), 4u);
    EXPECT_EQ(gPlayed[3].squad, third);
    EXPECT_EQ(gPlayed[3].channel, 2u);
}
// Puts the near searches back to their default width when a test that switches it ends.
struct NearLanesScope
{
    ~NearLanesScope() { gNearWideLanes = true; }
};

// What a build leaves for the searches: each man's cell, square, place in his cell and entry,
// the runs of every listed row with their men in order, and the bounds of the build.
struct TBuiltLists
{
    std::vector<s32> cells;
    std::vector<s32> squares;
    std::vector<u32> cellOrders;
    std::vector<u16> entries;
    std::vector<u16> starts;
    std::vector<const CUnit*> listed;
    std::vector<u32> keys;
    std::vector<float> at;
    s32 rows[2];
    float largestRadius;

    bool operator==(const TBuiltLists&) const = default;
};

TBuiltLists BuiltLists(const CCombat& combat)
{
    TBuiltLists built;
    for (u32 i = 0; i < combat.mManCount; ++i)
    {
        built.cells.push_back(combat.mManCells[i]);
        built.squares.push_back(combat.mManSquares[i]);
        built.cellOrders.push_back(combat.mManCells[i] < 0 ? 0 : combat.mManCellOrder[i]);
        built.entries.push_back(combat.mMen[i]->mNearEntry);
    }
    built.rows[0] = combat.mListedRows[0];
    built.rows[1] = combat.mListedRows[1];
    built.largestRadius = combat.mLargestRadius;
    const s32 across = combat.mCellsAcross * OCCUPANCY_CELL_SQUARES;
    if (built.rows[1] < built.rows[0])
    {
        return built;
    }
    const u16* first = combat.mSquareStarts + built.rows[0] * across + 1;
    built.starts.assign(first, first + (built.rows[1] - built.rows[0] + 1) * across + 1);
    for (u32 entry = built.starts.front(); entry < built.starts.back(); ++entry)
    {
        const SNearMan& near = combat.mNearList[entry];
        built.listed.push_back(near.mMan);
        built.keys.push_back(combat.mNearKeys[entry]);
        for (const float value :
             {near.mListed[0], near.mListed[1], near.mRadius, combat.mNearListedX[entry],
              combat.mNearListedY[entry], combat.mNearAtX[entry], combat.mNearAtY[entry],
              combat.mNearRadii[entry]})
        {
            built.at.push_back(value);
        }
    }
    return built;
}

// A crowd for the builds: men of several squads scattered round a block of the grid, a share
// of them dead, some past the grid's edges, a few with bodies of their own size.
struct TCrowdCase
{
    u32 seed;
    float from[2]; // where the scatter starts, in squares
    u32 spread;    // squares it covers along each axis
    u32 men[4];    // of each squad; their sum need not fill the groups of eight
};

class BuildCrowdTest : public CombatTest, public ::testing::WithParamInterface<TCrowdCase>
{
};

// The listed men of a square in index order, the squares row by row: the order the searches'
// ties are told by. Eight men at a time (where the processor has AVX2) and one by one, the
// build lists them alike, and as the plain sort of the living men inside the grid does.
TEST_P(BuildCrowdTest, TheBuildListsTheMenByTheirSquareThenTheirIndex)
{
    const TCrowdCase& c = GetParam();
    for (u32 k = 0; k < 4; ++k)
    {
        if (c.men[k] != 0)
        {
            AddSquad(k % 2, {s32(k), 1}, test::eFootTemplate, c.men[k]);
        }
    }
    u32 state = c.seed;
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    for (u32 i = 0; i < mCombat->mManCount; ++i)
    {
        CUnit& man = *mCombat->mMen[i];
        for (u32 axis = 0; axis < 2; ++axis)
        {
            man.mPosition[axis] = c.from[axis] + float(next(c.spread * 8)) / 8;
        }
        man.mState = next(5) == 0 ? eUnitDead : (next(9) == 0 ? eUnitDying : eUnitAlive);
        man.mRadius = next(7) == 0 ? 0.25f + float(next(8)) / 8 : DEFAULT_MAN_RADIUS;
    }
    const NearLanesScope restore;
    TBuiltLists byWidth[2];
    for (u32 wide = 0; wide < 2; ++wide)
    {
        gNearWideLanes = wide != 0;
        mCombat->BuildOccupancy();
        mCombat->ListMenInCells();
        byWidth[wide] = BuiltLists(*mCombat);
    }
    EXPECT_TRUE(byWidth[0] == byWidth[1]);
    // The plain answer: the living men inside the grid sorted by square, then index.
    const s32 across = mCombat->mCellsAcross * OCCUPANCY_CELL_SQUARES;
    const s32 down = mCombat->mCellsDown * OCCUPANCY_CELL_SQUARES;
    std::vector<std::pair<s32, u32>> plain;
    float largest = 0;
    for (u32 i = 0; i < mCombat->mManCount; ++i)
    {
        const CUnit& man = *mCombat->mMen[i];
        const s32 square[2] = {std::max(s32(man.mPosition[0]), 0),
                               std::max(s32(man.mPosition[1]), 0)};
        const bool inside = man.mPosition[0] > -4 && man.mPosition[1] > -4 && square[0] < across &&
                            square[1] < down;
        largest = inside ? std::max(largest, man.mRadius) : largest;
        if (inside && !man.IsDead())
        {
            plain.emplace_back(square[1] * across + square[0], i);
        }
    }
    std::sort(plain.begin(), plain.end());
    const TBuiltLists& built = byWidth[1];
    EXPECT_EQ(built.largestRadius, largest);
    ASSERT_EQ(built.listed.size(), plain.size());
    for (u32 k = 0; k < plain.size(); ++k)
    {
        const CUnit* man = mCombat->mMen[plain[k].second];
        EXPECT_EQ(built.listed[k], man) << k;
        EXPECT_EQ(built.starts.front() + k, man->mNearEntry) << k;
        EXPECT_EQ(built.at[8 * k], man->mPosition[0]) << k;
        EXPECT_EQ(built.at[8 * k + 2], man->mRadius) << k;
        const s32 run = plain[k].first - built.rows[0] * across;
        EXPECT_GE(k, built.starts[run]) << k;
        EXPECT_LT(k, built.starts[run + 1]) << k;
    }
    // The keys order the men by their cells' columns, then rows, then index.
    std::vector<std::tuple<s32, s32, u32, u32>> byCell;
    for (u32 k = 0; k < plain.size(); ++k)
    {
        byCell.emplace_back(plain[k].first % across / 4, plain[k].first / across / 4,
                            plain[k].second, built.keys[k]);
    }
    std::sort(byCell.begin(), byCell.end());
    for (u32 k = 1; k < byCell.size(); ++k)
    {
        EXPECT_LT(std::get<3>(byCell[k - 1]), std::get<3>(byCell[k])) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, BuildCrowdTest,
    ::testing::Values(TCrowdCase{11, {-6, -6}, 30, {80, 80, 80, 7}},    // the grid's low corner
                      TCrowdCase{23, {190, 190}, 24, {80, 3, 0, 0}},    // its far corner
                      TCrowdCase{37, {100, 100}, 3, {80, 80, 80, 80}},  // crowded squares
                      TCrowdCase{41, {60, 90}, 40, {5, 0, 2, 0}},       // fewer than eight
                      TCrowdCase{53, {-3.99f, 204}, 1, {16, 16, 0, 0}}, // on the edges
                      TCrowdCase{67, {-40, -40}, 20, {24, 0, 0, 0}}));  // none inside

// The men the near searches must find round a cell: every living man listed in the cells of the
// 3 x 3 block round it that reach the box widened by slack (cells found by truncation toward
// zero), who was listed inside that widened box.
std::vector<const CUnit*> ListedInBox(const CCombat& combat, const s32 cell[2], const float low[2],
                                      const float high[2], float slack)
{
    std::vector<const CUnit*> men;
    const s32 counts[2] = {combat.mCellsAcross, combat.mCellsDown};
    for (u32 i = 0; i < combat.mManCount; ++i)
    {
        const CUnit* man = combat.mMen[i];
        bool inside = !man->IsDead();
        for (u32 axis = 0; axis < 2; ++axis)
        {
            const float at = man->mPosition[axis];
            const s32 own = s32(at) / OCCUPANCY_CELL_SQUARES;
            const s32 first = std::max({cell[axis] - 1, 0, s32(low[axis] - slack) / 4});
            const s32 last =
                std::min({cell[axis] + 1, counts[axis] - 1, s32(high[axis] + slack) / 4});
            inside = inside && own >= first && own <= last && own < counts[axis] &&
                     at >= low[axis] - slack && at <= high[axis] + slack;
        }
        if (inside)
        {
            men.push_back(man);
        }
    }
    std::sort(men.begin(), men.end());
    return men;
}

// Where ScatterMen puts a squad's men: about half (by a draw) in a crowd of eighths from
// crowdLow over crowdEighths on each axis, the others in eighths over spreadSquares from
// spreadLow; one in eight dead.
struct TScatter
{
    float crowdLow;
    u32 crowdEighths;
    s32 spreadLow;
    u32 spreadSquares;
};

void ScatterMen(CBattleSquad* const* squads, u32 count, const TScatter& scatter, u32* state)
{
    const auto next = [state](u32 below) { return RandomValue(RandomStep(state)) % below; };
    for (u32 s = 0; s < count; ++s)
    {
        for (u32 m = 0; m < squads[s]->mNumUnits; ++m)
        {
            CUnit& man = squads[s]->mUnits[m];
            const bool crowd = next(2) == 0;
            for (u32 axis = 0; axis < 2; ++axis)
            {
                man.mPosition[axis] =
                    crowd ? scatter.crowdLow + float(next(scatter.crowdEighths)) / 8
                          : float(s32(next(scatter.spreadSquares * 8)) - scatter.spreadLow * 8) / 8;
            }
            man.mState = next(8) == 0 ? eUnitDead : eUnitAlive;
        }
    }
}

TEST_F(CombatTest, TheNearSearchFindsTheListedMenInsideItsBoxAndCellsAndNoOthers)
{
    // Men scattered over the grid's corner, past its edges and over a crowded block, some dead.
    CBattleSquad* squads[4];
    for (u32 i = 0; i < 4; ++i)
    {
        squads[i] = AddSquad(i % 2, {s32(i), 1}, test::eFootTemplate, 80);
    }
    u32 state = 977;
    // Squares -6 to 26 in eighths, and a block of 3 x 3 squares round (13, 13).
    ScatterMen(squads, 4, {12.0f, 24, 6, 33}, &state);
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    mCombat->BuildOccupancy();
    u16 entries[NEAR_COLLECT_SIZE];
    const NearLanesScope restore;
    for (u32 probe = 0; probe < 400; ++probe)
    {
        float centre[2];
        float low[2];
        float high[2];
        for (u32 axis = 0; axis < 2; ++axis)
        {
            centre[axis] = float(s32(next(30 * 4)) - 5 * 4) / 4;
            low[axis] = centre[axis] - float(next(12)) / 4;
            high[axis] = centre[axis] + float(next(12)) / 4;
        }
        const float slack = float(next(3)) / 4;
        s32 cell[2];
        CCombat::CellOf(centre, cell);
        // Eight lanes at a time (where the processor has AVX2) and four: the same entries in
        // the same order.
        std::vector<u16> byWidth[2];
        for (u32 wide = 0; wide < 2; ++wide)
        {
            gNearWideLanes = wide != 0;
            const u32 found = mCombat->CollectListedEntries(cell, low, high, slack, entries);
            byWidth[wide].assign(entries, entries + found);
            // Without slack, with each one's squared distance from the centre beside him, and
            // with one of them (every fourth probe none) left out.
            std::vector<u16> unslack(entries,
                                     entries + mCombat->CollectListedEntries(cell, low, high, 0.0f,
                                                                             entries));
            const u16 leftOut =
                unslack.empty() || probe % 4 == 0 ? NO_NEAR_ENTRY : unslack[probe % unslack.size()];
            std::erase(unslack, leftOut);
            const auto distanceFromCentre = [&](u16 entry)
            {
                const float* listed = mCombat->mNearList[entry].mListed;
                const float dx = listed[0] - centre[0];
                const float dy = listed[1] - centre[1];
                return dx * dx + dy * dy;
            };
            float distances[NEAR_COLLECT_SIZE];
            const u32 measured = mCombat->CollectListedDistances(cell, low, high, centre, leftOut,
                                                                 entries, distances);
            ASSERT_EQ(std::vector<u16>(entries, entries + measured), unslack) << "probe " << probe;
            for (u32 k = 0; k < measured; ++k)
            {
                const float* listed = mCombat->mNearList[entries[k]].mListed;
                const float dx = listed[0] - centre[0];
                const float dy = listed[1] - centre[1];
                ASSERT_EQ(distances[k], dx * dx + dy * dy) << "probe " << probe << " entry " << k;
            }
            // The nearest of them, and of those as near the one of the least key.
            u16 nearest = NO_NEAR_ENTRY;
            for (u32 k = 0; k < measured; ++k)
            {
                const float least = nearest == NO_NEAR_ENTRY ? 0.0f : distanceFromCentre(nearest);
                if (nearest == NO_NEAR_ENTRY || distances[k] < least ||
                    (distances[k] == least &&
                     mCombat->mNearKeys[entries[k]] < mCombat->mNearKeys[nearest]))
                {
                    nearest = entries[k];
                }
            }
            float nearestDistance = -1;
            ASSERT_EQ(mCombat->NearestListed(cell, low, high, centre, leftOut, &nearestDistance),
                      nearest)
                << "probe " << probe;
            if (nearest != NO_NEAR_ENTRY)
            {
                ASSERT_EQ(nearestDistance, distanceFromCentre(nearest)) << "probe " << probe;
            }
        }
        ASSERT_EQ(byWidth[0], byWidth[1]) << "probe " << probe;
        std::vector<const CUnit*> men;
        for (u16 entry : byWidth[1])
        {
            men.push_back(mCombat->mNearList[entry].mMan);
        }
        std::sort(men.begin(), men.end());
        ASSERT_EQ(men, ListedInBox(*mCombat, cell, low, high, slack))
            << "probe " << probe << " at " << centre[0] << ", " << centre[1];
    }
}

TEST_F(CombatTest, TheNearestWithinAShareOfTheReachIsTheNearestOfAllListedMen)
{
    // Men on a grid of eighths over the grid's corner and past its edges, and a crowd in which
    // many stand equally far from a point, some dead.
    CBattleSquad* squads[3];
    for (u32 i = 0; i < 3; ++i)
    {
        squads[i] = AddSquad(i % 2, {s32(i), 1}, test::eFootTemplate, 80);
    }
    u32 state = 4051;
    ScatterMen(squads, 3, {7.0f, 20, 3, 16}, &state);
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    mCombat->BuildOccupancy();
    const NearLanesScope restore;
    struct TProbe
    {
        float centre[2];
        float reach;
        u16 leftOut;
        u16 expected;
        float least;
    };
    std::vector<TProbe> probes;
    for (u32 probe = 0; probe < 600; ++probe)
    {
        // Reaches below a square (inside the grid the squares of the box's edges are searched)
        // and above; centres inside the grid, at its edges and beyond.
        const float reach = float(1 + next(60)) / 40;
        const float centre[2] = {float(s32(next(16 * 16)) - 2 * 16) / 16,
                                 float(s32(next(16 * 16)) - 2 * 16) / 16};
        const CUnit* own = squads[probe % 3]->mUnits + next(80);
        const u16 leftOut = probe % 5 == 0 ? NO_NEAR_ENTRY : own->mNearEntry;
        const float sure = reach * NEAREST_WITHIN_SHARE;
        u16 expected = NO_NEAR_ENTRY;
        float least = 0;
        for (u32 i = 0; i < mCombat->mManCount; ++i)
        {
            const u16 entry = mCombat->mMen[i]->mNearEntry;
            if (entry == NO_NEAR_ENTRY || entry == leftOut)
            {
                continue;
            }
            const float* listed = mCombat->mNearList[entry].mListed;
            const float dx = listed[0] - centre[0];
            const float dy = listed[1] - centre[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 < sure * sure &&
                (expected == NO_NEAR_ENTRY || d2 < least ||
                 (d2 == least && mCombat->mNearKeys[entry] < mCombat->mNearKeys[expected])))
            {
                expected = entry;
                least = d2;
            }
        }
        for (const bool wide : {true, false})
        {
            gNearWideLanes = wide;
            float distance = -1;
            ASSERT_EQ(mCombat->NearestListedWithin(centre, reach, leftOut, &distance), expected)
                << "probe " << probe << " wide " << wide << " at " << centre[0] << ", " << centre[1]
                << " reach " << reach;
            if (expected != NO_NEAR_ENTRY)
            {
                ASSERT_EQ(distance, least) << "probe " << probe << " wide " << wide;
            }
        }
        probes.push_back({{centre[0], centre[1]}, reach, leftOut, expected, least});
    }
#if defined(__x86_64__)
    if (!gHasNearWideLanes)
    {
        return;
    }
    // The same searches made together, in groups of one to eight lanes.
    for (u32 first = 0, size = 1; first < probes.size(); first += size, size = size % 8 + 1)
    {
        const u32 count = std::min<u32>(size, u32(probes.size()) - first);
        SNearestWithin searches = {};
        for (u32 k = 0; k < count; ++k)
        {
            const TProbe& probe = probes[first + k];
            searches.x[k] = probe.centre[0];
            searches.y[k] = probe.centre[1];
            searches.reach[k] = probe.reach;
            searches.leftOut[k] = probe.leftOut;
        }
        NearestWithinEachWide(*mCombat, &searches, count);
        for (u32 k = 0; k < count; ++k)
        {
            const TProbe& probe = probes[first + k];
            ASSERT_EQ(searches.nearest[k], probe.expected) << "probe " << first + k;
            if (probe.expected != NO_NEAR_ENTRY)
            {
                ASSERT_EQ(searches.distance[k], probe.least) << "probe " << first + k;
            }
        }
    }
#endif
}

// The men the collision pass's gathering must find round a point: every man listed in the
// 3 x 3 cells round its cell whose body, where he stands now, comes within reach of it.
std::vector<const CUnit*> StandingWithinReach(const CCombat& combat, const float point[2],
                                              float reach)
{
    std::vector<const CUnit*> men;
    s32 cell[2];
    CCombat::CellOf(point, cell);
    for (u32 i = 0; i < combat.mManCount; ++i)
    {
        const CUnit* man = combat.mMen[i];
        if (man->mNearEntry == NO_NEAR_ENTRY)
        {
            continue;
        }
        s32 listed[2];
        CCombat::CellOf(combat.mNearList[man->mNearEntry].mListed, listed);
        const float dx = man->mPosition[0] - point[0];
        const float dy = man->mPosition[1] - point[1];
        const float within = man->mRadius + reach;
        if (std::abs(listed[0] - cell[0]) <= 1 && std::abs(listed[1] - cell[1]) <= 1 &&
            dx * dx + dy * dy < within * within)
        {
            men.push_back(man);
        }
    }
    std::sort(men.begin(), men.end());
    return men;
}

TEST_F(CombatTest, TheGatheringFindsTheMenWhoseBodiesComeWithinReachWhereTheyStand)
{
    // Crowds over a block of squares and scattered men past the grid's edges, some dead, of two
    // radii; some stepped after the lists were built.
    CBattleSquad* squads[4];
    for (u32 i = 0; i < 4; ++i)
    {
        squads[i] = AddSquad(i % 2, {s32(i), 1}, test::eFootTemplate, 80);
    }
    u32 state = 4211;
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    for (CBattleSquad* squad : squads)
    {
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            CUnit& man = squad->mUnits[m];
            const bool crowd = next(3) != 0;
            for (u32 axis = 0; axis < 2; ++axis)
            {
                man.mPosition[axis] =
                    crowd ? 11.0f + float(next(40)) / 8 : float(s32(next(30 * 8)) - 4 * 8) / 8;
            }
            man.mRadius = next(2) == 0 ? 0.5f : DEFAULT_MAN_RADIUS;
            man.mState = next(8) == 0 ? eUnitDead : eUnitAlive;
        }
    }
    mCombat->BuildOccupancy();
    // A few men step by up to a tenth after they were listed, as in the collision pass.
    for (u32 i = 0; i < mCombat->mManCount; i += 5)
    {
        CUnit& man = *mCombat->mMen[i];
        man.mPosition[0] += float(s32(next(3)) - 1) / 10;
        man.mPosition[1] += float(s32(next(3)) - 1) / 10;
        mCombat->UpdateNearEntry(man.OwnNearEntry(), man.mPosition);
    }
    const NearLanesScope restore;
    for (u32 probe = 0; probe < 300; ++probe)
    {
        const float point[2] = {float(s32(next(26 * 8)) - 2 * 8) / 8,
                                float(s32(next(26 * 8)) - 2 * 8) / 8};
        const float reach = float(1 + next(8)) / 8;
        std::vector<u16> entries[2];
        for (u32 wide = 0; wide < 2; ++wide)
        {
            gNearWideLanes = wide != 0;
            mCombat->GatherCells(point, reach);
            for (u32 k = 0; k < mCombat->mGatheredManCount; ++k)
            {
                // Each gathered body is the man of its entry where he stands, with his key.
                const u16 entry = mCombat->mGatheredEntries[k];
                const CUnit* man = mCombat->mNearList[entry].mMan;
                ASSERT_EQ(mCombat->mGatheredX[k], man->mPosition[0]);
                ASSERT_EQ(mCombat->mGatheredY[k], man->mPosition[1]);
                ASSERT_EQ(mCombat->mGatheredRadii[k], man->mRadius);
                ASSERT_EQ(mCombat->mGatheredKeys[k], mCombat->mNearKeys[entry]);
                entries[wide].push_back(entry);
            }
        }
        ASSERT_EQ(entries[0], entries[1]) << "probe " << probe;
        std::vector<const CUnit*> men;
        for (u16 entry : entries[1])
        {
            men.push_back(mCombat->mNearList[entry].mMan);
        }
        std::sort(men.begin(), men.end());
        ASSERT_EQ(men, StandingWithinReach(*mCombat, point, reach))
            << "probe " << probe << " at " << point[0] << ", " << point[1] << " within " << reach;
    }
}

} // namespace
