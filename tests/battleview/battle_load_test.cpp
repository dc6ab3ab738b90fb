// Loading and starting a bundled battle: the scenario, the map, the combat object and both
// sides' squads in place after LoadBattle and InitBattle; the environment cube made once per
// map; scenarios refused with their file and reason; the float control word.
#include "battle_display_fixture.h"

#include "battle/battle_view_hooks.h"
#include "engine/camera.h"
#include "kernel/battle_sounds.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace
{
// Takes a display through loading and starting and checks that the display, the combat object, the
// map and the slots agree, since one squad can be reached through each of them. The fixture's
// tests only inspect the state that its LoadBattle leaves. The cube test builds its own world and
// display over a data overlay, because it writes into the data tree and needs load, init and
// unload as separate steps. The refused scenarios are written to a temporary folder and tried one
// after another on a single display.
class LoadTest : public test::BattleDisplayTest
{
};

TEST_F(LoadTest, FordCrossingComesUpInDeployment)
{
    LoadBattle();
    ASSERT_NE(mDisplay->mBattleMap, nullptr);
    EXPECT_STREQ(mDisplay->mBattleMap->mName, "riverford");
    EXPECT_STREQ(mDisplay->mScenarioName, "ford_crossing");
    ASSERT_NE(mDisplay->mCombat, nullptr);
    // The global must point to the very object the display holds, not to a second one.
    EXPECT_EQ(gCombat, mDisplay->mCombat);
    EXPECT_EQ(mDisplay->mCombat->mBattleMap, mDisplay->mBattleMap);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseDeploy));
    EXPECT_EQ(mDisplay->mOwnSide, 0u);
    EXPECT_EQ(mDisplay->mOtherSide, 1u);
    // CAMERA 1: the view from the south, the enemy fleeing toward higher rows.
    EXPECT_FLOAT_EQ(mDisplay->mBaseFacing, 180.0f);
    EXPECT_FLOAT_EQ(mDisplay->mCameraYaw, 180.0f);
    EXPECT_FLOAT_EQ(mDisplay->mCombat->mRetreatDirection[1], 1.0f);
    EXPECT_EQ(mDisplay->mDeployTextTicks, 150u);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.0f);
    EXPECT_TRUE(mDisplay->mOpeningZoom);
    EXPECT_EQ(mDisplay->mResumeCount, 0u);
    // The side is looked up by name, as its index depends on the loaded side data.
    EXPECT_EQ(mDisplay->mArmies[1].mSide, u32(gSideData->FindSide("NORDHAVEN")));
    for (const auto& kind : mDisplay->mParticles)
    {
        EXPECT_NE(kind, nullptr);
    }
    // The model's squad sounds and the positional sounds reach the battle while it is loaded.
    EXPECT_NE(gPlaySquadSoundHook, nullptr);
    // Asserted and not merely expected, because the next check calls through the pointer.
    ASSERT_NE(gBattleSoundHooks.squadPosition, nullptr);
    CBattleSquad* squad = mDisplay->mSlots[1][0].squad;
    // Compares addresses: the hook hands out the squad's own position array, so a sound reading it
    // later sees where the squad has moved.
    EXPECT_EQ(gBattleSoundHooks.squadPosition(squad), squad->mPosition);
    // The hook takes squares, like GetSquareHeight, and not world units.
    EXPECT_FLOAT_EQ(gBattleSoundHooks.groundHeight(100.0f, 120.0f),
                    mDisplay->mBattleMap->GetSquareHeight(100.0f, 120.0f));
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (CVTexture* texture : mDisplay->mTileTextures[side])
        {
            EXPECT_NE(texture, nullptr);
        }
    }
}

