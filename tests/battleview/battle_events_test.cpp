// The battle screen's button presses on the bundled ford crossing: the battle button through the
// phases, the options over each phase, the campaign button, the stance icons and toggle, the pace
// toggles, the squad panel's buttons, the retreat with its confirmation, and sources the handler
// does not know.
#include "battle_display_fixture.h"

#include "ui/gamepad.h"
#include "ui/ui_button.h"

#include <cstring>

namespace
{
// Most tests hand a button event straight to the display's handler, naming the source object, and
// then check the phase, the selected squad or the screens shown. Where a key, the pad or a
// button's own press is under test, a relay handler on the real button passes its event on to the
// display. Calls that would leave the battle screen end in hooks that record their arguments in
// the globals here, which are reset for each test. Teardown takes the relays off and clears the
// shared UI and pad state before the base class removes the battle.
s32 gTransition = 0;
// Starts at -1 because the campaign button is expected to pass 0, which a zero start could not
// tell from no call at all.
s32 gEntryMode = -1;
s32 gCardScreens = 0;

class EventsTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mDisplay->RefreshSquadButtons(true);
        mOwn = Deployed(0);
        // Tests index mOwn[0] and mOwn[1] without a check of their own, so the setup stops here if
        // fewer than two squads are deployed.
        ASSERT_GE(mOwn.size(), 2u);
        gTransition = 0;
        gEntryMode = -1;
        // The hooks capture nothing and write to the file's globals, so they stay valid after the
        // fixture object of one test is gone.
        gBattleGameHooks.setTransition = [](s32 transition) { gTransition = transition; };
        gBattleGameHooks.setArmyListEntryMode = [](s32 mode) { gEntryMode = mode; };
        gCardScreens = 0;
        gBattleGameHooks.openCardScreen = [] { ++gCardScreens; };
    }
    void TearDown() override
    {
        // A relay left on a button would later call HandleUIEvent through sDisplay, on the display
        // of a test that has ended. This has to come before the base teardown.
        for (CUIObject* button : mRelayed)
        {
            button->RemoveHandler(RelayToDisplay);
        }
        gUIManager->HideAllScreens();
        gGamepad.ClearPresses();
        gKeepBattleLoaded = 0;
        gUIManager->mConfirmCallback = nullptr;
        test::BattleDisplayTest::TearDown();
    }

    // Looks a bundled object up by name. A missing one fails the test and returns false without
    // touching the null pointer.
    bool Press(const char* name, s32 button = 0)
    {
        CUIObject* source = gUIManager->FindObject(name);
        EXPECT_NE(source, nullptr) << name;
        return source != nullptr && Press(source, button);
    }
    // Builds the event with the object's id and the mouse button, 0 for left and 1 for right, and
    // calls the display directly. The result tells whether the handler reports the event as taken,
    // which is not the same as whether it did something.
    bool Press(CUIObject* source, s32 button = 0)
    {
        TUIEvent event{source->mId, button, 0};
        return mDisplay->HandleUIEvent(&event, source);
    }
    // Selects by the slot's own index, which need not be its position in mOwn.
    void Select(const SBattleDisplaySlot* slot) { mDisplay->mSelectedSquad = s32(slot->mIndex); }

    // The screen handler finds no battle display among the screens here, so a button of the
    // bundled screens whose own press a test makes hands its events to the display directly.
    CUIButton* Relay(const char* name)
    {
        auto* button = static_cast<CUIButton*>(gUIManager->FindObject(name));
        EXPECT_NE(button, nullptr) << name;
        if (button != nullptr)
        {
            // The handler is a static function that receives just the event, so the display has to
            // be reached through a static pointer. It is set before the handler is added.
            sDisplay = mDisplay;
            button->AddHandler(RelayToDisplay);
            mRelayed.push_back(button);
        }
        return button;
    }
    static bool RelayToDisplay(TUIEvent* event)
    {
        // The event carries an id and no object, so the source is looked up again for
        // HandleUIEvent.
        return sDisplay->HandleUIEvent(event, gUIManager->FindObjectById(event->mSource));
    }

    inline static CBattleDisplay* sDisplay = nullptr;
    std::vector<SBattleDisplaySlot*> mOwn;
    std::vector<CUIObject*> mRelayed;
};

