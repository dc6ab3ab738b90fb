// The bundled main menu drawn on the GL adapter from the assembled data folder: its title's
// glyphs over the sky, its buttons showing whole faces of their state sheet with the caption
// centred on them, the tidings word-wrapped into its list, the player's name typed into its
// box and kept in the options, Escape asking before the game ends and Enter answering, and the
// pad's selection ringed and its button icons labelled.
#include "app/main_menu.h"
#include "app/options.h"
#include "platform/win32/message_queue.h"
#include "ui/ui_button.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The whole bundled UI folder, with the main menu's handlers and the game's own control types
// that its files use.
void LoadBundledUI()
{
    RegisterMainMenuHandlers();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
}

bool IsButtonBody(u32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF);
    const int g = int((pixel >> 8) & 0xFF);
    return r > 60 && g < r / 2;
}

TEST(MainMenu, TheTitleAndWholeButtonFacesAreDrawn)
{
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    LoadBundledUI();
    gUIManager->ShowScreen(MAIN_MENU_SCREEN);
    gUIManager->ShowScreen(MAIN_MENU_OVERLAY);
    gUIManager->Update();
    gUIManager->Render();
    const test::TPixels shot = test::ReadPixels(world.D3D());
    ASSERT_EQ(shot.width, 1024u);
    // The title's glyphs stand in its rectangle; the sky left and right of it has none.
    EXPECT_GT(shot.Count(380, 60, 650, 170, 180, 0x010100), 2000);
    EXPECT_EQ(shot.Count(0, 60, 300, 170, 180, 0x010100), 0);
    EXPECT_EQ(shot.Count(724, 60, 1024, 170, 180, 0x010100), 0);
    // Each button (240 x 52 from x 392, every 60 from y 250) shows a whole face: its body at
    // both ends, and its caption in the middle of its height, not at its top.
    for (int top = 250; top < 250 + 8 * 60; top += 60)
    {
        EXPECT_TRUE(IsButtonBody(shot.At(400, top + 26))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(624, top + 26))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 5))) << top;
        EXPECT_TRUE(IsButtonBody(shot.At(512, top + 47))) << top;
        EXPECT_GT(shot.Count(440, top + 12, 584, top + 40, 180, 0x010100), 60) << top;
    }
}

TEST(MainMenu, TheTidingsFillTheListTheNameIsTypedAndEscapeAsksFirst)
{
    test::TempHome home;
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    COptions options;
    const std::u16string ann = u"Ann";
    std::copy(ann.begin(), ann.end(), options.mUserName);
    gOptions = &options;
    LoadBundledUI();
    gUIManager->ShowScreen(MAIN_MENU_SCREEN);
    gUIManager->ShowScreen(MAIN_MENU_OVERLAY);
    FillMainMenu();

    CUIListBox* news = static_cast<CUIListBox*>(gUIManager->FindObject(MAIN_MENU_NEWS_LIST));
    ASSERT_EQ(news->mType, eUITypeListBox);
    // Each tiding is a source item, and the longer ones take more than one row.
    EXPECT_EQ(news->mSourceItems.NumElements(), MAIN_MENU_NEWS_COUNT);
    EXPECT_GT(news->mItems.NumElements(), MAIN_MENU_NEWS_COUNT);
    // More rows than fit: the list scrolls, its lines kept clear of the bar.
    EXPECT_TRUE(news->NeedsBar());

    // Typing reaches the name box without a click, and every change goes into the options.
    CUIEditBox* name = static_cast<CUIEditBox*>(gUIManager->FindObject(MAIN_MENU_PLAYER_BOX));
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

    // Escape asks first, also while the name box takes the typing; Escape again answers No.
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, true));
    EXPECT_TRUE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(std::u16string(name->mText.GetText()), u"Anne");
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, true));
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(gUIManager->mConfirmCallback, nullptr);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // Enter answers Yes: the game ends.
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, true));
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, true));
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Exit, the campaigns, the skirmish campaigns, Continue, Load, the army editor, the map
    // editor and the credits lead somewhere (the game object enables Skirmish and Continue by
    // the options and the current save).
    for (const char* button : {MAIN_MENU_EXIT, "MAINArmyEditor", "MAINCAMPAIGN", "MAINSKIRMISH",
                               "MAINPLAY", "MAINLOAD", "MAINEDITOR", "MAINCREDITS"})
    {
        EXPECT_TRUE(gUIManager->IsEnabledByName(button)) << button;
    }
    gOptions = nullptr;
}
// Bright, warm pixels: the selection ring and the labels' ink.
constexpr int BRIGHT = 200;

TEST(MainMenu, ThePadsSelectionStandsOutAndItsButtonIconsAreLabelled)
{
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    LoadBundledUI();
    gUIManager->ShowScreen(MAIN_MENU_SCREEN);
    gUIManager->ShowScreen(MAIN_MENU_OVERLAY);
    FillMainMenu();
    // The pad comes into use: the menu's first pad control, New Campaign, is selected.
    gGamepad.mPads[0].mActive = 1;
    gUIManager->Update();
    ASSERT_NE(gUIManager->mPadSelection, nullptr);
    EXPECT_TRUE(CUIObject::IsNamed(gUIManager->mPadSelection, "MAINCAMPAIGN"));
    gUIManager->Render();
    test::TPixels shot = test::ReadPixels(world.D3D());
    // A ring stands round the selected button, in the margin just outside it; none round the
    // others.
    const RECT chosen = gUIManager->FindObject("MAINCAMPAIGN")->mRect;
    const RECT credits = gUIManager->FindObject("MAINCREDITS")->mRect;
    EXPECT_GT(shot.Count(chosen.left + 20, chosen.top - 6, chosen.right - 20, chosen.top - 1,
                         BRIGHT, 0x010100),
              400);
    EXPECT_EQ(shot.Count(credits.left + 20, credits.top - 6, credits.right - 20, credits.top - 1,
                         BRIGHT, 0x010100),
              0);

    // The confirmation's OK button shows the pad's A: a green disc with a light letter.
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, true));
    gUIManager->Update();
    gUIManager->Render();
    shot = test::ReadPixels(world.D3D());
    const RECT ok = gUIManager->FindObject("CONFIRMOK")->mRect;
    const s32 iconLeft = (ok.left + ok.right) / 2 - UI_PAD_ICON_SIZE / 2;
    const s32 iconTop = ok.bottom + 20 * (ok.top - ok.bottom) / 100;
    int green = 0;
    for (int y = iconTop; y < iconTop + UI_PAD_ICON_SIZE; ++y)
    {
        for (int x = iconLeft; x < iconLeft + UI_PAD_ICON_SIZE; ++x)
        {
            const u32 p = shot.At(x, y);
            green += ((p >> 8) & 0xFF) > 100 && ((p >> 16) & 0xFF) < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(green, 150);
    EXPECT_GT(shot.Count(iconLeft + 8, iconTop + 6, iconLeft + 24, iconTop + 26, BRIGHT), 20)
        << "the letter";
    gGamepad.mPads[0].mActive = 0;
}
} // namespace