TEST_F(LoadTest, PlayerSquadsStandInTheirZoneAndTheFirstIsSelected)
{
    LoadBattle();
    const auto own = Deployed(0);
    // One slot per template. The assertion also guards the indexing of own further down.
    ASSERT_EQ(own.size(), mPlayerTemplates.size());
    EXPECT_EQ(mDisplay->mCombat->mSquadCount[0], 3u);
    for (const SBattleDisplaySlot* slot : own)
    {
        const STilePoint tile = slot->squad->mCurrentTile;
        // Deploy zone 1 is the player's; the skirmish test finds the enemy in zone 2.
        EXPECT_EQ(mDisplay->mBattleMap->GetOrderTile(tile.x, tile.y).mDeployZone, 1);
        // Order 0 ends on the tile the squad already occupies, so a fresh squad has a current
        // order that takes it nowhere.
        EXPECT_EQ(slot->squad->GetOrderConst(0).mEndPoint, tile);
        // The link runs both ways: the slot's squad knows its tile, and the tile points back to
        // the slot.
        EXPECT_EQ(mDisplay->mBattleMap->GetOrderTile(tile.x, tile.y).squad, slot);
        EXPECT_FALSE(slot->squad->mComputerControlled);
        EXPECT_TRUE(slot->CanControl());
        EXPECT_FALSE(slot->IsFixed());
    }
    // The spearmen reactive and running; the archers passive.
    EXPECT_EQ(own[0]->squad->mAggression, u32(eAggressionReactive));
    EXPECT_TRUE(own[0]->squad->mRunning);
    EXPECT_EQ(own[2]->squad->mAggression, u32(eAggressionPassive));
    // The camera centres on the first squad's tile and selects it.
    EXPECT_EQ(mDisplay->mSelectedSquad, 0);
    float x = 0;
    float z = 0;
    GetTileCentreWorld(own[0]->squad->mCurrentTile, &x, &z);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[2], z);
    EXPECT_EQ(mDisplay->mCursorTile, own[0]->squad->mCurrentTile);
}

TEST_F(LoadTest, ScenarioSquadsStartOnTheirFirstWaypointWithTheRestAsOrders)
{
    LoadBattle();
    const CScenario& scenario = mDisplay->mScenario;
    const auto enemy = Deployed(1);
    // Equal sizes let k index the slots and the scenario's squads side by side in the loop below.
    ASSERT_EQ(enemy.size(), scenario.mArmies[1].mSquadCount);
    for (u32 k = 0; k < enemy.size(); ++k)
    {
        SCOPED_TRACE(k);
        const TScenarioSquad& settings = scenario.Squad(1, k);
        CBattleSquad* squad = enemy[k]->squad;
        const STilePoint start = {WaypointTile(settings.mWaypoints[0][0]),
                                  WaypointTile(settings.mWaypoints[0][1])};
        EXPECT_EQ(squad->mCurrentTile, start);
        // The count includes the starting waypoint as order 0. A squad with three waypoints stands
        // on the first, and orders 1 and 2 lead to the others, which is why the loop starts at 1.
        ASSERT_EQ(squad->mOrderCount, u32(settings.mWaypointCount));
        for (u32 w = 1; w < settings.mWaypointCount; ++w)
        {
            const STilePoint tile = {WaypointTile(settings.mWaypoints[w][0]),
                                     WaypointTile(settings.mWaypoints[w][1])};
            EXPECT_EQ(squad->GetOrderConst(w).mEndPoint, tile);
            EXPECT_FALSE(squad->GetOrderConst(w).mAttack);
        }
        // The scenario's angle is 90 degrees ahead of the squad's: a waypoint facing of 270
        // becomes 180.
        EXPECT_FLOAT_EQ(squad->mFacing, float(settings.mWaypointFacing[0]) - 90.0f);
        EXPECT_EQ(squad->mAggression, u32(settings.mAggression));
        EXPECT_EQ(squad->mRunning, settings.mRun != 0);
        EXPECT_TRUE(squad->mComputerControlled);
        // A campaign scenario's enemy squads are not the player's to fix.
        EXPECT_FALSE(enemy[k]->IsFixed());
    }
    // The scenario's squads joined the enemy's army copy.
    EXPECT_EQ(mDisplay->mArmies[1].mSquadCount, scenario.mArmies[1].mSquadCount);
}

TEST_F(LoadTest, SkirmishBattleBuildsAndDeploysTheEnemyInItsZone)
{
    gTweaks[eTweakMovieMode] = 0;
    LoadBattle("data\\campaigns\\$skirmish\\scenarios\\skirmish_riverford.WSS");
    EXPECT_TRUE(mDisplay->mScenario.mSkirmish);
    const auto enemy = Deployed(1);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(enemy.empty());
    for (const SBattleDisplaySlot* slot : enemy)
    {
        const STilePoint tile = slot->squad->mCurrentTile;
        EXPECT_EQ(mDisplay->mBattleMap->GetOrderTile(tile.x, tile.y).mDeployZone, 2);
        EXPECT_TRUE(slot->squad->mSkirmish);
        EXPECT_FALSE(slot->squad->mRunning);
    }
}