TEST_F(EventsTest, TheBattleButtonStartsPausesAndResumes)
{
    struct TStep
    {
        u32 phase;
        const char* shown;
    };
    // The same button is pressed three times and its effect depends on the phase: deployment
    // starts, running pauses, paused resumes.
    const TStep steps[] = {{eBattlePhaseRunning, "BATTLECONTROLS"},
                           {eBattlePhasePaused, "battlesquadcontrols"},
                           {eBattlePhaseRunning, "BATTLECONTROLS"}};
    ASSERT_EQ(mDisplay->mPhase, eBattlePhaseDeploy);
    for (const TStep& step : steps)
    {
        EXPECT_TRUE(Press("DEPLOYFIGHTBUTTON"));
        EXPECT_EQ(mDisplay->mPhase, step.phase);
        EXPECT_TRUE(gUIManager->IsScreenShown(step.shown)) << step.shown;
    }
    // The start from deployment counts as a resume as well, so three presses give two.
    EXPECT_EQ(mDisplay->mResumeCount, 2u);
}

// Enter is the deploy screen's default: it presses the battle button, through the same key
// routing as every other press of a key.
TEST_F(EventsTest, EnterPressesTheBattleButton)
{
    // The real button needs the relay here, because the key goes through the UI manager and does
    // not call the display itself.
    Relay("DEPLOYFIGHTBUTTON");
    gUIManager->ShowScreen("deploycontrols");
    ASSERT_EQ(mDisplay->mPhase, eBattlePhaseDeploy);
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, true));
    EXPECT_EQ(mDisplay->mPhase, eBattlePhaseRunning);
    EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, true));
    EXPECT_EQ(mDisplay->mPhase, eBattlePhasePaused);
}

// The options button opens the battle's options over every phase, by a click, Escape or the
// pad's Start button; a running battle halts first. The pad's right trigger is the battle
// button, so Start does not also start or halt the battle.
TEST_F(EventsTest, TheOptionsOpenOverTheBattleAndHaltARunningOne)
{
    CUIButton* options = Relay("DEPLOYOPTIONS");
    Relay("DEPLOYFIGHTBUTTON");
    gUIManager->ShowScreen("deploycontrols");
    // The cases run in order on one battle, and each starts in the phase the one before ended in.
    // The second and fourth need a running battle, so the trigger first starts it from deployment
    // and then resumes it from the pause.
    const struct
    {
        const char* by;
        u32 before;
        u32 after;
    } cases[] = {{"click", eBattlePhaseDeploy, eBattlePhaseDeploy},
                 {"Escape", eBattlePhaseRunning, eBattlePhasePaused},
                 {"pad Start", eBattlePhasePaused, eBattlePhasePaused},
                 {"pad Start", eBattlePhaseRunning, eBattlePhasePaused}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.by << " in phase " << c.before);
        if (mDisplay->mPhase != c.before)
        {
            // Brings the battle to the wanted phase by one press of the battle button through the
            // pad. The press is cleared at once so that the options button does not see it later.
            gGamepad.mButtons[egpRightTriggerButton].mPressed = 1;
            gUIManager->FindObject("DEPLOYFIGHTBUTTON")->Update(true, false);
            gGamepad.ClearPresses();
        }
        ASSERT_EQ(mDisplay->mPhase, c.before);
        if (strcmp(c.by, "click") == 0)
        {
            options->Press(0);
        }
        else
        {
            (strcmp(c.by, "Escape") == 0 ? gKeys[VK_ESCAPE].pressed
                                         : gGamepad.mButtons[egpStart].mPressed) = 1;
            // Both buttons are updated while the same press is set, the battle button first, so
            // whatever it makes of that press is part of the phase checked below.
            gUIManager->FindObject("DEPLOYFIGHTBUTTON")->Update(true, false);
            options->Update(true, false);
            gGamepad.ClearPresses();
        }
        EXPECT_TRUE(gUIManager->IsScreenShown("OptionsBattle"));
        EXPECT_EQ(mDisplay->mPhase, c.after);
        // This Escape travels as a window message to the shown options screen and closes it,
        // leaving the deploy controls on show.
        EXPECT_TRUE(gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, true));
        EXPECT_FALSE(gUIManager->IsScreenShown("OptionsBattle")) << "Escape resumes";
        EXPECT_TRUE(gUIManager->IsScreenShown("deploycontrols"));
        EXPECT_EQ(mDisplay->mPhase, c.after) << "the battle stays halted under the options";
    }
}

