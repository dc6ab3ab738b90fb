// The bundled start screen drawn on the GL adapter from the assembled data folder: its title's
// glyphs over the sky, and its buttons showing whole faces of their state sheet with the
// caption centred on them.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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
    const test::TPixels shot = test::ReadPixels(world.D3D());
    ASSERT_EQ(shot.width, 1024u);
    // The title's glyphs stand in its rectangle; the sky left and right of it has none.
    EXPECT_GT(shot.Count(380, 110, 650, 220, 180, 0x010100), 2000);
    EXPECT_EQ(shot.Count(0, 110, 300, 220, 180, 0x010100), 0);
    EXPECT_EQ(shot.Count(724, 110, 1024, 220, 180, 0x010100), 0);
    // Each button (240 x 56 from x 392) shows a whole face: its body at both ends, and its
    // caption in the middle of its height, not at its top.
    for (int top : {360, 430, 500, 570})
    {
        EXPECT_TRUE(IsButtonBody(shot.At(400, top + 28))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(624, top + 28))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 5))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 50))) << top;
        EXPECT_GT(shot.Count(440, top + 14, 584, top + 42, 180, 0x010100), 60) << top;
    }
}
} // namespace
