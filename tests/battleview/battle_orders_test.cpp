// Selection and orders through the display's mouse and keys on the bundled ford crossing:
// selecting by a press on the map and by the squad panel, move and attack orders reaching the
// model, a fresh selection's route replaced, waypoints deleted and dragged, squads dragged in
// deployment, orders refused, the pause by a press, the running and aggression keys and the
// wheel's zoom step.
#include "battle_display_fixture.h"

#include "battle/path_tiles.h"
#include "engine/camera.h"

namespace
{
class OrdersTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mMap = mDisplay->mBattleMap;
        mSquad = mDisplay->mSlots[0][1].squad;
    }

    void Hover(const STilePoint& tile, u32 edge = 0)
    {
        mDisplay->mHoverTile = tile;
        mDisplay->mHoverEdge = edge;
        mDisplay->mHoverSlot = mDisplay->FindSquadSlotAtTile(tile);
        mDisplay->mHoverOrder = mDisplay->FindOrderAtTile(tile);
    }
    void Press(UINT down, UINT up)
    {
        mDisplay->OnMouse(down, 0, 0, 0, 0);
        mDisplay->OnMouse(up, 0, 0, 0, 0);
    }
    void LeftClick(const STilePoint& tile)
    {
        Hover(tile);
        Press(WM_LBUTTONDOWN, WM_LBUTTONUP);
    }
    void RightClick(const STilePoint& tile, u32 edge = 0)
    {
        Hover(tile, edge);
        Press(WM_RBUTTONDOWN, WM_RBUTTONUP);
    }
    // A tile along the squad's row of the river bank, away from the other own squads.
    STilePoint Ahead(s32 columns) const
    {
        return {mSquad->mCurrentTile.x + columns, mSquad->mCurrentTile.y};
    }
    // Puts a squad of the enemy on a tile.
    CBattleSquad* EnemyAt(u32 index, const STilePoint& tile)
    {
        SBattleDisplaySlot& slot = mDisplay->mSlots[1][index];
        mDisplay->mCombat->LeaveTileIfOwner(slot.squad);
        slot.mTile = tile;
        EXPECT_TRUE(mDisplay->PlaceSquad(1, index, false));
        return slot.squad;
    }

    // The window point of the middle of an order tile as the display's camera shows it.
    POINT ScreenPointOf(const STilePoint& tile) const
    {
        float x = 0.0f;
        float z = 0.0f;
        GetTileCentreWorld(tile, &x, &z);
        const D3DXVECTOR3 world(x, CBattleMap::GetHeight(x, z), z);
        D3DXVECTOR3 eye;
        D3DXVec3TransformCoord(&eye, &world, &mDisplay->mCamera->mView);
        const D3DXMATRIX& projection = mDisplay->mCamera->mProjection;
        return POINT{s32((eye.x / eye.z * projection._11 + 1.0f) * 0.5f * float(gScreenWidth)),
                     s32((1.0f - eye.y / eye.z * projection._22) * 0.5f * float(gScreenHeight))};
    }
    void HoverAt(const POINT& point)
    {
        mDisplay->mCursorPos[0] = point.x;
        mDisplay->mCursorPos[1] = point.y;
        mDisplay->UpdateHoverInfo();
    }

    CBattleMap* mMap = nullptr;
    CBattleSquad* mSquad = nullptr;
};

TEST_F(OrdersTest, PressOnASquadSelectsItAfresh)
{
    mDisplay->mSelectedSquad = NO_SELECTION;
    LeftClick(mSquad->mCurrentTile);
    EXPECT_EQ(mDisplay->mSelectedSquad, 1);
    EXPECT_EQ(mDisplay->mSelectionTicks, 0u);
    EXPECT_TRUE(mDisplay->mSlots[0][1].mNewSelection);
    // A press on a tile without an own squad deselects; an enemy squad is not selected.
    LeftClick(Ahead(8));
    EXPECT_EQ(mDisplay->mSelectedSquad, NO_SELECTION);
    LeftClick(EnemyAt(0, Ahead(3))->mCurrentTile);
    EXPECT_EQ(mDisplay->mSelectedSquad, NO_SELECTION);
}