TEST_F(EventsTest, TheCampaignButtonKeepsTheBattleForTheArmyList)
{
    // An object made by the test stands for the button. It is passed directly as the source, so
    // its name is what the display can recognise it by.
    CUIObject button(0x7e570100, nullptr);
    button.SetName("DEPLOYCAMPAIGNBUTTON");
    EXPECT_TRUE(Press(&button));
    EXPECT_TRUE(gKeepBattleLoaded);
    EXPECT_EQ(gEntryMode, 0);
}

TEST_F(EventsTest, TheCardsButtonAndARightClickOnACardSlotOpenTheDeckWhileDeploying)
{
    Press("DEPLOYCARDBUTTON");
    EXPECT_EQ(gCardScreens, 1);
    // The slots are created here because the test needs a slot button to exist before it presses
    // one.
    mDisplay->CreateCardSlots(false, false);
    CUIButton* slot = mDisplay->mCardSlots[0][0].button;
    ASSERT_NE(slot, nullptr);
    // The arguments are the slot and the mouse button, so this is a right click on slot 0.
    mDisplay->PressCardSlot(0, 1);
    EXPECT_EQ(gCardScreens, 2);
    mDisplay->PressCardSlot(0, 0);
    EXPECT_EQ(gCardScreens, 2) << "a left click plays or arms the card";
    // The phase is set directly, without the battle button, so that nothing but the phase differs
    // from the right click that opened the deck.
    mDisplay->mPhase = eBattlePhasePaused;
    mDisplay->PressCardSlot(0, 1);
    EXPECT_EQ(gCardScreens, 2) << "only while deploying";
}

TEST_F(EventsTest, TheStanceIconsSetTheSelectedSquadsAggression)
{
    Select(mOwn[0]);
    // The order makes each press change the value and ends at 1. The press of icon 2 without a
    // selection below would therefore show if it still reached the squad.
    for (u32 k : {2u, 0u, 1u})
    {
        const std::string name = "DEPLOYAGGRESSIONICON" + std::to_string(k);
        EXPECT_TRUE(Press(name.c_str()));
        EXPECT_EQ(mOwn[0]->squad->mAggression, k);
    }
    // Taken, changing nothing, without a selection.
    mDisplay->mSelectedSquad = NO_SELECTION;
    EXPECT_TRUE(Press("DEPLOYAGGRESSIONICON2"));
    EXPECT_EQ(mOwn[0]->squad->mAggression, 1u);
}

TEST_F(EventsTest, TheStanceToggleCycles)
{
    struct TCase
    {
        bool wavered;
        s32 button;
        std::vector<u32> cycle;
    };
    // Each cycle starts from stance 0. The left button steps up, 0 to 1, 2 and round to 0, and the
    // right button steps down, 0 to 2, 1, 0. A squad that has wavered cannot reach stance 2, so
    // both buttons swap between 0 and 1.
    const TCase cases[] = {{false, 0, {1, 2, 0, 1}},
                           {false, 1, {2, 1, 0, 2}},
                           {true, 0, {1, 0, 1, 0}},
                           {true, 1, {1, 0, 1, 0}}};
    Select(mOwn[0]);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wavered << " " << c.button);
        // Set back for each case, since the case before leaves the squad in the last stance of its
        // cycle.
        mOwn[0]->squad->mAggression = 0;
        mOwn[0]->squad->mHasWavered = c.wavered;
        std::vector<u32> seen;
        for (size_t i = 0; i < c.cycle.size(); ++i)
        {
            EXPECT_TRUE(Press("POPAGGRESSIONTOGGLE", c.button));
            seen.push_back(mOwn[0]->squad->mAggression);
        }
        EXPECT_EQ(seen, c.cycle);
    }
}

