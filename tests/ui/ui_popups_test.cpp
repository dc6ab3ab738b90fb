// The standard popups from UI files: the load-time check of the controls they need, the text
// entry (a refused entry keeps the popup), the confirmation and its buttons, the error box, the
// disconnect notice, the common handler's answers, the switches by name, and the nine-part frame
// and the outline read back on the GL adapter.
#include "app/network_ui.h"
#include "engine/texture.h"
#include "tga_image.h"
#include "ui/chat_line.h"
#include "ui/ui_display.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gAnswers;
// The answer TextEntered gives: false refuses the entry, and the popup then stays open.
bool gAcceptText = true;

// Logs the button and the text as one string, such as "ok NorthX". Each 16-bit character is cut
// down to a char, which is enough for the ASCII texts used here.
bool TextEntered(bool ok, CWideString* text)
{
    std::string narrow;
    for (u32 i = 0; i < text->mLength; ++i)
    {
        narrow.push_back(char(text->mText[i]));
    }
    gAnswers.push_back(std::string(ok ? "ok " : "cancel ") + narrow);
    return gAcceptText;
}

void Confirmed(bool ok)
{
    gAnswers.push_back(ok ? "yes" : "no");
}

void BackToMenu()
{
    gAnswers.push_back("menu");
}

class UIPopups : public ::testing::Test
{
protected:
    // The popup files have to be written before LoadUI reads them. The answers and the accept flag
    // are globals and would carry over from the test before.
    void SetUp() override
    {
        gAnswers.clear();
        gAcceptText = true;
        RegisterUIHandler("COMMONUI", CommonUIHandler);
        mWorld.WritePopupFiles();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        gReturnToMainMenuHook = BackToMenu;
    }
    // The hook is global and outlives the test, so it is taken back here.
    void TearDown() override { gReturnToMainMenuHook = nullptr; }
    void Press(const char* name) { gUIManager->FindObject(name)->Press(0); }
    // The three control classes each have an mText of their own, so the type picks the cast. A
    // control that is neither a text nor an edit box is taken for a display, and the lookup is not
    // checked, so the name must be that of an existing control of these three kinds.
    std::u16string Text(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        if (control->mType == eUITypeText)
        {
            return static_cast<CUIText*>(control)->mText.GetText();
        }
        if (control->mType == eUITypeEditBox)
        {
            return static_cast<CUIEditBox*>(control)->mText.GetText();
        }
        return static_cast<CUIDisplay*>(control)->mText.GetText();
    }

    test::UIWorld mWorld;
};

TEST_F(UIPopups, ATextEntryThatTheCallerRefusesStaysOpen)
{
    CWideString prompt("Name the area");
    CWideString initial("North");
    gUIManager->GetString(&prompt, &initial, TextEntered);
    EXPECT_TRUE(gUIManager->IsScreenShown("GETSTRING"));
    EXPECT_EQ(Text("GETSTRING"), u"Name the area");
    EXPECT_EQ(Text("GETSTRINGEDITBOX"), u"North");
    EXPECT_EQ(gUIManager->mFocus, gUIManager->FindObject("GETSTRINGEDITBOX"));
    // Typing goes to the box.
    gUIManager->HandleMessage(nullptr, WM_CHAR, 'X', 0, true);
    gAcceptText = false;
    // The callback refuses the text, so the popup, the typed text and the stored callback all
    // stay, and the player can try again.
    Press("GETSTRINGOK");
    EXPECT_TRUE(gUIManager->IsScreenShown("GETSTRING"));
    EXPECT_EQ(Text("GETSTRINGEDITBOX"), u"NorthX");
    EXPECT_NE(gUIManager->mGetStringCallback, nullptr);
    gAcceptText = true;
    // Cancel hands over the text as well, which is why the log ends with "cancel NorthX".
    Press("GETSTRINGCANCEL");
    EXPECT_FALSE(gUIManager->IsScreenShown("GETSTRING"));
    EXPECT_EQ(gUIManager->mGetStringCallback, nullptr);
    EXPECT_EQ(gAnswers, (std::vector<std::string>{"ok NorthX", "cancel NorthX"}));
    // One text entry at a time: a second call while the callback is still set stops the program.
    // It runs in a child process, so the popup opened there is not open here.
    EXPECT_DEATH(
        {
            gUIManager->GetString(&prompt, &initial, TextEntered);
            gUIManager->GetString(&prompt, &initial, TextEntered);
        },
        "mGetStringCallback == NULL");
}

