// What the UI manager draws, read back from the GL adapter: the three text paths (glyph pixels
// where the text is, none elsewhere; the tint, the coverage blend, the outline and the scale),
// the tooltip of the control under the mouse, the transition's fade, and the bloom over the
// back buffer. The cursor's place in the UI scene, and the tooltip boxes' sizes, on the null
// adapter.
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/texture.h"
#include "kernel/tweak.h"
#include "ui/font_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr u32 BLACK = 0xFF000000;
constexpr u32 OPAQUE_WHITE = 0xFFFFFFFF;
constexpr RECT WHOLE{0, 0, 1024, 768};

// The bounding box of the pixels with any channel above the level.
RECT LitBox(const test::TPixels& pixels, int level)
{
    RECT box{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < int(pixels.height); ++y)
    {
        for (int x = 0; x < int(pixels.width); ++x)
        {
            const u32 p = pixels.At(x, y);
            if (int((p >> 16) & 0xFF) > level || int((p >> 8) & 0xFF) > level ||
                int(p & 0xFF) > level)
            {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

class UIDrawGL : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mWorld.Opened()); }
    void Clear(u32 colour) { mWorld.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0); }
    void Begin()
    {
        Clear(BLACK);
        mWorld.D3D()->BeginScene();
    }
    test::TPixels End()
    {
        mWorld.D3D()->EndScene();
        return test::ReadPixels(mWorld.D3D());
    }

    test::UIWorld mWorld{test::eUIDevice::eGL};
    CWideString mText{"Hello, world"};
};

TEST_F(UIDrawGL, D3DXTextLandsInItsRectangleAndCentresThere)
{
    const RECT area{100, 100, 400, 160};
    Begin();
    gUIManager->DrawTextD3D(0, &mText, &area, DT_LEFT | DT_TOP, 0xFFFFFFFF);
    test::TPixels left = End();
    EXPECT_GT(left.Count(100, 100, 400, 160, 128), 100);
    EXPECT_EQ(left.CountOutside(area, 16), 0);
    const RECT leftBox = LitBox(left, 64);
    EXPECT_LE(leftBox.left, 104);
    EXPECT_LE(leftBox.top, 106);

    Begin();
    gUIManager->DrawTextD3D(0, &mText, &area, DT_CENTER | DT_VCENTER, 0xFF00FF00);
    test::TPixels centred = End();
    const RECT box = LitBox(centred, 64);
    EXPECT_NEAR((box.left + box.right) / 2, 250, 3);
    EXPECT_NEAR((box.top + box.bottom) / 2, 130, 4);
    EXPECT_EQ(centred.Count(100, 100, 400, 160, 64, 0x010001), 0); // green only
}

TEST_F(UIDrawGL, SurfaceTextIsTintedByItsCoverageAndTransparentElsewhere)
{
    RECT region{0, 0, 300, 40};
    gUIManager->RenderTextToSurface(&region, 0, &mText, DT_LEFT, 0x00FFFFFF, 0);
    Begin();
    gUIManager->DrawTextSurface(200, 300, &region, true, 0x80FF0000, 1.0f);
    test::TPixels shot = End();
    const RECT drawn{200, 300, 500, 340};
    EXPECT_GT(shot.Count(200, 300, 500, 340, 40, 0x010000), 100);
    // Half-transparent red over black: no glyph pixel is brighter than half.
    EXPECT_EQ(shot.Count(200, 300, 500, 340, 0x84, 0x010000), 0);
    EXPECT_EQ(shot.Count(200, 300, 500, 340, 8, 0x000101), 0);
    EXPECT_EQ(shot.CountOutside(drawn, 8), 0);

    // Without coverage the surface's own pixels are copied, background and all.
    RECT filled{0, 0, 100, 20};
    CWideString none;
    gUIManager->RenderTextToSurface(&filled, 0, &none, DT_LEFT, 0x00FFFFFF, 0x00FF0000);
    Begin();
    gUIManager->DrawTextSurface(10, 10, &filled, false, 0xFFFFFFFF, 1.0f);
    test::TPixels copy = End();
    // The brush takes the value as a COLORREF: 0x00FF0000 is blue.
    EXPECT_TRUE(test::PixelNear(copy.At(12, 28), 0xFF0000FF));
}

