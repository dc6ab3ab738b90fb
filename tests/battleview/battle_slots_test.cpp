// Squad slots and deployment on the bundled ford crossing: where squads may stand inside and
// outside the deploy zones, the nearest allowed tile on a refused one, automatic deployment, the
// deploy toggle, squads that cannot stand or cannot leave, pushed-aside squads returning, the
// battle start, the selection kept valid and the slot lookups.
#include "battle_display_fixture.h"

namespace
{
class SlotsTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mMap = mDisplay->mBattleMap;
    }

    // A tile of the map in or out of a side's zone (zone 0: no zone) that no squad holds.
    STilePoint FreeTile(u8 zone)
    {
        for (s32 y = 0; y < mMap->GetOrderTileHeight(); ++y)
        {
            for (s32 x = 0; x < mMap->GetOrderTileWidth(); ++x)
            {
                const STilePoint tile = {x, y};
                if (mMap->GetOrderTile(x, y).mDeployZone == zone &&
                    mDisplay->FindSlotAtTile(tile) == nullptr &&
                    mMap->GetOrderTile(x, y).squad == nullptr)
                {
                    return tile;
                }
            }
        }
        ADD_FAILURE() << "no free tile in zone " << int(zone);
        return {0, 0};
    }

    CBattleMap* mMap = nullptr;
};

TEST_F(SlotsTest, ZonesDecideWhereSquadsMayStand)
{
    const STilePoint ownZone = FreeTile(1);
    const STilePoint enemyZone = FreeTile(2);
    const STilePoint noZone = FreeTile(0);
    struct TCase
    {
        u32 side;
        bool skirmish;
        STilePoint tile;
        bool allowed;
    };
    // A campaign scenario: the player only in its zone, the enemy anywhere; a skirmish scenario:
    // each side in its own zone.
    const TCase cases[] = {
        {0, false, ownZone, true}, {0, false, noZone, false},  {0, false, enemyZone, false},
        {1, false, noZone, true},  {1, false, ownZone, true},  {0, true, ownZone, true},
        {0, true, noZone, false},  {1, true, enemyZone, true}, {1, true, noZone, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.side << " " << c.skirmish << " " << c.tile.x << "," << c.tile.y);
        mDisplay->mScenario.mSkirmish = c.skirmish ? 1 : 0;
        EXPECT_EQ(mDisplay->CanPlaceSquad(c.side, 0, c.tile), c.allowed);
    }
    // A fixed squad stands anywhere; a tile another squad holds is refused to everyone.
    mDisplay->mScenario.mSkirmish = 0;
    mDisplay->mSlots[0][1].mPlacedByScenario = true;
    EXPECT_TRUE(mDisplay->CanPlaceSquad(0, 1, noZone));
    EXPECT_FALSE(mDisplay->CanPlaceSquad(1, 0, mDisplay->mSlots[0][0].squad->mCurrentTile));
    EXPECT_FALSE(mDisplay->CanPlaceSquad(0, 0, {-1, 0}));
}

// A refused wanted tile gives way to the nearest allowed one; on a tie the smaller row, then
// the smaller column wins.
TEST_F(SlotsTest, RefusedTileTakesTheNearestFirstInRowOrder)
{
    SBattleDisplaySlot& mover = mDisplay->mSlots[0][1];
    const STilePoint held = mDisplay->mSlots[0][0].squad->mCurrentTile;
    mover.mTile = held;
    ASSERT_TRUE(mDisplay->PlaceSquad(0, 1, true));
    const STilePoint chosen = mover.mTile;
    const s32 d2 =
        (chosen.x - held.x) * (chosen.x - held.x) + (chosen.y - held.y) * (chosen.y - held.y);
    EXPECT_EQ(d2, 1);
    // No allowed tile at distance 1 comes before the chosen one in row order.
    for (const STilePoint other : {STilePoint{held.x, held.y - 1}, STilePoint{held.x - 1, held.y},
                                   STilePoint{held.x + 1, held.y}, STilePoint{held.x, held.y + 1}})
    {
        const bool earlier = other.y < chosen.y || (other.y == chosen.y && other.x < chosen.x);
        if (earlier)
        {
            EXPECT_FALSE(mDisplay->CanPlaceSquad(0, 1, other)) << other.x << "," << other.y;
        }
    }
    // Choose-only left the squad where it stood.
    EXPECT_NE(mover.squad->mCurrentTile, chosen);
}