TEST_F(UIPopups, TheConfirmationShowsTheButtonsAskedFor)
{
    CWideString question("Leave the battle?");
    // Flag 1 asks for OK and flag 2 for Cancel; 0xFF has both bits. The back part of the OK button
    // is hidden along with it.
    gUIManager->Confirm(&question, Confirmed, 2);
    EXPECT_TRUE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(Text("CONFIRMTEXT"), u"Leave the battle?");
    EXPECT_FALSE(gUIManager->FindObject("ConfirmOKBack")->IsVisible());
    EXPECT_FALSE(gUIManager->FindObject("CONFIRMOK")->IsVisible());
    EXPECT_TRUE(gUIManager->FindObject("CONFIRMCANCEL")->IsVisible());
    // Closes without an answer: the callback is dropped and not called, so the log stays empty and
    // the next Confirm is accepted.
    gUIManager->CloseConfirm();
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_TRUE(gAnswers.empty());
    // Flags 1 after flags 2: every part visible again, then the Cancel side hidden.
    gUIManager->Confirm(&question, Confirmed, 1);
    EXPECT_TRUE(gUIManager->FindObject("CONFIRMOK")->IsVisible());
    EXPECT_FALSE(gUIManager->FindObject("CONFIRMCANCEL")->IsVisible());
    Press("CONFIRMOK");
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(gAnswers, std::vector<std::string>{"yes"});
    // Without a callback the answer only closes it.
    gUIManager->Confirm(&question, nullptr, 0xFF);
    Press("CONFIRMCANCEL");
    EXPECT_FALSE(gUIManager->IsScreenShown("CONFIRM"));
    EXPECT_EQ(gAnswers.size(), 1u);
    EXPECT_DEATH(
        {
            gUIManager->Confirm(&question, Confirmed, 0xFF);
            gUIManager->Confirm(&question, Confirmed, 0xFF);
        },
        "mConfirmCallback == NULL");
}

TEST_F(UIPopups, ALoneConfirmationButtonStandsInTheMiddleAndAPairKeepsItsSpread)
{
    CUIObject* text = gUIManager->FindObject("CONFIRMTEXT");
    CUIObject* ok = gUIManager->FindObject("CONFIRMOK");
    CUIObject* cancel = gUIManager->FindObject("CONFIRMCANCEL");
    const s32 middle = text->Left() + text->Width() / 2;
    auto centre = [](CUIObject* button) { return button->Left() + button->Width() / 2; };
    // Read before the first Confirm, which may move the buttons. The middle comes from the text
    // control, not from the screen.
    const s32 okHome = centre(ok);
    const s32 cancelHome = centre(cancel);
    CWideString question("Leave the battle?");
    // Lone and paired requests alternate, so a button moved to the middle must find its way home
    // again. -1 marks a button not shown, whose place is not compared.
    const struct
    {
        u8 flags;
        s32 ok, cancel; // centres afterwards, of the buttons shown
    } cases[] = {
        {1, middle, -1}, {0xFF, okHome, cancelHome}, {2, -1, middle}, {0xFF, okHome, cancelHome}};
    for (const auto& c : cases)
    {
        gUIManager->Confirm(&question, nullptr, c.flags);
        if (c.ok != -1)
        {
            EXPECT_EQ(centre(ok), c.ok) << int(c.flags);
        }
        if (c.cancel != -1)
        {
            EXPECT_EQ(centre(cancel), c.cancel) << int(c.flags);
        }
        gUIManager->CloseConfirm();
    }
}

TEST_F(UIPopups, TheErrorBoxShowsItsTextAndItsOwnButtonClosesIt)
{
    CWideString first("The replay cannot be read.");
    CWideString second("The campaign is missing.");
    gUIManager->ShowError(&first);
    // Unlike the text entry and the confirmation, an error may follow another that is still shown.
    // The later text replaces the earlier, and one press closes the box.
    gUIManager->ShowError(&second);
    EXPECT_TRUE(gUIManager->IsScreenShown("ERROR"));
    EXPECT_EQ(Text("ERRORTEXT"), u"The campaign is missing.");
    Press("ERRORCLOSE");
    EXPECT_FALSE(gUIManager->IsScreenShown("ERROR"));
}

