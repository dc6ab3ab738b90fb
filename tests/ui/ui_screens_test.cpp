// Screens and levels: showing and hiding, the deferral of both during a fade transition and the
// midpoint that carries them out, look-ups by name, the screen handler's calls, no-draw levels.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Recording controls and recording handlers append to this one list, so a test can check the order
// of calls across different objects. The fixture registers two screens that compete for level 0
// and a modal popup on level 3, then shows and hides them through gUIManager. Fades are off unless
// a test turns them on or starts a transition itself. A transition moves only when Ticks() steps
// it: five steps lead to the midpoint, where the waiting shows and hides are carried out, and five
// more end it.
std::vector<std::string> gCalls;

class CShowRecorder : public CUIObject
{
public:
    CShowRecorder(u32 id, CUIObject* parent, const char* name) : CUIObject(id, parent)
    {
        SetName(name);
    }
    void OnShow(s32) override { gCalls.push_back(std::string("show ") + mName); }
    void OnHide() override { gCalls.push_back(std::string("hide ") + mName); }
};

// Logs "shown" and "hidden" where the controls log "show" and "hide", so the list tells a
// handler's call from a control's.
class CHandlerRecorder : public CUIScreenHandler
{
public:
    explicit CHandlerRecorder(const char* name) : mName(name) {}
    void OnScreenShown(s32) override { gCalls.push_back("shown " + mName); }
    void OnScreenHidden(s32) override { gCalls.push_back("hidden " + mName); }
    std::string mName;
};

class UIScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global and outlives the fixture, so without this the calls of an earlier
        // test would show up in the next one's comparison.
        gCalls.clear();
        Add("MENU", 1, 0, 0);
        Add("ARMY", 2, 0, 0);
        Add("POPUP", 3, 3, UI_SCREEN_MODAL);
        // The child is built under MENU and never passed to AddScreen, so it is no screen root but
        // still gets MENU's shows and hides. MENU must be added first, because its parent is
        // looked up by name.
        new CShowRecorder(4, gUIManager->FindObject("MENU"), "MENU_CHILD");
        // A control that is not a screen root names no screen.
        gUIManager->SetScreenHandler("MENU_CHILD", &mArmyHandler);
        // The lower-case name must find MENU, as look-ups ignore case.
        gUIManager->SetScreenHandler("menu", &mMenuHandler);
        gUIManager->SetScreenHandler("ARMY", &mArmyHandler);
    }
    void Add(const char* name, u32 id, s32 level, u32 flags)
    {
        gUIManager->AddScreen(new CShowRecorder(id, nullptr, name), level, flags);
    }
    // Steps the transition directly, without the clock or Update(), so each count is an exact
    // number of steps.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            gUIManager->StepTransition();
        }
    }

    test::UIWorld mWorld;
    CHandlerRecorder mMenuHandler{"MENU"};
    CHandlerRecorder mArmyHandler{"ARMY"};
};
} // namespace

