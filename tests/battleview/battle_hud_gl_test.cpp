// The battle screen's overlays on the GL adapter: a deployment frame of the bundled ford
// crossing seen through the battle camera, with the order display (the deploy zones and the
// squads' tile markers) over the ground and the minimap in the lower right corner. The frame is
// saved beside the test program ("battle_hud.png") to be looked at. The men and the scenery
// are left out: the software rasteriser takes its time with them, and the overlays lie on the
// ground alone. A second frame of the paused battle shows the selected squad's route
// ("battle_route.png").
#include "battle_gl_fixture.h"

#include "engine/camera.h"
#include "engine/scene.h"
#include "scenery/lighting.h"

#include <string>
#include <vector>

namespace
{
constexpr s32 FRAME_WIDTH = test::GL_FRAME_WIDTH;
constexpr s32 FRAME_HEIGHT = test::GL_FRAME_HEIGHT;
constexpr u32 CLEAR = test::GL_CLEAR;

class HudGLTest : public test::BattleGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        mScreen[0] = gScreenWidth;
        mScreen[1] = gScreenHeight;
        gScreenWidth = FRAME_WIDTH;
        gScreenHeight = FRAME_HEIGHT;
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        gDrawMen = 0;
        gDrawTrees = 0;
        gDrawGrass = 0;
        // The fog the game's scene would give the map effect.
        mOldFog[0] = gFogStart;
        mOldFog[1] = gFogEnd;
        gFogStart = mDisplay->mBattleMap->mLighting->mFogStart;
        gFogEnd = mDisplay->mBattleMap->mLighting->mFogEnd;
    }
    void TearDown() override
    {
        gDrawMen = 1;
        gDrawTrees = 1;
        gDrawGrass = 1;
        gFogStart = mOldFog[0];
        gFogEnd = mOldFog[1];
        test::BattleDisplayTest::TearDown();
        gScreenWidth = mScreen[0];
        gScreenHeight = mScreen[1];
    }
    s32 mScreen[2] = {};
    float mOldFog[2] = {};
};

u32 Pixel(const std::vector<u32>& pixels, s32 x, s32 y)
{
    return pixels[size_t(y) * FRAME_WIDTH + size_t(x)];
}

TEST_F(HudGLTest, TheDeployZonesAndTheMinimapAreDrawn)
{
    // Over the player's first squad, at the nearest zoom, the deploy zone around it.
    const SBattleDisplaySlot* first = Deployed(0).front();
    GetTileCentreWorld(first->squad->mCurrentTile, &mDisplay->mLookAt[0], &mDisplay->mLookAt[2]);
    mDisplay->mZoom = 0.3f;
    mDisplay->mOpeningZoom = 0;
    IDirect3DDevice9* d3d = sWorld->D3D();
    const std::vector<u32> pixels = test::DrawAndReadBack(d3d, CLEAR, [&] { mDisplay->Render(0); });
    EXPECT_TRUE(
        test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/battle_hud.png"));
    ASSERT_EQ(pixels.size(), size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    // The minimap's box in the frame, with the look-at eye and the squads inside it.
    RECT box = MinimapBox(mDisplay->mBattleMap->GetOrderTileWidth(),
                          mDisplay->mBattleMap->GetOrderTileHeight());
    ScaleRectToScreen(&box, nullptr);
    const u32 centre = Pixel(pixels, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_NE(centre, CLEAR);
    u32 different = 0;
    for (s32 y = box.top + 1; y < box.bottom - 1; ++y)
    {
        for (s32 x = box.left + 1; x < box.right - 1; ++x)
        {
            different += Pixel(pixels, x, y) != Pixel(pixels, box.left - 3, y) ? 1 : 0;
        }
    }
    EXPECT_GT(different, u32((box.right - box.left) * (box.bottom - box.top) / 2));

    // Paused with the squad selected and a route of two legs: its pieces lie on the ground.
    mDisplay->ResumeBattle(false);
    mDisplay->PauseBattle(false);
    mDisplay->mSelectedSquad = s32(first->mIndex);
    mDisplay->mSelectionTicks = 200;
    const STilePoint tile = first->squad->mCurrentTile;
    const s32 down = tile.y + 6 < mDisplay->mBattleMap->GetOrderTileHeight() ? 1 : -1;
    first->squad->AddMoveOrder(STilePoint{tile.x, tile.y + 4 * down}, false);
    first->squad->AddMoveOrder(STilePoint{tile.x + 3, tile.y + 6 * down}, false);
    first->squad->GetOrder(2).mLineShape = 2;
    GetTileCentreWorld(STilePoint{tile.x + 1, tile.y + 3 * down}, &mDisplay->mLookAt[0],
                       &mDisplay->mLookAt[2]);
    mDisplay->mZoom = 0.6f;
    const std::vector<u32> route = test::DrawAndReadBack(d3d, CLEAR, [&] { mDisplay->Render(0); });
    EXPECT_TRUE(
        test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/battle_route.png"));
    u32 pale = 0;
    for (u32 pixel : route)
    {
        const s32 r = s32((pixel >> 16) & 0xff);
        const s32 g = s32((pixel >> 8) & 0xff);
        const s32 b = s32(pixel & 0xff);
        pale += r > 180 && g > 160 && r - b > 50 ? 1 : 0;
    }
    EXPECT_GT(pale, 200u) << "route pieces on the ground";
}
} // namespace