// An error shown over a text entry takes the keys: Enter closes it and nothing is typed into
// the entry below; then the entry has its keys again.
TEST_F(UIPopups, AnErrorOverATextEntryTakesTheKeys)
{
    CWideString prompt("Name the area");
    CWideString initial("North");
    gUIManager->GetString(&prompt, &initial, TextEntered);
    CWideString problem("Too long...");
    gUIManager->ShowError(&problem);
    gUIManager->FindObject("ERRORCLOSE")->mHotkey = VK_RETURN;
    const auto key = [](UINT message, WPARAM key)
    { gUIManager->HandleMessage(nullptr, message, key, 0, true); };
    key(WM_CHAR, 'X');
    EXPECT_EQ(Text("GETSTRINGEDITBOX"), u"North");
    key(WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(gUIManager->IsScreenShown("ERROR"));
    EXPECT_TRUE(gUIManager->IsScreenShown("GETSTRING"));
    key(WM_CHAR, 'X');
    EXPECT_EQ(Text("GETSTRINGEDITBOX"), u"NorthX");
    Press("GETSTRINGCANCEL");
}

TEST_F(UIPopups, TheDisconnectNoticeHidesEverythingAndGoesBackToTheMenu)
{
    gUIManager->ShowScreen("DISCONNECT");
    CWideString question("?");
    gUIManager->Confirm(&question, nullptr, 0xFF);
    gUIManager->StartTransition(); // the hide waits for the midpoint
    Press("DISCONNECTOK");
    // The hook runs at the press itself; the hiding waits for the fade, so the notice is still
    // shown here.
    EXPECT_EQ(gAnswers, std::vector<std::string>{"menu"});
    EXPECT_TRUE(gUIManager->IsScreenShown("DISCONNECT"));
    for (int tick = 0; tick < 5; ++tick)
    {
        gUIManager->StepTransition();
    }
    EXPECT_EQ(gUIManager->TopLevel(), -1);
}

TEST_F(UIPopups, TheLinkBoxShowsTheChannelsNoticeCountingDownAndHidesWithIt)
{
    const std::u16string waiting = gStringStore->GetString("IDS_MP_WAITING");
    ShowLinkBoxScreen("IDS_MP_WAITING", 12);
    ASSERT_TRUE(gUIManager->IsScreenShown(LINK_BOX_SCREEN));
    EXPECT_EQ(Text(LINK_BOX_TEXT), waiting + u"\n\n12");
    // Later notices change the text of the box already shown, without showing it anew.
    CUIObject* ok = gUIManager->FindObject("DISCONNECTOK");
    // Set by hand as a marker. If the next notice showed the box anew, the selection could change;
    // it must still be this button afterwards.
    gUIManager->mPadSelection = ok;
    ShowLinkBoxScreen("IDS_MP_WAITING", 11);
    EXPECT_EQ(Text(LINK_BOX_TEXT), waiting + u"\n\n11");
    EXPECT_EQ(gUIManager->mPadSelection, ok);
    // A count of -1 adds no number, and a null text hides the box. Hiding it twice is allowed.
    ShowLinkBoxScreen("IDS_MP_PEERLEFT", -1);
    EXPECT_EQ(Text(LINK_BOX_TEXT), std::u16string(gStringStore->GetString("IDS_MP_PEERLEFT")));
    ShowLinkBoxScreen(nullptr, -1);
    EXPECT_FALSE(gUIManager->IsScreenShown(LINK_BOX_SCREEN));
    ShowLinkBoxScreen(nullptr, -1);
    EXPECT_FALSE(gUIManager->IsScreenShown(LINK_BOX_SCREEN));
}

TEST_F(UIPopups, SwitchesByNameReachTheFirstControlOfThatName)
{
    gUIManager->SetEnabledByName("confirm", false, true);
    EXPECT_FALSE(gUIManager->IsEnabledByName("CONFIRMOK"));
    // Switches on the popup itself and leaves its children off, so CONFIRMOK stays disabled. An
    // unknown name reads as disabled, and switching one does nothing.
    gUIManager->SetEnabledByName("CONFIRM", true, false);
    EXPECT_TRUE(gUIManager->IsEnabledByName("CONFIRM"));
    EXPECT_FALSE(gUIManager->IsEnabledByName("CONFIRMOK"));
    EXPECT_FALSE(gUIManager->IsEnabledByName("NOBODY"));
    gUIManager->SetVisibleByName("NOBODY", false, true);
    gUIManager->SetVisibleByName("ERRORTEXT", false, false);
    EXPECT_FALSE(gUIManager->FindObject("ERRORTEXT")->IsVisible());
}

TEST(UIPopupsDeathTest, EachRequiredPopupControlIsCheckedAtLoad)
{
    for (const char* name : {"GETSTRING", "GETSTRINGCANCEL", "GETSTRINGOK", "GETSTRINGEDITBOX",
                             "ERROR", "ERRORTEXT", "DISCONNECTOK"})
    {
        // Each pass expects the load to stop on this one control. The end of the pattern asks for
        // something other than a capital letter after the name, so a message about GETSTRINGOK
        // does not pass for GETSTRING.
        EXPECT_DEATH(
            {
                test::UIWorld world;
                world.WritePopupFiles(name);
                TUILoadContext context{};
                LoadUI(&context, UI_FOLDER);
            },
            std::string("Failed to find needed UI object ") + name + "([^A-Z]|$)")
            << name;
    }
}

// A texture of its nine parts in three colours: corners red, edges green, centre blue.
void WriteFramePicture(const std::string& path)
{
    TImage image = MakeImage(64, 0);
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // Bands of 16 pixels on the 64 pixel side: in both bands is a corner, in one an edge,
            // in none the centre.
            const bool edgeX = x < 16 || x >= 48;
            const bool edgeY = y < 16 || y >= 48;
            image.At(x, y) = edgeX && edgeY ? 0xFFFF0000 : edgeX || edgeY ? 0xFF00FF00 : 0xFF0000FF;
        }
    }
    test::WriteWholeFile(path, EncodeTga(image));
}

