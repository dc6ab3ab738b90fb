// The battle with a gamepad on the bundled ford crossing: the left stick scrolls as W A S D do,
// the right stick turns and zooms, the shoulder buttons step through the own squads with the
// camera following, and X sends the selected squad to the tile the camera looks at: placed there
// in deployment, a new waypoint beyond its zone and in the paused battle, an attack on an enemy's
// tile. While a pad is in use the pointer at a screen edge scrolls nothing.
#include "battle_display_fixture.h"

#include "ui/gamepad.h"

namespace
{
class PadTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mOwn = Deployed(0);
        ASSERT_GE(mOwn.size(), 2u);
        gGamepad = CGamepad{};
        gGamepad.mPads[0].mActive = 1;
        mDisplay->mCursorPos[0] = 512;
        mDisplay->mCursorPos[1] = 400;
        mDisplay->mOpeningZoom = 0;
        mDisplay->mLookAt[0] = float(mDisplay->mBattleMap->mWidth * 16);
        mDisplay->mLookAt[2] = -float(mDisplay->mBattleMap->mHeight * 16);
        mDisplay->mCameraYaw = 0.0f;
        mDisplay->mZoom = 0.5f;
        mDisplay->UpdateCamera();
    }
    void TearDown() override
    {
        gGamepad = CGamepad{};
        test::BattleDisplayTest::TearDown();
    }
    void Press(eGamepadButton button)
    {
        gGamepad.ApplyButtons(1u << button, ++mNow);
        gGamepad.ApplyButtons(0, ++mNow);
    }
    // The camera over a tile, as a glide leaves it.
    void LookAt(const STilePoint& tile)
    {
        GetTileCentreWorld(tile, &mDisplay->mLookAt[0], &mDisplay->mLookAt[2]);
    }

    std::vector<SBattleDisplaySlot*> mOwn;
    u32 mNow = 1000;
};

TEST_F(PadTest, TheSticksScrollTurnAndZoom)
{
    const float x = mDisplay->mLookAt[0];
    gGamepad.mLeftStick[0] = -1.0f; // left: the view moves left, as A does
    gGamepad.mRightStick[0] = 0.5f;
    gGamepad.mRightStick[1] = 1.0f; // up: nearer
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_LT(mDisplay->mLookAt[0], x);
    EXPECT_NEAR(mDisplay->mCameraYaw, 2.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(mDisplay->mZoom, 0.5f - 0.02f, 1e-4f);
    // Without a pad the sticks count for nothing.
    gGamepad.mPads[0].mActive = 0;
    const float yaw = mDisplay->mCameraYaw;
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_FLOAT_EQ(mDisplay->mCameraYaw, yaw);
}

TEST_F(PadTest, TheShouldersStepThroughTheOwnSquads)
{
    mDisplay->mSelectedSquad = NO_SELECTION;
    Press(egpRightShoulder);
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[0]->mIndex));
    EXPECT_TRUE(mDisplay->mGliding);
    Press(egpRightShoulder);
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[1]->mIndex));
    Press(egpLeftShoulder);
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[0]->mIndex));
}

TEST_F(PadTest, XPlacesTheSquadInItsZoneWhileDeploying)
{
    SBattleDisplaySlot* slot = mOwn[0];
    mDisplay->mSelectedSquad = s32(slot->mIndex);
    // A free tile of the own zone.
    STilePoint free{-1, -1};
    for (s32 y = 0; y < mDisplay->mBattleMap->GetOrderTileHeight() && free.x < 0; ++y)
    {
        for (s32 x = 0; x < mDisplay->mBattleMap->GetOrderTileWidth() && free.x < 0; ++x)
        {
            const STilePoint tile{x, y};
            if (mDisplay->mBattleMap->GetOrderTile(x, y).mDeployZone == 1 &&
                mDisplay->FindSquadSlotAtTile(tile) == nullptr &&
                mDisplay->CanPlaceSquad(0, slot->mIndex, tile))
            {
                free = tile;
            }
        }
    }
    ASSERT_GE(free.x, 0);
    LookAt(free);
    Press(egpButtonX);
    mDisplay->RunPadCommands();
    EXPECT_EQ(slot->squad->mCurrentTile, free);
}

TEST_F(PadTest, XOnAnEnemyWhileDeployingOrdersTheAttackAndLeavesTheSquadWhereItStands)
{
    SBattleDisplaySlot* slot = mOwn[0];
    mDisplay->mSelectedSquad = s32(slot->mIndex);
    const std::vector<SBattleDisplaySlot*> enemies = Deployed(1);
    ASSERT_FALSE(enemies.empty());
    const STilePoint enemyTile = enemies[0]->squad->mCurrentTile;
    const STilePoint at = slot->squad->mCurrentTile;
    const u32 orders = slot->squad->mOrderCount;
    LookAt(enemyTile);
    Press(egpButtonX);
    mDisplay->RunPadCommands();
    EXPECT_EQ(slot->squad->mCurrentTile, at) << "the enemy's tile lies beyond the own zone";
    ASSERT_EQ(slot->squad->mOrderCount, orders + 1);
    EXPECT_EQ(slot->squad->GetOrderConst(orders).mEndPoint, enemyTile);
    EXPECT_TRUE(slot->squad->GetOrderConst(orders).mAttack);
}

TEST_F(PadTest, ThePointerAtAScreenEdgeScrollsAndTurnsNothingWhileAPadIsInUse)
{
    // The top left corner: the left band, in the top quarter, turns the view like Q.
    mDisplay->mCursorPos[0] = 0;
    mDisplay->mCursorPos[1] = 0;
    const float x = mDisplay->mLookAt[0];
    const float z = mDisplay->mLookAt[2];
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[2], z);
    EXPECT_FLOAT_EQ(mDisplay->mCameraYaw, 0.0f);
    gGamepad.mPads[0].mActive = 0;
    mDisplay->UpdateCameraInput(1.0f, false);
    EXPECT_NEAR(mDisplay->mCameraYaw, -2.0f, 1e-4f) << "without a pad the band turns the view";
}

TEST_F(PadTest, XAddsAWaypointInThePausedBattle)
{
    mDisplay->ResumeBattle(false);
    mDisplay->PauseBattle(false);
    SBattleDisplaySlot* slot = mOwn[0];
    mDisplay->mSelectedSquad = s32(slot->mIndex);
    const u32 orders = slot->squad->mOrderCount;
    const STilePoint target{slot->squad->mCurrentTile.x, slot->squad->mCurrentTile.y - 2};
    LookAt(target);
    Press(egpButtonX);
    mDisplay->RunPadCommands();
    ASSERT_EQ(slot->squad->mOrderCount, orders + 1);
    EXPECT_EQ(slot->squad->GetOrderConst(orders).mEndPoint, target);
    // B clears the route back to the squad's own tile.
    Press(egpButtonB);
    mDisplay->RunPadCommands();
    EXPECT_LE(slot->squad->mOrderCount, 1u);
}
} // namespace
