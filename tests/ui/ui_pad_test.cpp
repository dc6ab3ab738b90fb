// Gamepad navigation: SelectButton's choice on a table of layouts (nearest and straightest
// ahead, the first found on a tie, the first pad control, the corner nearest the top left),
// the candidates it never takes, screens without pad navigation, the default button selected
// when a pad comes into use, the pad's presses in the frame update (never of a disabled
// selection), and the pad state's repeat rule.
#include "ui/ui_button.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Half the side of a button. Build turns a centre into the top left corner with it: (500, 400)
// gives a 20 by 20 button at (490, 390).
constexpr s32 HALF = 10;

// The table's brace lists fill these fields in order, so {610, 400, true, true, false} is a hidden
// button. A new field belongs at the end, or the existing rows change meaning.
struct TPadButton
{
    s32 x, y; // centre in pixels
    bool selectable = true;
    bool enabled = true;
    bool visible = true;
    eUIType type = eUITypeButton;
};

struct TLayout
{
    const char* name;
    std::vector<TPadButton> buttons; // created in this order, so the last comes first in a walk
    s32 selected;                    // index of the current selection, -1 for none
    s32 dx, dy;
    s32 expected; // index chosen, -1 when the selection stays as it was
    s32 firstPad = -1;
};

class UIPad : public ::testing::Test
{
protected:
    // Makes a screen with id 1 and the layout's buttons with ids 2, 3 and so on, sets their flags
    // directly, then shows it. The first pad control is written to the head of mScreens, so this
    // relies on AddScreen putting the new screen there. The returned list keeps the table's order,
    // which is what the indexes in a layout refer to.
    std::vector<CUIObject*> Build(const TLayout& layout, u32 flags)
    {
        CUIObject* root = new CUIObject(1, nullptr);
        gUIManager->AddScreen(root, 0, flags);
        std::vector<CUIObject*> made;
        u32 id = 2;
        for (const TPadButton& b : layout.buttons)
        {
            CUIButton* button =
                new CUIButton(root, id++, b.x - HALF, b.y - HALF, 2 * HALF, 2 * HALF, nullptr);
            button->mGamepadSelectable = b.selectable ? 1 : 0;
            button->mEnabled = b.enabled ? 1 : 0;
            button->mVisible = b.visible ? 1 : 0;
            button->mType = b.type;
            made.push_back(button);
        }
        if (layout.firstPad >= 0)
        {
            gUIManager->mScreens->firstPadControl = made[size_t(layout.firstPad)];
        }
        gUIManager->ShowScreenById(1, true);
        return made;
    }

    test::UIWorld mWorld;
};

// A candidate's score is its squared distance over the cubed cosine of its angle to the direction,
// and the lowest wins. The button at (600, 440) scores 11600 / 0.928^3, about 14500, and beats the
// one at (800, 400) with 90000. With equal scores the first in the walk stays, and the walk starts
// with the button made last: of (600, 350) and (600, 450) index 2 is chosen.
TEST_F(UIPad, SelectButtonChoosesOnATableOfLayouts)
{
    // The selection sits at (500, 400) in the cases that have one.
    const TLayout layouts[] = {
        {"nearest straight ahead wins",
         {{500, 400}, {600, 400}, {600, 450}, {700, 400}},
         0,
         1,
         0,
         1},
        {"a little aside beats far ahead", {{500, 400}, {600, 440}, {800, 400}}, 0, 1, 0, 1},
        {"straight above is never to the right", {{500, 400}, {500, 300}}, 0, 1, 0, -1},
        {"beyond 45 degrees does not count", {{500, 400}, {600, 510}}, 0, 1, 0, -1},
        {"up is toward the top of the screen", {{500, 400}, {500, 300}, {500, 500}}, 0, 0, -1, 1},
        {"down", {{500, 400}, {500, 300}, {500, 500}}, 0, 0, 1, 2},
        {"left", {{500, 400}, {300, 400}, {700, 400}}, 0, -1, 0, 1},
        {"a diagonal", {{500, 400}, {600, 300}, {600, 400}}, 0, 1, -1, 1},
        {"equal scores: the first in the walk", {{500, 400}, {600, 350}, {600, 450}}, 0, 1, 0, 2},
        {"no selection: nearest the top-left corner",
         {{500, 400}, {40, 30}, {30, 40}, {600, 10}},
         -1,
         0,
         0,
         2},
        {"no selection: the first pad control", {{500, 400}, {40, 30}}, -1, 0, 0, 0, 0},
        {"disabled, hidden, unselectable or no button",
         {{500, 400},
          {600, 400, true, false},
          {610, 400, true, true, false},
          {620, 400, false},
          {630, 400, true, true, true, eUITypeImage},
          {900, 400}},
         0,
         1,
         0,
         5},
    };
    for (const TLayout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        std::vector<CUIObject*> made = Build(layout, UI_SCREEN_DPAD);
        gUIManager->mPadSelection = layout.selected >= 0 ? made[size_t(layout.selected)] : nullptr;
        CUIObject* before = gUIManager->mPadSelection;
        gUIManager->SelectButton(layout.dx, layout.dy);
        // Navigation counts as on even when no button lies in the direction and the selection
        // stays.
        EXPECT_EQ(gUIManager->mNavigationOn, 1);
        CUIObject* expected = layout.expected >= 0 ? made[size_t(layout.expected)] : before;
        EXPECT_EQ(gUIManager->mPadSelection, expected);
        gUIManager->HideAllScreens();
        CUIObject* root = gUIManager->mScreens->root;
        // The entry lets go of the root before the root is deleted, and the next entry is read
        // before this one goes. Each layout thus starts without the screen of the last one.
        gUIManager->mScreens->root = nullptr;
        delete root;
        TUIScreen* next = gUIManager->mScreens->next;
        delete gUIManager->mScreens;
        gUIManager->mScreens = next;
    }
}