TEST(UIFramesGL, TheNinePartFrameKeepsItsCornersAndTheOutlineLiesInside)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    WriteFramePicture(world.Folder() / "frame.tga");
    CVTexture* picture = GetTexture("frame.tga", 0, -1, false);
    // With point sampling no colours mix where the parts meet, so the pixel counts below can be
    // exact.
    world.D3D()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    world.D3D()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    world.D3D()->BeginScene();
    const RECT box{200, 200, 300, 240};
    gUIManager->DrawFrame(&box, 8, 0xFFFFFFFF, picture);
    const RECT outlined{10, 10, 20, 20};
    gUIManager->DrawOutline(&outlined);
    world.D3D()->EndScene();
    const test::TPixels shot = test::ReadPixels(world.D3D());
    // The box is 100 by 40 with corners of 8, which leaves 84 by 24 for the centre. Corners 256,
    // edges 1344 + 384 and centre 2016 add up to 4000, the whole box.
    EXPECT_EQ(shot.Count(200, 200, 300, 240, 128, 0x010000), 4 * 8 * 8);
    EXPECT_EQ(shot.Count(200, 200, 300, 240, 128, 0x000100), 2 * 84 * 8 + 2 * 8 * 24);
    EXPECT_EQ(shot.Count(200, 200, 300, 240, 128, 0x000001), 84 * 24);
    // A 10 by 10 outline one pixel wide: 4 * 10 less the 4 corners counted twice.
    EXPECT_EQ(shot.CountOutside(RECT{200, 200, 300, 240}, 8), 36); // the outline only
    // Right and bottom are exclusive, so the last column and row drawn are 19, and pixel 20 keeps
    // the background.
    for (int i = 10; i < 20; ++i)
    {
        EXPECT_TRUE(test::PixelNear(shot.At(i, 10), 0xFFFFFFFF)) << i;
        EXPECT_TRUE(test::PixelNear(shot.At(i, 19), 0xFFFFFFFF)) << i;
        EXPECT_TRUE(test::PixelNear(shot.At(10, i), 0xFFFFFFFF)) << i;
        EXPECT_TRUE(test::PixelNear(shot.At(19, i), 0xFFFFFFFF)) << i;
    }
    EXPECT_TRUE(test::PixelNear(shot.At(15, 15), 0xFF000000));
    EXPECT_TRUE(test::PixelNear(shot.At(20, 15), 0xFF000000));
}
} // namespace