// The hover state is rebuilt once a frame; a press that follows a move within the same frame
// acts on what is under the pointer at the press.
TEST_F(OrdersTest, APressActsWhereThePointerIsNotWhereTheLastFrameSawIt)
{
    mDisplay->mSelectedSquad = NO_SELECTION;
    const STilePoint tile = mSquad->mCurrentTile;
    mDisplay->mLookAt[0] =
        (float(tile.x * ORDER_TILE_SQUARES + MAP_BORDER_SQUARES) + 4.0f) * float(MAP_SQUARE_SIZE);
    mDisplay->mLookAt[2] =
        -(float(tile.y * ORDER_TILE_SQUARES + MAP_BORDER_SQUARES) + 4.0f) * float(MAP_SQUARE_SIZE);
    mDisplay->UpdateCamera();
    mDisplay->mCamera->BuildViewMatrix();
    D3DXMATRIX projection;
    mDisplay->mCamera->SetProjection(u32(gScreenWidth), u32(gScreenHeight), &projection,
                                     mDisplay->mDevice);
    const POINT onSquad = ScreenPointOf(tile);
    const POINT elsewhere = ScreenPointOf(Ahead(3));
    // Each point hovers what it should.
    HoverAt(onSquad);
    ASSERT_EQ(mDisplay->mHoverSlot, &mDisplay->mSlots[0][1]);
    HoverAt(elsewhere);
    ASSERT_EQ(mDisplay->mHoverSlot, nullptr);
    ASSERT_EQ(mDisplay->mHoverTile, Ahead(3));
    // The last frame saw the pointer over the empty ground; it moved onto the squad and pressed.
    HoverAt(elsewhere);
    mDisplay->OnMouse(WM_LBUTTONDOWN, onSquad.x, onSquad.y, 0, 0);
    mDisplay->OnMouse(WM_LBUTTONUP, onSquad.x, onSquad.y, 0, 0);
    EXPECT_EQ(mDisplay->mSelectedSquad, 1);
    // A right press and release there after a move onto the ground orders the squad there.
    mDisplay->UpdateHoverInfo();
    mDisplay->OnMouse(WM_RBUTTONDOWN, elsewhere.x, elsewhere.y, 0, 0);
    mDisplay->OnMouse(WM_RBUTTONUP, elsewhere.x, elsewhere.y, 0, 0);
    ASSERT_EQ(mSquad->mOrderCount, 2u);
    EXPECT_EQ(mSquad->GetOrderConst(1).mEndPoint, Ahead(3));
}

TEST_F(OrdersTest, PanelSelectionIsNotAFreshSelection)
{
    // The panel has made the squad the selected one; the map step then finds it selected.
    mDisplay->mSelectedSquad = 2;
    mDisplay->mSlots[0][2].mNewSelection = 0;
    mDisplay->SelectSquadByIndex(0, 2);
    EXPECT_EQ(mDisplay->mSelectedSquad, 2);
    EXPECT_FALSE(mDisplay->mSlots[0][2].mNewSelection);
}

TEST_F(OrdersTest, RightPressAndReleaseGiveAMoveOrder)
{
    LeftClick(mSquad->mCurrentTile);
    const STilePoint goal = Ahead(3);
    RightClick(goal, 3);
    ASSERT_EQ(mSquad->mOrderCount, 2u);
    const SSquadOrder& order = mSquad->GetOrderConst(1);
    EXPECT_EQ(order.mEndPoint, goal);
    EXPECT_EQ(order.mLineShape, 3u);
    EXPECT_EQ(order.mTarget, NO_SQUAD_REF);
    EXPECT_FALSE(order.mAttack);
    EXPECT_FLOAT_EQ(mMap->GetOrderTile(goal.x, goal.y).mMarkerBounce[0], 60.0f);
    EXPECT_FALSE(mDisplay->mSlots[0][1].mNewSelection);
    EXPECT_FALSE(mDisplay->mRightOrder);
    // Later presses append; the first press after a fresh selection replaces the route, unless
    // Shift is held.
    RightClick(Ahead(4));
    EXPECT_EQ(mSquad->mOrderCount, 3u);
    LeftClick(mSquad->mCurrentTile);
    LeftClick(Ahead(8));
    LeftClick(mSquad->mCurrentTile);
    RightClick(Ahead(5));
    ASSERT_EQ(mSquad->mOrderCount, 2u);
    EXPECT_EQ(mSquad->GetOrderConst(1).mEndPoint, Ahead(5));
    LeftClick(Ahead(8));
    LeftClick(mSquad->mCurrentTile);
    gKeys[VK_SHIFT].down = 1;
    RightClick(Ahead(6));
    EXPECT_EQ(mSquad->mOrderCount, 3u);
}