TEST(EnvironmentCube, TheFirstBattleOnAMapRendersItTheNextLoadsIt)
{
    test::DataOverlay data({"data/battle/maptextures/riverford_ENV.DDS"});
    {
        test::BattleWorld world(data.Path());
        const RECT rect{0, 0, 1024, 768};
        CBattleDisplay display(BATTLE_DISPLAY_ID, &rect);
        // The player's army is filled in before LoadBattle, as this test has no fixture to do it.
        display.mArmies[0] = test::MakeArmy("ALDERMARK", {"ALDER_SPEARMEN"});
        const SBattleStartInfo info = test::StartInfo(test::FORD_CROSSING);
        ASSERT_TRUE(display.LoadBattle(&info));
        // Loading alone does not write the cube; the file appears only with InitBattle.
        EXPECT_FALSE(test::PathExists(data.Path() + "/data/battle/maptextures/riverford_ENV.DDS"));
        ASSERT_EQ(display.InitBattle(), 1);
        ASSERT_TRUE(test::PathExists(data.Path() + "/data/battle/maptextures/riverford_ENV.DDS"));
        EXPECT_NE(gStaticEnvMap, nullptr);
        const std::string first =
            test::ReadWholeFile(data.Path() + "/data/battle/maptextures/riverford_ENV.DDS");
        // The extra bytes mark the file. A second render would write it afresh and lose them, so
        // finding them at the end shows that the existing cube was kept.
        test::WriteWholeFile(data.Path() + "/data/battle/maptextures/riverford_ENV.DDS",
                             first + "kept");
        // The same display is used again, so the first battle is unloaded before the second load.
        display.UnloadBattle();
        ASSERT_TRUE(display.LoadBattle(&info));
        ASSERT_EQ(display.InitBattle(), 1);
        EXPECT_EQ(test::ReadWholeFile(data.Path() + "/data/battle/maptextures/riverford_ENV.DDS"),
                  first + "kept");
    }
}

TEST_F(LoadTest, RefusedScenariosLoadNothingAndSayWhy)
{
    test::TempFolder folder;
    struct TCase
    {
        std::string file;
        std::string text;
        std::string reason;
    };
    // The scenario's name comes from its file name, so 60 letters are too long although the file's
    // text is well formed.
    const std::string longName(60, 'n');
    const TCase cases[] = {
        {"broken.WSS", "[SCENARIO]\nGOLD 5\n", "broken.WSS"},
        {"many.WSS", "", "many.WSS"},
        {longName + ".WSS", "[MAP]\nNAME riverford\nENEMYSIDE NORDHAVEN\n",
         "Scenario Name is too long"},
        {"outside.WSS",
         "[MAP]\nNAME riverford\nENEMYSIDE NORDHAVEN\n[SQUAD0]\nSIDE 1\n"
         "TYPENAME NORD_SPEARMEN\nMEN 10\nWAYPOINTS 1\nWP0 9000 9000 0 0 0\n",
         "outside.WSS"},
    };
    // Built in a loop because it takes 21 squad sections; its entry in the table has an empty text
    // and is recognised by its file name.
    std::string many = "[MAP]\nNAME riverford\nENEMYSIDE NORDHAVEN\n";
    for (int i = 0; i < 21; ++i)
    {
        many += "[SQUAD" + std::to_string(i) + "]\nSIDE 1\nTYPENAME NORD_SPEARMEN\nMEN 10\n";
    }
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        test::WriteWholeFile(folder / c.file, c.file == "many.WSS" ? many : c.text);
        const SBattleStartInfo info = test::StartInfo((folder / c.file).c_str());
        EXPECT_FALSE(mDisplay->LoadBattle(&info));
        // The message has to contain the expected part; the rest of its wording is left open.
        EXPECT_NE(std::string(mDisplay->mProblem).find(c.reason), std::string::npos)
            << mDisplay->mProblem;
        // Three of the four cases name a valid map, and even then no map may remain after the
        // refusal.
        EXPECT_EQ(mDisplay->mBattleMap, nullptr);
        // Clears what the refused load left behind, so that the next case starts from an unloaded
        // display.
        mDisplay->UnloadBattle();
    }
}

TEST(FpuControl, ResetRestoresRoundingAndMasks)
{
#if defined(__x86_64__) || defined(__i386__)
    // The control register belongs to the thread and outlives the test, so it is put back at the
    // end.
    const u32 saved = _mm_getcsr();
    // Rounds toward zero and unmasks every exception. Until the reset, even an inexact result
    // would trap, so no floating point work may come in between.
    _mm_setcsr((saved & ~u32(_MM_ROUND_MASK | _MM_MASK_MASK)) | _MM_ROUND_TOWARD_ZERO);
    ResetFPUControlWord();
    EXPECT_EQ(_mm_getcsr() & _MM_ROUND_MASK, u32(_MM_ROUND_NEAREST));
    // A set mask bit suppresses its exception, so all of them must be set again.
    EXPECT_EQ(_mm_getcsr() & _MM_MASK_MASK, u32(_MM_MASK_MASK));
    _mm_setcsr(saved);
#endif
}
} // namespace
