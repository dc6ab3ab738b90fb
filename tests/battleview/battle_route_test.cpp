// The order display on the bundled ford crossing: the route pieces' shapes, a leg's pieces
// (none for a step to a neighbour, the barred piece on a tile another squad holds, the in-range
// pieces of an archer's attack from the first tile in reach), the cursor's picture, the waypoint
// icons' pulse, the range rings' radii and the whole overlay drawn on the null adapter.
#include "battle_display_fixture.h"

#include "battle/path_tiles.h"

namespace
{
class RouteTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mOwn = Deployed(0);
        ASSERT_GE(mOwn.size(), 3u);
    }
    // The path the leg is drawn over: a straight run along x from the tile.
    void StraightPath(const STilePoint& from, s32 length)
    {
        gPathTileCount = 0;
        for (s32 i = 0; i < length; ++i)
        {
            gPathTiles[gPathTileCount++] = STilePoint{from.x + i, from.y};
        }
    }
    SBattleDisplaySlot* Archers()
    {
        for (SBattleDisplaySlot* slot : mOwn)
        {
            if (slot->squad->CanShoot())
            {
                return slot;
            }
        }
        return nullptr;
    }

    std::vector<SBattleDisplaySlot*> mOwn;
};

TEST(RouteShapeTest, StraightRunsAndCorners)
{
    struct TCase
    {
        STilePoint previous, current, next;
        u32 shape;
    };
    const TCase cases[] = {
        {{5, 4}, {5, 5}, {5, 6}, 0}, // along y
        {{4, 5}, {5, 5}, {6, 5}, 1}, // along x
        // First step along y, then (dx, dy) of next - previous.
        {{5, 6}, {5, 5}, {4, 5}, 4}, // -1, -1
        {{5, 4}, {5, 5}, {4, 5}, 2}, // -1, +1
        {{5, 6}, {5, 5}, {6, 5}, 5}, // +1, -1
        {{5, 4}, {5, 5}, {6, 5}, 3}, // +1, +1
        // First step along x.
        {{6, 5}, {5, 5}, {5, 4}, 3}, // -1, -1
        {{6, 5}, {5, 5}, {5, 6}, 5}, // -1, +1
        {{4, 5}, {5, 5}, {5, 4}, 2}, // +1, -1
        {{4, 5}, {5, 5}, {5, 6}, 4}, // +1, +1
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(RoutePieceShape(c.previous, c.current, c.next), c.shape)
            << c.previous.x << "," << c.previous.y << " -> " << c.next.x << "," << c.next.y;
    }
}

TEST(WaypointIconTest, TheIconsPulseBetween31And95OutOfStep)
{
    u32 low = 255;
    u32 high = 0;
    for (u32 tick = 0; tick < 200; ++tick)
    {
        const u32 alpha = WaypointIconAlpha(tick, 0);
        low = std::min(low, alpha);
        high = std::max(high, alpha);
    }
    EXPECT_GE(low, 31u);
    EXPECT_LE(high, 95u);
    EXPECT_LT(low, 35u);
    EXPECT_GT(high, 90u);
    EXPECT_NE(WaypointIconAlpha(10, 0), WaypointIconAlpha(10, 1));
}

TEST_F(RouteTest, AStepToANeighbourDrawsNoPieces)
{
    SSquadOrder order;
    StraightPath(mOwn[0]->squad->mCurrentTile, 2);
    TRoutePiece pieces[MAX_PATH_TILES];
    EXPECT_EQ(mDisplay->BuildRouteLeg(order, mOwn[0], false, pieces), 0u);
}

TEST_F(RouteTest, ATileAnotherSquadHoldsShowsTheBarredPiece)
{
    // A free run of five tiles in the middle of the field, with another squad standing on its
    // third tile.
    const STilePoint from{4, mDisplay->mBattleMap->GetOrderTileHeight() / 2};
    StraightPath(from, 5);
    SBattleDisplaySlot* other = mOwn[1];
    const STilePoint kept = other->squad->mCurrentTile;
    other->squad->mCurrentTile = gPathTiles[2];
    SSquadOrder order;
    TRoutePiece pieces[MAX_PATH_TILES];
    const u32 count = mDisplay->BuildRouteLeg(order, mOwn[0], false, pieces);
    other->squad->mCurrentTile = kept;
    ASSERT_EQ(count, 3u);
    for (u32 i = 0; i < count; ++i)
    {
        EXPECT_EQ(pieces[i].tile, gPathTiles[i + 1]);
        EXPECT_EQ(pieces[i].shape, 1u);
    }
    EXPECT_EQ(pieces[1].kind, 1u);
    // The other tiles are open unless the map bars the step onto them.
    for (u32 i : {0u, 2u})
    {
        const bool open = mDisplay->mCombat->CanStepBetweenTiles(gPathTiles[i], gPathTiles[i + 1]);
        EXPECT_EQ(pieces[i].kind, open ? 0u : 1u);
    }
    // A leg the path finder gave up on is barred throughout.
    mDisplay->BuildRouteLeg(order, mOwn[0], true, pieces);
    EXPECT_EQ(pieces[0].kind, 1u);
    EXPECT_EQ(pieces[2].kind, 1u);
}