TEST_F(UIDrawGL, TextImagesDrawInTilesWithTheirOutlineAndScale)
{
    const RECT rect{0, 0, 300, 40};
    TUITextImage* image = gUIManager->MakeTextImage(DT_WORDBREAK, &mText, nullptr, &rect, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 40);
    // The same size is reused in place.
    EXPECT_EQ(gUIManager->MakeTextImage(DT_WORDBREAK, &mText, image, &rect, 0), image);

    const u32 tile = gUIManager->mNextTile;
    Begin();
    gUIManager->DrawTextImage(image, 100, 500, 0xFF00FF00, 0, 1.0f);
    test::TPixels plain = End();
    EXPECT_EQ((gUIManager->mNextTile + UI_TEXT_TILES - tile) % UI_TEXT_TILES, 2u); // 256 + 44
    EXPECT_GT(plain.Count(100, 500, 400, 540, 128, 0x000100), 100);
    EXPECT_EQ(plain.Count(0, 0, 1024, 768, 16, 0x010001), 0);
    const RECT drawn = LitBox(plain, 64);
    EXPECT_EQ(plain.CountOutside(RECT{100, 500, 400, 540}, 8), 0);

    Begin();
    gUIManager->DrawTextImage(image, 100, 500, 0xFF00FF00, 0xFFFF0000, 1.0f);
    test::TPixels outlined = End();
    // The red outline shows beside the glyphs, on the diagonals, and never covers them.
    EXPECT_GT(outlined.Count(99, 499, 401, 541, 128, 0x010000), 50);
    EXPECT_GT(outlined.Count(99, 499, 401, 541, 200, 0x000100), 50);

    Begin();
    gUIManager->DrawTextImage(image, 100, 500, 0xFF00FF00, 0, 2.0f);
    test::TPixels scaled = End();
    const RECT big = LitBox(scaled, 64);
    EXPECT_NEAR(big.right - big.left, 2 * (drawn.right - drawn.left), 4);
    EXPECT_NEAR(big.bottom - big.top, 2 * (drawn.bottom - drawn.top), 4);
    CUIManager::FreeTextImage(image);
}

TEST_F(UIDrawGL, TheTooltipOfTheControlUnderTheMouseIsDrawnBesideIt)
{
    CUIObject* root = new CUIObject(1, nullptr);
    root->SetRect(&WHOLE);
    CUIObject* tipped = new CUIObject(2, root);
    const RECT rect{100, 100, 200, 200};
    tipped->SetRect(&rect);
    tipped->SetString(CWideString("A tooltip"), 0);
    gUIManager->AddScreen(root, 0, 0);
    gUIManager->ShowScreenById(1, true);
    gMousePos->x = 150;
    gMousePos->y = 150;
    Begin();
    gUIManager->DrawScreens();
    test::TPixels shot = End();
    const RECT area = gUIManager->mTooltipArea;
    EXPECT_EQ(area.left, 182);
    EXPECT_EQ(area.top, 182);
    EXPECT_GT(area.right, area.left + 16);
    // The box and its text are inside the area, nothing outside it.
    EXPECT_GT(shot.Count(area.left, area.top, area.right, area.bottom, 8), 0);
    EXPECT_GT(shot.Count(area.left + 8, area.top + 8, area.right - 8, area.bottom - 8, 8, 0x010000),
              20);
    // Nothing outside it but the cursor, which stands on the mouse.
    EXPECT_EQ(shot.CountOutside(RECT{150, 150, area.right, area.bottom}, 8), 0);
    // Nothing is drawn while a pad is in use.
    gGamepad.mPads[2].mActive = 1;
    Begin();
    gUIManager->DrawScreens();
    EXPECT_EQ(End().CountOutside(RECT{0, 0, 0, 0}, 8), 0);
}

