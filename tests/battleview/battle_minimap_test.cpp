// The minimap on the bundled ford crossing: its box shaped like the order-tile grid, the squads'
// texels in their sides' colours (the away colour where the sides look alike, brighter when
// shaken or routed), and the projection between the ground and the turned minimap both ways,
// with clicks outside the map left alone.
#include "battle_display_fixture.h"

namespace
{
class MinimapTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mDisplay->DrawMinimap();
    }
    std::vector<u16> Fill()
    {
        std::vector<u16> texels(256 * 256, 0);
        mDisplay->FillMinimap(texels.data(), 256);
        return texels;
    }
    void ClickAt(float x, float y)
    {
        mDisplay->mCursorPos[0] = s32(std::lround(x));
        mDisplay->mCursorPos[1] = s32(std::lround(y));
    }
};

TEST(MinimapBoxTest, TheBoxTakesTheGridsShape)
{
    struct TCase
    {
        s32 across, down;
        RECT box;
    };
    const TCase cases[] = {{24, 12, {890, 595, 990, 645}},
                           {12, 24, {915, 570, 965, 670}},
                           {20, 20, {890, 570, 990, 670}}};
    for (const TCase& c : cases)
    {
        const RECT box = MinimapBox(c.across, c.down);
        EXPECT_EQ(box.left, c.box.left) << c.across << "x" << c.down;
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
}

TEST(MinimapColourTest, ShakenAndRoutedSquadsAreBrighter)
{
    EXPECT_EQ(LiftMinimapColour(0xF888, eSquadRouted), 0xFFFF);
    EXPECT_EQ(LiftMinimapColour(0xF888, eSquadShaken), 0xFDDD);
    EXPECT_EQ(LiftMinimapColour(0xF888, eSquadOrdered), 0xF888);
    // The alpha nibble is kept; each colour nibble stops at 15.
    EXPECT_EQ(LiftMinimapColour(0x81F0, eSquadShaken), 0x86F5);
}

TEST_F(MinimapTest, EachSquadsTileTakesItsSidesColour)
{
    const std::vector<SBattleDisplaySlot*> own = Deployed(0);
    ASSERT_FALSE(own.empty());
    std::vector<u16> texels = Fill();
    const u16 colour = u16(gSideData->GetSide(mDisplay->mArmies[0].mSide)->mMinimapColour);
    const STilePoint tile = own[0]->squad->mCurrentTile;
    EXPECT_EQ(texels[tile.y * 256 + tile.x], colour);
    // A tile without a squad, and a texel beyond the grid, which the fill leaves alone.
    const s32 across = mDisplay->mBattleMap->GetOrderTileWidth();
    const s32 down = mDisplay->mBattleMap->GetOrderTileHeight();
    u32 empty = 0;
    for (s32 y = 0; y < down; ++y)
    {
        for (s32 x = 0; x < across; ++x)
        {
            empty += texels[y * 256 + x] == 0x8000 ? 1 : 0;
        }
    }
    EXPECT_GT(empty, u32(across * down) - 2 * DISPLAY_SLOTS);
    EXPECT_EQ(texels[255 * 256 + 255], 0);
    // Routed, it shows brighter; destroyed, not at all.
    own[0]->squad->mState = eSquadRouted;
    texels = Fill();
    EXPECT_EQ(texels[tile.y * 256 + tile.x], LiftMinimapColour(colour, eSquadRouted));
    own[0]->squad->mDestroyed = true;
    texels = Fill();
    own[0]->squad->mDestroyed = false;
    own[0]->squad->mState = eSquadOrdered;
    EXPECT_EQ(texels[tile.y * 256 + tile.x], 0x8000);
}

TEST_F(MinimapTest, SidesOfOneColourShowSideOneInTheAwayColour)
{
    const u32 first = mDisplay->mArmies[0].mSide;
    const u32 second = mDisplay->mArmies[1].mSide;
    ASSERT_NE(gSideData->GetSide(first)->mMinimapColour,
              gSideData->GetSide(second)->mMinimapColour);
    EXPECT_EQ(mDisplay->MinimapSideColour(1), u16(gSideData->GetSide(second)->mMinimapColour));
    mDisplay->mArmies[1].mSide = first;
    mDisplay->mScenario.mEnemySide = s32(second);
    EXPECT_EQ(mDisplay->MinimapSideColour(1), u16(gSideData->GetSide(second)->mMinimapColourAway));
    // A scenario without an enemy side takes side 1's own away colour.
    mDisplay->mScenario.mEnemySide = -1;
    EXPECT_EQ(mDisplay->MinimapSideColour(1), u16(gSideData->GetSide(first)->mMinimapColourAway));
    mDisplay->mArmies[1].mSide = second;
}

TEST_F(MinimapTest, ClickingTheCentreLooksAtTheMiddleOfTheField)
{
    const s32 across = mDisplay->mBattleMap->GetOrderTileWidth();
    const s32 down = mDisplay->mBattleMap->GetOrderTileHeight();
    const RECT box = MinimapBox(across, down);
    EXPECT_EQ(mDisplay->mMinimapRect[0], (box.left + box.right) / 2);
    EXPECT_EQ(mDisplay->mMinimapRect[2], box.right - box.left);
    ClickAt(float(mDisplay->mMinimapRect[0]), float(mDisplay->mMinimapRect[1]));
    EXPECT_TRUE(mDisplay->MinimapClick(1));
    EXPECT_NEAR(mDisplay->mLookAt[0], 2048.0f + float(across) * 128.0f, 200.0f);
    EXPECT_NEAR(mDisplay->mLookAt[2], -(2048.0f + float(down) * 128.0f), 200.0f);
    // The right button is not the minimap's.
    EXPECT_FALSE(mDisplay->MinimapClick(2));
}

TEST_F(MinimapTest, GroundAndMinimapMapOntoEachOtherAtAnyTurn)
{
    const float w = float(mDisplay->mBattleMap->mWidth * 32);
    const float h = float(mDisplay->mBattleMap->mHeight * 32);
    for (float yaw : {0.0f, 30.0f, 135.0f, 270.0f})
    {
        mDisplay->mCameraYaw = yaw;
        for (float fx : {0.2f, 0.5f, 0.8f})
        {
            const float x = 2048.0f + (w - 4096.0f) * fx;
            const float z = -(2048.0f + (h - 4096.0f) * (1.0f - fx * 0.5f));
            float sx = 0.0f;
            float sy = 0.0f;
            mDisplay->MinimapPoint(x, z, &sx, &sy);
            ClickAt(sx, sy);
            ASSERT_TRUE(mDisplay->MinimapClick(1)) << yaw << " " << fx;
            // A pixel of the minimap spans a few order tiles.
            EXPECT_NEAR(mDisplay->mLookAt[0], x, 600.0f) << yaw << " " << fx;
            EXPECT_NEAR(mDisplay->mLookAt[2], z, 600.0f) << yaw << " " << fx;
        }
    }
}

TEST_F(MinimapTest, ACornerOutsideTheTurnedMapIsNotTaken)
{
    mDisplay->mCameraYaw = 45.0f;
    const float half = float(mDisplay->mMinimapRect[2]) * 0.5f;
    const float halfDown = float(mDisplay->mMinimapRect[3]) * 0.5f;
    ClickAt(float(mDisplay->mMinimapRect[0]) + half - 1.0f,
            float(mDisplay->mMinimapRect[1]) - halfDown + 1.0f);
    const float x = mDisplay->mLookAt[0];
    EXPECT_FALSE(mDisplay->MinimapClick(1));
    EXPECT_EQ(mDisplay->mLookAt[0], x);
}
} // namespace
