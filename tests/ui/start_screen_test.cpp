// The bundled start screen drawn on the GL adapter from the assembled data folder: its title's
// glyphs over the sky, and its buttons showing whole faces of their state sheet with the
// caption centred on them.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct TPixels
{
    std::vector<u32> argb;
    UINT width = 0;
    UINT height = 0;
    u32 At(int x, int y) const { return argb[size_t(y) * width + size_t(x)]; }
    // Pixels of the rectangle whose red and green both exceed the level: the gold title and
    // captions, never the dusk sky, the hills or a button's body.
    int Bright(int left, int top, int right, int bottom, int level) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
            {
                const u32 p = At(x, y);
                count += int((p >> 16) & 0xFF) > level && int((p >> 8) & 0xFF) > level ? 1 : 0;
            }
        }
        return count;
    }
};

bool IsButtonBody(u32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF);
    const int g = int((pixel >> 8) & 0xFF);
    return r > 60 && g < r / 2;
}

TEST(StartScreen, TheTitleAndWholeButtonFacesAreDrawn)
{
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    gUIManager->Update();
    gUIManager->Render();
    TPixels shot;
    ASSERT_TRUE(D3D9ReadRenderTarget(world.D3D(), &shot.argb, &shot.width, &shot.height));
    ASSERT_EQ(shot.width, 1024u);
    // The title's glyphs stand in its rectangle; the sky left and right of it has none.
    EXPECT_GT(shot.Bright(380, 110, 650, 220, 180), 2000);
    EXPECT_EQ(shot.Bright(0, 110, 300, 220, 180), 0);
    EXPECT_EQ(shot.Bright(724, 110, 1024, 220, 180), 0);
    // Each button (240 x 56 from x 392) shows a whole face: its body at both ends, and its
    // caption in the middle of its height, not at its top.
    for (int top : {360, 430, 500, 570})
    {
        EXPECT_TRUE(IsButtonBody(shot.At(400, top + 28))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(624, top + 28))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 5))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 50))) << top;
        EXPECT_GT(shot.Bright(440, top + 14, 584, top + 42, 180), 60) << top;
    }
}
} // namespace