TEST_F(OrdersTest, OrderOntoAnEnemySquadIsAnAttackOntoAFriendAMove)
{
    LeftClick(mSquad->mCurrentTile);
    CBattleSquad* enemy = EnemyAt(0, Ahead(4));
    RightClick(enemy->mCurrentTile);
    ASSERT_EQ(mSquad->mOrderCount, 2u);
    EXPECT_TRUE(mSquad->GetOrderConst(1).mAttack);
    EXPECT_EQ(mDisplay->mCombat->GetSquadFromRef(mSquad->GetOrderConst(1).mTarget), enemy);
    RightClick(mDisplay->mSlots[0][0].squad->mCurrentTile);
    ASSERT_EQ(mSquad->mOrderCount, 3u);
    EXPECT_FALSE(mSquad->GetOrderConst(2).mAttack);
    EXPECT_EQ(mSquad->GetOrderConst(2).mTarget, NO_SQUAD_REF);
}

TEST_F(OrdersTest, RightPressOnAWaypointDeletesEveryWaypointThere)
{
    LeftClick(mSquad->mCurrentTile);
    RightClick(Ahead(3));
    RightClick(Ahead(5));
    // A route may come back to a tile (a dragged waypoint), which then holds two waypoints.
    mSquad->mOrders[mSquad->mOrderCount++].mEndPoint = Ahead(3);
    ASSERT_EQ(mSquad->mOrderCount, 4u);
    EXPECT_EQ(mDisplay->FindOrderAtTile(Ahead(3)), 3u);
    RightClick(Ahead(3));
    ASSERT_EQ(mSquad->mOrderCount, 2u);
    EXPECT_EQ(mSquad->GetOrderConst(1).mEndPoint, Ahead(5));
    EXPECT_EQ(mDisplay->FindOrderAtTile(Ahead(3)), 0u);
}

TEST_F(OrdersTest, OrdersThatAreDropped)
{
    LeftClick(mSquad->mCurrentTile);
    // An unreachable tile: every way in is barred.
    const STilePoint goal = Ahead(6);
    mMap->SetPassability(goal.x - 1, goal.y, ePassBlockRight);
    mMap->SetPassability(goal.x + 1, goal.y, ePassBlockLeft);
    mMap->SetPassability(goal.x, goal.y - 1, ePassBlockDown);
    mMap->SetPassability(goal.x, goal.y + 1, ePassBlockUp);
    RightClick(goal);
    EXPECT_EQ(mSquad->mOrderCount, 1u);
    // A full route takes no 33rd order.
    while (mSquad->mOrderCount < MAX_ORDERS_IN_SQUAD)
    {
        mSquad->mOrders[mSquad->mOrderCount++].mEndPoint = Ahead(2);
    }
    RightClick(Ahead(3));
    EXPECT_EQ(mSquad->mOrderCount, MAX_ORDERS_IN_SQUAD);
    // A routed squad refuses every order.
    mSquad->mOrderCount = 1;
    mSquad->mState = eSquadRouted;
    RightClick(Ahead(3));
    EXPECT_EQ(mSquad->mOrderCount, 1u);
}