TEST_F(UIPad, TheScoreIsTheSquaredDistanceOverTheCubedCosine)
{
    const TLayout layout{"", {{500, 400}, {600, 400}, {600, 450}, {700, 400}}, 0, 1, 0, 1};
    std::vector<CUIObject*> made = Build(layout, UI_SCREEN_DPAD);
    gUIManager->mPadSelection = made[0];
    gUIManager->SelectButton(1, 0);
    // Index 1 lies straight ahead at 100 pixels: the cosine is 1 and the score 100 * 100.
    EXPECT_FLOAT_EQ(gUIManager->mBestScore, 10000.0f);
    // Without the nearest one, the one aside: 12500 / 0.894^3, about 17500.
    made[1]->mEnabled = 0;
    // The first call moved the selection, so it goes back to the start. The button straight ahead
    // at 200 pixels scores 40000 and loses to the one aside.
    gUIManager->mPadSelection = made[0];
    gUIManager->SelectButton(1, 0);
    EXPECT_EQ(gUIManager->mPadSelection, made[2]);
    EXPECT_NEAR(gUIManager->mBestScore, 17470.0f, 10.0f);
}

TEST_F(UIPad, AScreenWithoutPadNavigationLeavesTheSelection)
{
    const TLayout layout{"", {{500, 400}, {600, 400}}, 0, 1, 0, -1};
    // Flags of 0 leave out UI_SCREEN_DPAD, so the button straight to the right is not taken.
    std::vector<CUIObject*> made = Build(layout, 0);
    gUIManager->mPadSelection = made[0];
    gUIManager->SelectButton(1, 0);
    EXPECT_EQ(gUIManager->mNavigationOn, 0);
    EXPECT_EQ(gUIManager->mPadSelection, made[0]);
}

TEST_F(UIPad, TheUpdateMovesThePadSelectionAndButtonAPressesIt)
{
    const TLayout layout{"", {{500, 400}, {600, 400}}, -1, 0, 0, 0, 0};
    std::vector<CUIObject*> made = Build(layout, UI_SCREEN_DPAD);
    gGamepad.mPads[0].mActive = 1;
    gUIManager->SelectButton(0, 0);
    ASSERT_EQ(gUIManager->mPadSelection, made[0]);
    // Left and right at once: right wins.
    gGamepad.mButtons[egpDPadLeft].mPressed = 1;
    gGamepad.mButtons[egpDPadRight].mPressed = 1;
    gUIManager->Update();
    EXPECT_EQ(gUIManager->mPadSelection, made[1]);
    // Static, because a lambda without captures can still name it; it outlives the test, hence the
    // clear.
    static std::vector<u32> presses;
    presses.clear();
    gUIManager->mScreens->root->AddHandler(
        [](TUIEvent* event)
        {
            presses.push_back(event->mSource);
            return true;
        });
    gGamepad.mButtons[egpButtonA].mPressed = 1;
    gGamepad.mButtons[egpButtonB].mReleased = 1;
    gUIManager->Update();
    // The press rises from the selected button to the root, with that button as its source: id 3
    // for index 1. The release of B adds no entry.
    EXPECT_EQ(presses, std::vector<u32>{made[1]->mId});
    // Every press and release flag is cleared at the end of the update.
    for (const TGamepadButton& button : gGamepad.mButtons)
    {
        EXPECT_EQ(button.mPressed, 0);
        EXPECT_EQ(button.mReleased, 0);
    }
}