TEST_F(UIDrawGL, TheFadeDarkensToBlackAndBackOneStepATick)
{
    struct TCase
    {
        s32 counter;
        int grey;
    };
    const TCase cases[] = {{-5, 255}, {-4, 204}, {-3, 153}, {-1, 51}, {0, 0}, {2, 102}, {4, 204}};
    for (const TCase& c : cases)
    {
        Clear(OPAQUE_WHITE);
        mWorld.D3D()->BeginScene();
        gUIManager->mTransition = c.counter;
        gUIManager->DrawScreens();
        test::TPixels shot = End();
        const u32 grey = u32(c.grey);
        EXPECT_TRUE(test::PixelNear(shot.At(512, 384), 0xFF000000 | grey << 16 | grey << 8 | grey))
            << c.counter;
    }
    gUIManager->mTransition = UI_NO_TRANSITION;
}

TEST_F(UIDrawGL, BloomGlowsAroundBrightPartsUnlessItIsOff)
{
    const RECT square{412, 284, 612, 484};
    auto paint = [&]()
    {
        Clear(BLACK);
        mWorld.D3D()->BeginScene();
        gUIManager->DrawSprite(nullptr, &square, OPAQUE_WHITE, 0, 0, 1, 1, false, 0, false);
    };
    paint();
    gTweaks[eTweakNoBloom] = 1;
    gUIManager->RenderBloom(-1, -1);
    gTweaks[eTweakNoBloom] = 0;
    test::TPixels off = End();
    EXPECT_EQ(off.CountOutside(square, 0), 0);

    // No effect here: the shrinking blur; blur 0 adds only the sharpened copy.
    ASSERT_EQ(gUIManager->mBloomEffect, nullptr);
    paint();
    gUIManager->RenderBloom(5, 0);
    test::TPixels sharp = End();
    EXPECT_TRUE(test::PixelNear(sharp.At(300, 384), BLACK));
    EXPECT_TRUE(test::PixelNear(sharp.At(512, 384), OPAQUE_WHITE));
    paint();
    gUIManager->RenderBloom(-1, -1);
    test::TPixels glow = End();
    EXPECT_GT(glow.At(512, 492) & 0xFF, 8u);
    EXPECT_TRUE(test::PixelNear(glow.At(20, 20), BLACK));
}

TEST(UIDrawGLData, TheBloomEffectBlursAroundBrightParts)
{
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    ASSERT_NE(gUIManager->mBloomEffect, nullptr);
    const RECT square{412, 284, 612, 484};
    world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, BLACK, 1.0f, 0);
    world.D3D()->BeginScene();
    gUIManager->DrawSprite(nullptr, &square, OPAQUE_WHITE, 0, 0, 1, 1, false, 0, false);
    gUIManager->RenderBloom(5, 4);
    world.D3D()->EndScene();
    const test::TPixels glow = test::ReadPixels(world.D3D());
    EXPECT_GT(glow.At(512, 492) & 0xFF, 8u);
    EXPECT_GT(glow.At(404, 384) & 0xFF, 8u);
    EXPECT_TRUE(test::PixelNear(glow.At(20, 20), BLACK));
    EXPECT_TRUE(test::PixelNear(glow.At(512, 384), OPAQUE_WHITE));
    // The glow spreads alike to either side, a dozen pixels out and no further than three dozen
    // (a 256 x 256 blur stretched over the screen: four pixels a texel across, three down).
    for (int k = 0; k <= 40; k += 4)
    {
        const int right = int(glow.At(612 + k, 384) & 0xFF);
        const int below = int(glow.At(512, 484 + k) & 0xFF);
        EXPECT_NEAR(right, int(glow.At(411 - k, 384) & 0xFF), 2) << k;
        EXPECT_NEAR(below, int(glow.At(512, 283 - k) & 0xFF), 2) << k;
        EXPECT_GE(right, below) << k;
    }
    EXPECT_GT(glow.At(624, 384) & 0xFF, 32u);
    EXPECT_GT(glow.At(512, 493) & 0xFF, 32u);
    EXPECT_LE(glow.At(648, 384) & 0xFF, 2u);
    EXPECT_LE(glow.At(512, 511) & 0xFF, 2u);
}