TEST_F(UIScreens, WithoutFadesALevelZeroSwapHappensAtOnce)
{
    gUIManager->ShowScreen("menu");
    gUIManager->ShowScreen("ARMY");
    EXPECT_TRUE(gUIManager->IsScreenShown("ARMY"));
    EXPECT_FALSE(gUIManager->IsScreenShown("MENU"));
    EXPECT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
    // The handler is called before its screen, a parent before its child, and the old screen is
    // hidden completely before the new one is shown.
    const std::vector<std::string> expected = {"shown MENU",  "show MENU", "show MENU_CHILD",
                                               "hidden MENU", "hide MENU", "hide MENU_CHILD",
                                               "shown ARMY",  "show ARMY"};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(UIScreens, WithFadesTheSwapWaitsForTheMidpoint)
{
    gUIManager->ShowScreen("MENU");
    // MENU is shown before fades are turned on, so it is already up and only the swap to ARMY has
    // to wait.
    gUIManager->mFadesOn = 1;
    gCalls.clear();
    gUIManager->ShowScreen("ARMY");
    EXPECT_TRUE(gUIManager->IsScreenShown("MENU"));
    EXPECT_EQ(gUIManager->mTransition, -UI_TRANSITION_STEPS);
    // Four steps take the counter from -5 to -1, one short of the midpoint.
    Ticks(4);
    EXPECT_TRUE(gUIManager->IsScreenShown("MENU"));
    EXPECT_TRUE(gCalls.empty());
    Ticks(1); // black: the midpoint
    EXPECT_TRUE(gUIManager->IsScreenShown("ARMY"));
    EXPECT_EQ(gCalls.front(), "hidden MENU");
    EXPECT_EQ(gUIManager->mTransition, 0);
    Ticks(4);
    EXPECT_EQ(gUIManager->mTransition, 4);
    // The fifth step after the midpoint sets the counter to UI_NO_TRANSITION instead of 5.
    Ticks(1);
    EXPECT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
}

TEST_F(UIScreens, APopupDuringATransitionLandsAtTheMidpoint)
{
    gUIManager->mFadesOn = 1;
    gUIManager->ShowScreen("MENU");
    EXPECT_FALSE(gUIManager->IsScreenShown("MENU"));
    gUIManager->ShowScreen("POPUP");
    EXPECT_FALSE(gUIManager->IsScreenShown("POPUP"));
    // The index is the level and the value is the screen id; for POPUP both happen to be 3.
    EXPECT_EQ(gUIManager->mPending[3].show, 3);
    Ticks(5);
    EXPECT_TRUE(gUIManager->IsScreenShown("POPUP"));
    EXPECT_TRUE(gUIManager->IsScreenShown("MENU"));
    Ticks(5);
    // Fades are still on here, yet a screen above level 0 starts no transition of its own; it
    // waits only while one is already running.
    gUIManager->HideScreen("POPUP");
    gUIManager->ShowScreen("POPUP"); // after the transition: at once
    EXPECT_TRUE(gUIManager->IsScreenShown("POPUP"));
}

TEST_F(UIScreens, HideAllDuringATransitionHidesEveryScreenAtTheMidpoint)
{
    gUIManager->ShowScreen("MENU");
    gUIManager->ShowScreen("POPUP");
    // Fades are off in this test, so the transition is started by hand to make the hide wait.
    gUIManager->StartTransition();
    gUIManager->HideScreenById(UI_ALL_SCREENS);
    EXPECT_EQ(gUIManager->mPending[0].hide, UI_ALL_SCREENS);
    EXPECT_EQ(gUIManager->mPending[3].hide, UI_ALL_SCREENS);
    EXPECT_TRUE(gUIManager->IsScreenShown("MENU"));
    Ticks(5);
    // A top level of -1 means that no level shows a screen.
    EXPECT_EQ(gUIManager->TopLevel(), -1);
}

TEST_F(UIScreens, ASecondShowForALevelReplacesThePendingOne)
{
    gUIManager->mFadesOn = 1;
    gUIManager->ShowScreen("MENU");
    // Both screens belong to level 0 and no step has run yet, so ARMY takes MENU's place as the
    // pending show and the midpoint brings up ARMY.
    gUIManager->ShowScreen("ARMY");
    Ticks(5);
    EXPECT_TRUE(gUIManager->IsScreenShown("ARMY"));
    EXPECT_FALSE(gUIManager->IsScreenShown("MENU"));
}

TEST_F(UIScreens, NamesThatAreNoScreenRootShowNothing)
{
    gUIManager->ShowScreen("MENU_CHILD");
    gUIManager->ShowScreen("NO_SUCH");
    EXPECT_EQ(gUIManager->TopLevel(), -1);
    gUIManager->ShowScreen("MENU");
    // IsScreenShown answers for screen roots only; for a control inside a shown screen,
    // IsInShownTree is the one to ask.
    EXPECT_FALSE(gUIManager->IsScreenShown("MENU_CHILD"));
    EXPECT_TRUE(gUIManager->IsScreenShown("menu"));
    EXPECT_EQ(gUIManager->FindObjectById(4), gUIManager->FindObject("menu_child"));
    EXPECT_TRUE(gUIManager->IsInShownTree(gUIManager->FindObject("MENU_CHILD"), nullptr));
    EXPECT_FALSE(gUIManager->IsInShownTree(gUIManager->FindObject("ARMY"), nullptr));
}

TEST_F(UIScreens, ShowingTheScreenOnItsLevelAgainHidesAndShowsIt)
{
    gUIManager->ShowScreen("ARMY");
    // Drops the calls of the first show, so that the list holds just what the repeated one causes.
    gCalls.clear();
    gUIManager->ShowScreen("ARMY");
    const std::vector<std::string> expected = {"hidden ARMY", "hide ARMY", "shown ARMY",
                                               "show ARMY"};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(UIScreens, ClearLevelsFromALaterLevelHidesAtOnce)
{
    gUIManager->ShowScreen("MENU");
    gUIManager->ShowScreen("POPUP");
    // Clears level 1 and everything above it: POPUP on level 3 goes, MENU on level 0 stays.
    gUIManager->ClearLevels(1);
    EXPECT_TRUE(gUIManager->IsScreenShown("MENU"));
    EXPECT_FALSE(gUIManager->IsScreenShown("POPUP"));
    EXPECT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
}

TEST_F(UIScreens, HidingAScreenDropsTheFocusInIt)
{
    gUIManager->ShowScreen("MENU");
    // The focus is on a child and not on the screen itself, so hiding has to look through the
    // whole tree; otherwise keys would still go to a hidden control.
    gUIManager->mFocus = gUIManager->FindObject("MENU_CHILD");
    gUIManager->HideScreen("MENU");
    EXPECT_EQ(gUIManager->mFocus, nullptr);
}

TEST_F(UIScreens, TheDefaultsFileSetsTheColours)
{
    EXPECT_EQ(gUIManager->mTooltipColour, 0xff102030u);
    EXPECT_EQ(gUIManager->mUIMessageColour, 0xff00ff00u);
    EXPECT_EQ(gUIManager->mBattleMessageColour, UI_DEFAULT_MESSAGE_COLOUR);
    CUIObject control(99, nullptr);
    // A new control takes the tooltip colour as its first line colour.
    EXPECT_EQ(control.mLineColours[0], 0xff102030u);
}

TEST(UIScreensDeathTest, AnEmptyDefaultsValueIsFatal)
{
    // The statement runs in a child process, so the folder, the files and the manager are all made
    // inside it. The font table is written as well, so that the key without a value is what stops
    // the manager's construction.
    EXPECT_DEATH(
        {
            test::TempFolder folder;
            test::ScopedWorkingFolder working(folder.Path());
            test::MakeFolders(folder / "system");
            test::WriteWholeFile(folder / "system/font.txt", test::TEST_FONT_TABLE);
            test::WriteWholeFile(folder / "system/UIDEFAULTS.TXT", "TOOLTIPCOLOUR\n");
            InitVoxtar();
            CUIManager manager;
        },
        test::LiteralRegex("Empty string trying to find hex value: TOOLTIPCOLOUR"));
}