TEST_F(UIPad, APadComingIntoUseSelectsTheDefaultButtonSoTheDirectionsWorkAtOnce)
{
    const struct
    {
        const char* name;
        TLayout layout;
    } cases[] = {
        {"the first pad control", {"", {{500, 300}, {500, 400}, {500, 500}}, -1, 0, 0, 0, 1}},
        {"the first pad control is disabled: the usable one nearest the top left",
         {"", {{500, 300}, {500, 400, true, false}, {500, 500}}, -1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        std::vector<CUIObject*> made = Build(c.layout, UI_SCREEN_DPAD);
        gUIManager->mPadSelection = nullptr;
        gUIManager->mNavigationOn = 0;
        // The pad must be seen idle by one update and in use by the next. It is that change which
        // selects the default button, so the pad is set back to idle for each case.
        gGamepad.mPads[0].mActive = 0;
        gUIManager->Update();
        EXPECT_EQ(gUIManager->mPadSelection, nullptr) << c.name;
        gGamepad.mPads[0].mActive = 1;
        gUIManager->Update();
        const size_t first = c.layout.buttons[1].enabled ? 1 : 0;
        EXPECT_EQ(gUIManager->mPadSelection, made[first]) << c.name;
        EXPECT_EQ(gUIManager->mNavigationOn, 1) << c.name;
        // Down leads to index 2 in both cases: from index 1 it is the next button, and from index
        // 0 the one between is disabled.
        gGamepad.mButtons[egpDPadDown].mPressed = 1;
        gUIManager->Update();
        EXPECT_EQ(gUIManager->mPadSelection, made[2]) << c.name;
        gUIManager->HideAllScreens();
    }
}

TEST_F(UIPad, ButtonADoesNotPressADisabledSelection)
{
    const TLayout layout{"", {{500, 400}}, -1, 0, 0, 0, 0};
    std::vector<CUIObject*> made = Build(layout, UI_SCREEN_DPAD);
    gGamepad.mPads[0].mActive = 1;
    gUIManager->Update();
    ASSERT_EQ(gUIManager->mPadSelection, made[0]);
    static u32 presses = 0;
    presses = 0;
    gUIManager->mScreens->root->AddHandler([](TUIEvent*) { return ++presses > 0; });
    made[0]->mEnabled = 0;
    gGamepad.mButtons[egpButtonA].mPressed = 1;
    gUIManager->Update();
    EXPECT_EQ(presses, 0u);
    made[0]->mEnabled = 1;
    // Set again, since the update cleared it. The final count is 1 and not 2: the press refused
    // earlier is dropped, not kept for later.
    gGamepad.mButtons[egpButtonA].mPressed = 1;
    gUIManager->Update();
    EXPECT_EQ(presses, 1u);
}

TEST(Gamepad, ARepeatCountsOnlyWhileRepeatsAreAllowedAndIsConsumedEitherWay)
{
    CGamepad pad{};
    struct TCase
    {
        u8 repeat;
        u8 allow;
        bool counts;
    };
    const TCase cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, true}};
    for (const TCase& c : cases)
    {
        pad.mAllowRepeats = c.allow;
        // Set anew in each pass, because ButtonPressed uses the press up; that is why the second
        // call below finds none. A press is turned down in one case alone, a repeat while repeats
        // are not allowed.
        pad.mButtons[egpButtonX].mPressed = 1;
        pad.mButtons[egpButtonX].mRepeat = c.repeat;
        EXPECT_EQ(pad.ButtonPressed(egpButtonX), c.counts) << int(c.repeat) << int(c.allow);
        EXPECT_FALSE(pad.ButtonPressed(egpButtonX));
    }
    EXPECT_EQ(FindGamepadButton("buttona"), egpButtonA);
    EXPECT_EQ(FindGamepadButton("RightThumbDownButton"), egpRightThumbDownButton);
    EXPECT_EQ(FindGamepadButton("Select"), -1);
}
} // namespace