TEST_F(RouteTest, AnArchersAttackTurnsToInRangePiecesOnceTheTargetIsInReach)
{
    SBattleDisplaySlot* archers = Archers();
    ASSERT_NE(archers, nullptr);
    SBattleDisplaySlot* target = mOwn[0] == archers ? mOwn[1] : mOwn[0];
    const float range = float(mDisplay->ArmySquadOf(archers)->GetStat(eStatMaxRange) * 8);
    ASSERT_GT(range, 0.0f);
    // A run of twenty tiles along x toward a target standing just past its end.
    const STilePoint from{0, mDisplay->mBattleMap->GetOrderTileHeight() / 2};
    StraightPath(from, 20);
    float end[2];
    GetTileCentre(gPathTiles[19], end);
    const float kept[2] = {target->squad->mPosition[0], target->squad->mPosition[1]};
    target->squad->mPosition[0] = end[0] + 8.0f;
    target->squad->mPosition[1] = end[1];
    SSquadOrder order;
    order.mEndPoint = gPathTiles[19];
    order.mAttack = 1;
    order.mTarget = mDisplay->mCombat->GetSquadRef(target->squad);
    TRoutePiece pieces[MAX_PATH_TILES];
    const u32 count = mDisplay->BuildRouteLeg(order, archers, false, pieces);
    target->squad->mPosition[0] = kept[0];
    target->squad->mPosition[1] = kept[1];
    ASSERT_EQ(count, 18u);
    // The first tile within reach is the one whose centre lies within range + 0.1 of the target;
    // the pieces after it are in range.
    s32 first = -1;
    for (u32 i = 0; i < count && first < 0; ++i)
    {
        float centre[2];
        GetTileCentre(pieces[i].tile, centre);
        const float dx = centre[0] - (end[0] + 8.0f);
        if (std::fabs(dx) <= range + 0.1f)
        {
            first = s32(i);
        }
    }
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, s32(count));
    EXPECT_NE(pieces[first].kind, 2u);
    for (u32 i = u32(first) + 1; i < count; ++i)
    {
        EXPECT_EQ(pieces[i].kind, 2u) << i;
    }
}

TEST_F(RouteTest, TheCursorShowsTheAttackMarkOnlyWithASelectedDeployedSquad)
{
    std::vector<SBattleDisplaySlot*> enemies = Deployed(1);
    SBattleDisplaySlot* enemy = enemies.empty() ? nullptr : enemies[0];
    if (enemy == nullptr)
    {
        // Side 1 deploys when the battle starts; put one of its squads in for the hover.
        enemy = &mDisplay->mSlots[1][0];
        ASSERT_NE(enemy->squad, nullptr);
        enemy->mInUse = true;
    }
    mDisplay->mHoverTile = enemy->squad->mCurrentTile;
    mDisplay->mSelectedSquad = NO_SELECTION;
    EXPECT_EQ(mDisplay->CursorTileTexture(), mDisplay->mSelectTileTexture);
    mDisplay->mSelectedSquad = s32(mOwn[0]->mIndex);
    EXPECT_EQ(mDisplay->CursorTileTexture(), mDisplay->mMissileTexture);
    mOwn[0]->mInUse = false;
    EXPECT_EQ(mDisplay->CursorTileTexture(), mDisplay->mSelectTileTexture);
    mOwn[0]->mInUse = true;
    // An own squad under the cursor is no target.
    mDisplay->mHoverTile = mOwn[1]->squad->mCurrentTile;
    EXPECT_EQ(mDisplay->CursorTileTexture(), mDisplay->mSelectTileTexture);
}

TEST_F(RouteTest, RangeRingsOfShootersAndGenerals)
{
    SBattleDisplaySlot* archers = Archers();
    ASSERT_NE(archers, nullptr);
    EXPECT_FLOAT_EQ(mDisplay->RangeRingRadius(archers),
                    float(mDisplay->ArmySquadOf(archers)->GetStat(eStatMaxRange) * 8));
    SBattleDisplaySlot* foot = mOwn[0] == archers ? mOwn[1] : mOwn[0];
    if (!foot->squad->GetTemplate()->mIsGeneral)
    {
        EXPECT_FLOAT_EQ(mDisplay->RangeRingRadius(foot), 0.0f);
    }
}

TEST_F(RouteTest, TheOverlayDrawsWithRoutesWaypointsAndRings)
{
    SBattleDisplaySlot* slot = mOwn[0];
    const STilePoint tile = slot->squad->mCurrentTile;
    slot->squad->AddMoveOrder(STilePoint{tile.x, tile.y - 3}, false);
    mOwn[1]->squad->AddMoveOrder(
        STilePoint{mOwn[1]->squad->mCurrentTile.x + 2, mOwn[1]->squad->mCurrentTile.y}, false);
    mDisplay->mSelectedSquad = s32(slot->mIndex);
    mDisplay->mHoverTile = STilePoint{tile.x + 2, tile.y - 2};
    mDisplay->mRightOrder = 1;
    mDisplay->UpdateCamera();
    mDisplay->DrawOrderDisplay();
    // One waypoint icon: the other squad's; the selected one shows its route instead.
    EXPECT_EQ(mDisplay->mBillboards.mCount, 1u);
    EXPECT_EQ(mDisplay->mBillboards.mItems[0].texture, mOwn[1]->mIcon);
    // The path the pending order was laid over leads from the last order to the cursor.
    ASSERT_GT(gPathTileCount, 0u);
    EXPECT_EQ(gPathTiles[gPathTileCount - 1], mDisplay->mHoverTile);
}
} // namespace