TEST_F(OrdersTest, DraggingAWaypointMovesIt)
{
    LeftClick(mSquad->mCurrentTile);
    RightClick(Ahead(3));
    Hover(Ahead(3));
    mDisplay->OnMouse(WM_LBUTTONDOWN, 0, 0, 0, 0);
    EXPECT_TRUE(mDisplay->mDragging);
    EXPECT_EQ(mDisplay->mDragOrder, 1u);
    Hover(Ahead(4), 2);
    mDisplay->OnMouse(WM_MOUSEMOVE, 0, 0, 0, 0);
    EXPECT_EQ(mSquad->GetOrderConst(1).mEndPoint, Ahead(4));
    EXPECT_EQ(mSquad->GetOrderConst(1).mLineShape, 2u);
    mDisplay->OnMouse(WM_LBUTTONUP, 0, 0, 0, 0);
    EXPECT_FALSE(mDisplay->mDragging);
}

TEST_F(OrdersTest, DeploymentPressOnAnOwnSquadStartsItsDrag)
{
    Hover(mSquad->mCurrentTile);
    mDisplay->OnMouse(WM_LBUTTONDOWN, 0, 0, 0, 0);
    EXPECT_TRUE(mDisplay->mDragging);
    EXPECT_EQ(mDisplay->mDragSlot, &mDisplay->mSlots[0][1]);
    EXPECT_EQ(mDisplay->mDragOrder, 0u);
    mDisplay->OnMouse(WM_LBUTTONUP, 0, 0, 0, 0);
    EXPECT_FALSE(mDisplay->mDragging);
    // A fixed squad does not move.
    mDisplay->mSlots[0][1].mPlacedByScenario = true;
    Hover(mSquad->mCurrentTile);
    mDisplay->OnMouse(WM_LBUTTONDOWN, 0, 0, 0, 0);
    EXPECT_FALSE(mDisplay->mDragging);
}

TEST_F(OrdersTest, PressOnTheMapWhileRunningPausesTheBattle)
{
    mDisplay->ResumeBattle(false);
    ASSERT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
    LeftClick(Ahead(8));
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhasePaused));
    // An order in the paused phase reaches the squad as in deployment.
    LeftClick(mSquad->mCurrentTile);
    RightClick(Ahead(3));
    EXPECT_EQ(mSquad->mOrderCount, 2u);
}

TEST_F(OrdersTest, KeysSetRunningAndAggressionOfTheSelectedSquad)
{
    LeftClick(mSquad->mCurrentTile);
    ASSERT_EQ(mDisplay->mSelectedSquad, 1);
    const bool running = mSquad->mRunning;
    gKeys[VK_TAB].pressed = 1;
    mDisplay->Update(true, false);
    EXPECT_NE(mSquad->mRunning, running);
    EXPECT_FALSE(gKeys[VK_TAB].pressed);
    struct TCase
    {
        int key;
        bool locked;
        bool wavered;
        u32 before;
        u32 after;
    };
    const TCase cases[] = {{'1', false, false, 2, 0}, {'2', false, false, 0, 1},
                           {'3', false, false, 0, 2}, {'3', false, true, 0, 0},
                           {'1', true, false, 2, 2},  {'3', true, false, 1, 2}};
    CSquadTemplate* kind = gSideData->GetSquadTemplate(mSquad->mTemplate);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        kind->mIsCavalry = c.locked;
        mSquad->mHasWavered = c.wavered;
        mSquad->mAggression = c.before;
        gKeys[c.key].pressed = 1;
        mDisplay->Update(true, false);
        EXPECT_EQ(mSquad->mAggression, c.after);
    }
    kind->mIsCavalry = false;
}

TEST(WheelZoom, StepsAreAtLeastTheMinimumAndScaled)
{
    int tweaks[MAX_TWEAKS];
    std::copy(gTweaks, gTweaks + MAX_TWEAKS, tweaks);
    SetDefaultTweaks(gTweaks);
    gTweaks[eTweakMouseWheelScale] = 0;
    EXPECT_FLOAT_EQ(WheelZoomStep(120, 16), -0.02f);
    EXPECT_FLOAT_EQ(WheelZoomStep(-120, 16), 0.02f);
    EXPECT_FLOAT_EQ(WheelZoomStep(-12000, 66), 0.48f);
    gTweaks[eTweakMouseWheelScale] = 200;
    EXPECT_FLOAT_EQ(WheelZoomStep(120, 16), -0.04f);
    std::copy(tweaks, tweaks + MAX_TWEAKS, gTweaks);
}
} // namespace