TEST_F(SlotsTest, NoAllowedTileKeepsTheSquadOffTheMap)
{
    for (s32 y = 0; y < mMap->GetOrderTileHeight(); ++y)
    {
        for (s32 x = 0; x < mMap->GetOrderTileWidth(); ++x)
        {
            if (mMap->GetOrderTile(x, y).mDeployZone == 1)
            {
                mMap->GetOrderTile(x, y).mDeployZone = 0;
            }
        }
    }
    SBattleDisplaySlot& slot = mDisplay->mSlots[0][2];
    mDisplay->ToggleDeploySquad(0, 2, false);
    ASSERT_FALSE(slot.mInUse);
    mDisplay->ToggleDeploySquad(0, 2, false);
    EXPECT_FALSE(slot.mInUse);
    EXPECT_FALSE(mDisplay->PlaceSquad(0, 2, true));
}

TEST_F(SlotsTest, ToggleTakesASquadOffAndPutsItBack)
{
    SBattleDisplaySlot& slot = mDisplay->mSlots[0][1];
    const STilePoint tile = slot.squad->mCurrentTile;
    mDisplay->RequestToggleDeploy(1);
    EXPECT_FALSE(slot.mInUse);
    EXPECT_NE(slot.squad, nullptr);
    EXPECT_EQ(mMap->GetOrderTile(tile.x, tile.y).squad, nullptr);
    EXPECT_EQ(mDisplay->FindSlotAtTile(tile), nullptr);
    mDisplay->RequestToggleDeploy(1);
    EXPECT_TRUE(slot.mInUse);
    EXPECT_EQ(slot.squad->mCurrentTile, tile);
    EXPECT_EQ(mMap->GetOrderTile(tile.x, tile.y).squad, &slot);
}

TEST_F(SlotsTest, SquadsThatCannotLeaveOrCannotStand)
{
    // A fixed scenario squad or a CannotDisband template stays; forced, it goes.
    SBattleDisplaySlot& fixed = mDisplay->mSlots[0][0];
    fixed.mPlacedByScenario = true;
    mDisplay->ToggleDeploySquad(0, 0, false);
    EXPECT_TRUE(fixed.mInUse);
    mDisplay->ToggleDeploySquad(0, 0, true);
    EXPECT_FALSE(fixed.mInUse);
    CSquadTemplate* spearmen = gSideData->GetSquadTemplate(mDisplay->mSlots[0][1].squad->mTemplate);
    spearmen->mCannotDisband = true;
    mDisplay->ToggleDeploySquad(0, 1, false);
    EXPECT_TRUE(mDisplay->mSlots[0][1].mInUse);
    spearmen->mCannotDisband = false;
    // A squad whose men are all wounded is made but stays off the map, and toggling it does
    // nothing.
    CArmy army = test::MakeArmy("ALDERMARK", {"ALDER_SPEARMEN", "ALDER_ARCHERS"});
    army.mSquads[1].mWounded = u8(army.mSquads[1].mMen);
    mDisplay->UnloadBattle();
    mDisplay->mArmies[0] = army;
    const SBattleStartInfo info = test::StartInfo(test::FORD_CROSSING);
    ASSERT_TRUE(mDisplay->LoadBattle(&info));
    mDisplay->mArmies[0] = army;
    ASSERT_EQ(mDisplay->InitBattle(), 1);
    SBattleDisplaySlot& wounded = mDisplay->mSlots[0][1];
    EXPECT_NE(wounded.squad, nullptr);
    EXPECT_FALSE(wounded.mInUse);
    mDisplay->ToggleDeploySquad(0, 1, false);
    EXPECT_FALSE(wounded.mInUse);
}

TEST_F(SlotsTest, PushedAsideSquadReturnsOnlyWhenItsTileIsFree)
{
    SBattleDisplaySlot& pushed = mDisplay->mSlots[0][1];
    SBattleDisplaySlot& holder = mDisplay->mSlots[0][2];
    const STilePoint home = pushed.squad->mCurrentTile;
    // The pushed squad waits off its tile while a squad that is not pending holds it.
    mDisplay->mCombat->LeaveTileIfOwner(pushed.squad);
    pushed.mPending = 1;
    pushed.mPendingTile = home;
    pushed.mTile = {-1, -1};
    pushed.squad->GetOrder(0).mEndPoint.x = -1;
    mDisplay->mCombat->LeaveTileIfOwner(holder.squad);
    holder.mTile = home;
    ASSERT_TRUE(mDisplay->PlaceSquad(0, 2, false));
    ASSERT_EQ(holder.squad->mCurrentTile, home);
    mDisplay->ApplyPendingPlacements(0);
    EXPECT_EQ(pushed.mTile, (STilePoint{-1, -1}));
    EXPECT_TRUE(pushed.mPending);
    // Once the holder has moved on the pushed squad goes home.
    mDisplay->mCombat->LeaveTileIfOwner(holder.squad);
    holder.mTile = FreeTile(1);
    ASSERT_TRUE(mDisplay->PlaceSquad(0, 2, false));
    mDisplay->ApplyPendingPlacements(0);
    EXPECT_EQ(pushed.mTile, home);
    EXPECT_EQ(pushed.squad->mCurrentTile, home);
    EXPECT_FALSE(pushed.mPending);
    // The end of a drag in deployment clears every pending mark.
    pushed.mPending = 1;
    mDisplay->EndSquadDrag(0);
    EXPECT_FALSE(pushed.mPending);
}