TEST_F(EventsTest, ThePaceTogglesSwitchRunning)
{
    Select(mOwn[0]);
    // Read first, so the test does not depend on the pace the squad starts with. Both toggles flip
    // the same flag, and the second press restores it.
    const bool running = mOwn[0]->squad->mRunning;
    EXPECT_TRUE(Press("DEPLOYSPEEDTOGGLE"));
    EXPECT_EQ(mOwn[0]->squad->mRunning, !running);
    EXPECT_TRUE(Press("POPSPEEDTOGGLE"));
    EXPECT_EQ(mOwn[0]->squad->mRunning, running);
}

TEST_F(EventsTest, SquadButtonsToggleDeploymentSelectAndGlide)
{
    // The squad buttons are indexed by slot index, as mSelectedSquad is, and not by position in
    // mOwn.
    CUIObject* button = mDisplay->mSquadButtons[mOwn[1]->mIndex];
    ASSERT_NE(button, nullptr);
    // Right button in deployment: off the field and back.
    EXPECT_FALSE(Press(button, 1));
    EXPECT_FALSE(mOwn[1]->mInUse);
    // The handler returns false for both right clicks although each one changes the slot, so the
    // result says nothing about the effect.
    EXPECT_FALSE(Press(button, 1));
    EXPECT_TRUE(mOwn[1]->mInUse);
    // Left: selects; again: glides to it.
    mDisplay->mSelectedSquad = NO_SELECTION;
    Press(button);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[1]->mIndex));
    EXPECT_FALSE(mDisplay->mGliding);
    // The squad is already selected now, so the same left click moves the camera and keeps the
    // selection.
    Press(button);
    EXPECT_TRUE(mDisplay->mGliding);
    EXPECT_EQ(mDisplay->mSelectedSquad, s32(mOwn[1]->mIndex));
}

TEST_F(EventsTest, AShiftPressOnASquadButtonOutsideDeploymentChangesNothing)
{
    // Two presses lead from deployment through running to paused, the phase the test needs.
    Press("DEPLOYFIGHTBUTTON");
    Press("DEPLOYFIGHTBUTTON");
    ASSERT_EQ(mDisplay->mPhase, eBattlePhasePaused);
    mDisplay->mSelectedSquad = NO_SELECTION;
    gKeys[VK_SHIFT].down = 1;
    Press(mDisplay->mSquadButtons[0]);
    // Released before the checks, as the key table is shared with the tests that follow.
    gKeys[VK_SHIFT].down = 0;
    EXPECT_EQ(mDisplay->mSelectedSquad, NO_SELECTION);
    EXPECT_FALSE(mDisplay->mGliding);
}

TEST_F(EventsTest, TheRetreatAsksAndThenLeavesTheBattleLost)
{
    // The press only asks: it returns false and stores the callback, and no transition is
    // requested yet. Calling the callback with false, as for a declined question, changes nothing,
    // while true requests transition 2.
    EXPECT_FALSE(Press("DEPLOYRETREAT"));
    EXPECT_EQ(gUIManager->mConfirmCallback, &RetreatConfirmCallback);
    EXPECT_EQ(gTransition, 0);
    RetreatConfirmCallback(false);
    EXPECT_EQ(gTransition, 0);
    RetreatConfirmCallback(true);
    EXPECT_EQ(gTransition, 2);
}

TEST_F(EventsTest, UnknownSourcesAreNotTaken)
{
    CUIObject other(0x7e570101, nullptr);
    other.SetName("SOMETHINGELSE");
    EXPECT_FALSE(Press(&other));
    // The handler finds no battle display among the screens here.
    TUIEvent event{gUIManager->FindObject("DEPLOYFIGHTBUTTON")->mId, 0, 0};
    // The id belongs to a real button, so what makes the handler return false is the lack of a
    // display to pass the event to. The phase must stay at deployment.
    EXPECT_FALSE(DeployHandler(&event));
    EXPECT_EQ(mDisplay->mPhase, eBattlePhaseDeploy);
}
} // namespace