TEST(UIDraw, TheCursorStandsUnderTheMouseInTheUIScene)
{
    test::UIWorld world;
    CVFrame* cursor = gUIManager->mCursorMeshes[0];
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->mGrannyMesh, nullptr);
    for (s32 i = 1; i < UI_MAX_CURSORS; ++i)
    {
        EXPECT_EQ(gUIManager->mCursorMeshes[i], nullptr);
    }
    struct TCase
    {
        s32 x, y;
        float sceneX, sceneY;
    };
    const TCase cases[] = {{512, 384, 0, 0}, {0, 0, -512, 384}, {1023, 767, 511, -383}};
    for (const TCase& c : cases)
    {
        gMousePos->x = c.x;
        gMousePos->y = c.y;
        gUIManager->DrawScreens();
        EXPECT_FLOAT_EQ(cursor->mLocal.m[3][0], c.sceneX) << c.x;
        EXPECT_FLOAT_EQ(cursor->mLocal.m[3][1], c.sceneY) << c.y;
    }
    // With cursor and tooltips off, or a pad in use, the cursor is not placed.
    gMousePos->x = 100;
    gUIManager->mCursorAndTooltips = 0;
    gUIManager->DrawScreens();
    EXPECT_FLOAT_EQ(cursor->mLocal.m[3][0], 511.0f);
    gUIManager->mCursorAndTooltips = 1;
    gGamepad.mPads[0].mActive = 1;
    gUIManager->DrawScreens();
    EXPECT_FLOAT_EQ(cursor->mLocal.m[3][0], 511.0f);
}

TEST(UIDraw, TooltipBoxesWrapAtTheirWidthAndStayOnTheScreen)
{
    test::UIWorld world;
    CUIObject control(1, nullptr);
    CWideString longLine;
    for (int i = 0; i < 12; ++i)
    {
        longLine.Append(u"a line of words ");
    }
    s32 width = 0;
    s32 height = 0;
    gUIManager->mFonts->MeasureText(gUIManager->mDefaultTooltipFont, &longLine, nullptr, &width,
                                    &height);
    ASSERT_GT(width, 600);
    struct TCase
    {
        s32 x, y, width;
        s32 boxWidth; // -1: at most 528
    };
    const TCase cases[] = {{10, 10, -1, -1}, {10, 10, 300, 316}};
    for (const TCase& c : cases)
    {
        gUIManager->mTooltipArea = RECT{};
        control.DrawTooltip(c.x, c.y, &longLine, -1, nullptr, c.width, -1);
        const RECT area = gUIManager->mTooltipArea;
        EXPECT_EQ(area.left, c.x);
        if (c.boxWidth == -1)
        {
            EXPECT_LE(area.right - area.left, 528);
            EXPECT_GT(area.right - area.left, 400);
        }
        else
        {
            EXPECT_EQ(area.right - area.left, c.boxWidth);
        }
        EXPECT_GT(area.bottom - area.top, 2 * height); // wrapped over several lines
    }
    // At the bottom-right corner the box is moved left and up onto the screen.
    gUIManager->mTooltipArea = RECT{};
    CWideString tip("Tip");
    control.DrawTooltip(1020, 760, &tip, -1, nullptr, -1, -1);
    EXPECT_EQ(gUIManager->mTooltipArea.right, 1024);
    EXPECT_EQ(gUIManager->mTooltipArea.bottom, 768);
    EXPECT_LT(gUIManager->mTooltipArea.left, 1020);
    // Three empty lines draw nothing.
    gUIManager->mTooltipArea = RECT{};
    control.DrawTooltip(10, 10, nullptr, -1, nullptr, -1, -1);
    EXPECT_EQ(gUIManager->mTooltipArea.right, 0);
}
} // namespace
