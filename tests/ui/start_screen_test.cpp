// The bundled start screen drawn on the GL adapter from the assembled data folder: its title's
// glyphs over the sky, its buttons showing whole faces of their state sheet with the caption
// centred on them, the tidings word-wrapped into its list, the player's name typed into its
// box and kept in the options, and Quit asking first.
#include "app/options.h"
#include "app/start_screen.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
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

TEST(StartScreen, TheTidingsFillTheListTheNameIsTypedAndQuitAsksFirst)
{
    test::TempHome home;
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    COptions options;
    const std::u16string ann = u"Ann";
    std::copy(ann.begin(), ann.end(), options.mUserName);
    gOptions = &options;
    RegisterStartScreenHandlers();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    FillStartScreen();

    CUIListBox* news = static_cast<CUIListBox*>(gUIManager->FindObject(START_SCREEN_NEWS_LIST));
    ASSERT_EQ(news->mType, eUITypeListBox);
    // Each tiding is a source item, and the longer ones take more than one row.
    EXPECT_EQ(news->mSourceItems.NumElements(), START_SCREEN_NEWS_COUNT);
    EXPECT_GT(news->mItems.NumElements(), START_SCREEN_NEWS_COUNT);
    // More rows than fit: the list scrolls, its lines kept clear of the bar.
    EXPECT_TRUE(news->NeedsBar());

    // Typing reaches the name box without a click, and every change goes into the options.
    CUIEditBox* name = static_cast<CUIEditBox*>(gUIManager->FindObject(START_SCREEN_PLAYER_BOX));
    EXPECT_EQ(std::u16string(name->mText.GetText()), ann);
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_CHAR, u'e', 0, true));
    EXPECT_EQ(std::u16string(name->mText.GetText()), u"Anne");
    EXPECT_EQ(std::u16string(options.mUserName), u"Anne");

    gUIManager->Update();
    gUIManager->Render();
    const test::TPixels shot = test::ReadPixels(world.D3D());
    const RECT& rows = news->mTextRect;
    EXPECT_GT(shot.Count(rows.left, rows.top, rows.right, rows.top + 40, 200, 0x010100), 50);
    const s32 bar = news->mBarSize;
    EXPECT_EQ(shot.Count(rows.right - bar, rows.top + 2 * bar, rows.right, rows.bottom - bar, 200,
                         0x010100),
              0);
    const RECT& box = name->mRect;
    EXPECT_GT(shot.Count(box.left + 2, box.top + 2, box.left + 60, box.bottom - 2, 200, 0x010100),
              20);

    gUIManager->FindObject(START_SCREEN_QUIT_BUTTON)->Press(0);
    EXPECT_TRUE(gUIManager->IsScreenShown("CONFIRM"));
    gUIManager->FindObject("CONFIRMCANCEL")->Press(0);
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(gUIManager->mConfirmCallback, nullptr);
    gOptions = nullptr;
}
} // namespace