TEST_F(SlotsTest, StartingTheBattleDropsSquadsKeptOffTheMap)
{
    mDisplay->RequestToggleDeploy(2);
    ASSERT_FALSE(mDisplay->mSlots[0][2].mInUse);
    const u32 before = mDisplay->mCombat->mSquadCount[0];
    u32 metrics = 0;
    static u32* sMetrics = nullptr;
    sMetrics = &metrics;
    gBattleGameHooks.sendMetric = [](u32 set, const char* name, s32 value)
    {
        EXPECT_EQ(set, METRIC_SET_ADD);
        EXPECT_STREQ(name, "Battles");
        EXPECT_EQ(value, 1);
        ++*sMetrics;
    };
    mDisplay->ResumeBattle(false);
    EXPECT_EQ(metrics, 1u);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
    EXPECT_EQ(mDisplay->mResumeCount, 1u);
    EXPECT_EQ(mDisplay->mSlots[0][2].squad, nullptr);
    EXPECT_EQ(mDisplay->mCombat->mSquadCount[0], before - 1);
    EXPECT_EQ(mDisplay->mResult, NO_RESULT);
    EXPECT_EQ(mDisplay->mEndCountdown, -1);
    // A pause while undecided enters the order phase; a second resume does not start again.
    mDisplay->PauseBattle(false);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhasePaused));
    mDisplay->SetPaused(false);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
    EXPECT_EQ(mDisplay->mResumeCount, 2u);
    EXPECT_EQ(metrics, 1u);
    // Once the result is decided a pause does nothing.
    mDisplay->mResult = 0;
    mDisplay->PauseBattle(false);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
}

TEST_F(SlotsTest, SelectValidSquadStepsToTheNextCommandable)
{
    struct TCase
    {
        s32 selected;
        bool firstCommandable;
        s32 expected;
    };
    const TCase cases[] = {{-1, true, -1}, {0, true, 0}, {0, false, 1}, {2, true, 2}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.selected);
        mDisplay->mSlots[0][0].mScenarioCommand = c.firstCommandable;
        mDisplay->mSelectedSquad = c.selected;
        mDisplay->SelectValidSquad();
        EXPECT_EQ(mDisplay->mSelectedSquad, c.expected);
    }
    // The step past the last slot wraps to slot 0.
    mDisplay->mSlots[0][0].mScenarioCommand = true;
    mDisplay->mSlots[0][2].mScenarioCommand = false;
    mDisplay->mSelectedSquad = 2;
    mDisplay->SelectValidSquad();
    EXPECT_EQ(mDisplay->mSelectedSquad, 0);
}

TEST_F(SlotsTest, DescriptorOfASquadAndOfNone)
{
    SBattleDisplaySlot& enemy = mDisplay->mSlots[1][3];
    EXPECT_EQ(mDisplay->GetSquadDescFromPointer(enemy.squad), MakeSquadDesc(1, 3));
    EXPECT_EQ(mDisplay->GetSlotFromDesc(MakeSquadDesc(1, 3))->squad, enemy.squad);
    test::LogCapture log;
    CBattleSquad* stranger = reinterpret_cast<CBattleSquad*>(&enemy);
    EXPECT_EQ(mDisplay->GetSquadDescFromPointer(stranger), 0u);
    EXPECT_TRUE(log.Has("Failed to find a squad from a pointer.  GetSquadDescFromPointer"));
}

TEST_F(SlotsTest, SquadStatsComeFromTheArmySquad)
{
    const SBattleDisplaySlot& slot = mDisplay->mSlots[0][0];
    const CArmySquad& armySquad = mDisplay->mArmies[0].mSquads[0];
    const CSquadTemplate* kind = gSideData->GetSquadTemplate(armySquad.mTemplate);
    EXPECT_FLOAT_EQ(slot.squad->mWalkStep, float(armySquad.GetStat(eStatSpeed)) * 0.0001f);
    EXPECT_FLOAT_EQ(slot.squad->mRunStep, float(armySquad.GetStat(eStatRunSpeed)) * 0.0001f);
    EXPECT_EQ(slot.squad->mMorale, armySquad.GetStat(eStatMorale));
    EXPECT_EQ(slot.squad->mMaxMorale, armySquad.GetStat(eStatMorale));
    for (u32 k = 0; k < TRAMPLE_STATE_COUNT; ++k)
    {
        EXPECT_EQ(slot.squad->mTrample[k],
                  armySquad.GetStat(eStatTrampleFactor) * s32(kind->mTrampleChances[k]) / 100);
    }
}
} // namespace
