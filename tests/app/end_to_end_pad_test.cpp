// The whole program played with a game pad only, as a player with a pad plays it (the driver and
// its steps: end_to_end_driver.h). The pad is SDL's virtual game controller, attached inside the
// program's process before it starts, so the game finds it through its own XInput stand-in like
// any pad plugged in; the steps set its buttons, sticks and triggers from the main loop between
// frames, and each change waits until the game's pad state has read it before the next step
// looks at the screens. No mouse message and no key goes to the window.
#include "end_to_end_driver.h"

#include "common/virtual_pad.h"
#include "ui/gamepad.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>

namespace
{
using namespace end_to_end;

// One change of the virtual pad: the button (a pad button, or a stick direction or trigger the
// game reads as one) goes down or up; done once the game's pad state shows it.
struct TPadChange
{
    eGamepadButton button;
    bool down;
    bool sent;
    std::chrono::steady_clock::time_point at;
};
// How long the game may take to read a change of the pad: a frame, a slow one included.
constexpr auto PAD_CHANGE_TIME = std::chrono::seconds(30);

// Where each of the game's pad buttons is on the virtual pad: a button, or an axis at a travel
// (the stick directions and the triggers, which the game reads as buttons past half travel).
struct TPadPlace
{
    bool isAxis;
    test::EPadButton button;
    test::EPadAxis axis;
    Sint16 travel;
};
constexpr Sint16 AXIS_MIN = SDL_JOYSTICK_AXIS_MIN;
constexpr Sint16 AXIS_MAX = SDL_JOYSTICK_AXIS_MAX;
using B = test::EPadButton;
using A = test::EPadAxis;
constexpr TPadPlace PAD_PLACES[egpMaxButtons] = {
    {false, B::DPadUp, A::LeftX, 0},
    {false, B::DPadDown, A::LeftX, 0},
    {false, B::DPadLeft, A::LeftX, 0},
    {false, B::DPadRight, A::LeftX, 0},
    {false, B::Start, A::LeftX, 0},
    {false, B::Back, A::LeftX, 0},
    {false, B::LeftStick, A::LeftX, 0},
    {false, B::RightStick, A::LeftX, 0},
    {false, B::LeftShoulder, A::LeftX, 0},
    {false, B::RightShoulder, A::LeftX, 0},
    {false, B::A, A::LeftX, 0},
    {false, B::B, A::LeftX, 0},
    {false, B::X, A::LeftX, 0},
    {false, B::Y, A::LeftX, 0},
    {true, B::A, A::LeftTrigger, AXIS_MAX},
    {true, B::A, A::RightTrigger, AXIS_MAX},
    {true, B::A, A::LeftX, AXIS_MIN},
    {true, B::A, A::LeftX, AXIS_MAX},
    {true, B::A, A::LeftY, AXIS_MIN},
    {true, B::A, A::LeftY, AXIS_MAX},
    {true, B::A, A::RightX, AXIS_MIN},
    {true, B::A, A::RightX, AXIS_MAX},
    {true, B::A, A::RightY, AXIS_MIN},
    {true, B::A, A::RightY, AXIS_MAX},
};

// Made in the program's process only, where it lives until the process ends.
test::VirtualPad* gPad = nullptr;

void SetPad(eGamepadButton button, bool down)
{
    const TPadPlace& place = PAD_PLACES[button];
    if (!place.isAxis)
    {
        gPad->Hold(place.button, down);
        return;
    }
    const bool trigger = place.axis == A::LeftTrigger || place.axis == A::RightTrigger;
    gPad->Move(place.axis, down ? place.travel : (trigger ? AXIS_MIN : Sint16(0)));
}

std::deque<TPadChange> gPadChanges;

// A press: down, seen, up, seen.
void Press(eGamepadButton button)
{
    gPadChanges.push_back({button, true, false, {}});
    gPadChanges.push_back({button, false, false, {}});
}

// The pad's next change is made or waited for; true while one is under way.
bool PadBusy()
{
    if (gPadChanges.empty())
    {
        return false;
    }
    TPadChange& change = gPadChanges.front();
    if (!change.sent)
    {
        SetPad(change.button, change.down);
        change.sent = true;
        change.at = std::chrono::steady_clock::now();
    }
    else if (std::chrono::steady_clock::now() - change.at > PAD_CHANGE_TIME)
    {
        fprintf(stderr, "STEP FAILED: the game did not read %s %s (pad %s, %d joysticks)\n",
                gGamepadButtonNames[change.button], change.down ? "down" : "up",
                gGamepad.IsAnyPadActive() ? "active" : "not active", SDL_NumJoysticks());
        DescribeScreens();
        _exit(STEP_FAILED);
    }
    else if ((gGamepad.mButtons[change.button].mDown != 0) == change.down)
    {
        gPadChanges.pop_front();
    }
    return true;
}

// The tutorial's popups are closed with A, once each, as the pad player reads and goes on.
bool ClosingPopupWithThePad()
{
    static bool sClosing = false;
    if (!Shown("TUTORIAL"))
    {
        sClosing = false;
        return false;
    }
    if (!sClosing)
    {
        Press(egpButtonA);
        sClosing = true;
    }
    return true;
}

// The main loop's driver with the pad: its changes first, the popups, then the steps.
void DriveWithThePad()
{
    if (PadBusy() || ClosingPopupWithThePad())
    {
        return;
    }
    DriveOnePass();
}

// In the program's process before it starts: the pad is plugged in and drives the steps.
void PlugInThePad()
{
    // SDL passes pad input on only to a program whose window has the keyboard focus, and the
    // offscreen window never gets it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    gPad = new test::VirtualPad;
    if (!gPad->Attached())
    {
        fprintf(stderr, "STEP FAILED: no virtual pad: %s\n", SDL_GetError());
        _exit(NOT_STARTED);
    }
    gPadChanges.clear();
    gMainLoopDriver = DriveWithThePad;
}

const char* PadSelection()
{
    return gUIManager->mPadSelection != nullptr ? gUIManager->mPadSelection->mName : "";
}

bool Selected(const char* name)
{
    return Settled() && strcmp(PadSelection(), name) == 0;
}

// The first-run notice read and answered with A; the main menu with its default chosen.
void AddPadStart()
{
    gSteps.push_back({"the first-run notice with its OK chosen",
                      [] { return Shown("CONFIRM") && Selected("CONFIRMOK"); },
                      [] { Press(egpButtonA); }});
    gSteps.push_back(
        {"the main menu with New Campaign chosen",
         [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CONFIRM") && Selected("MAINCAMPAIGN"); },
         [] { Press(egpDPadDown); }});
}

// The choice moves down the menu and back up; A opens the campaigns, B backs out of them.
void AddMenuAndBack()
{
    gSteps.push_back({"the choice moved down to Load", [] { return Selected("MAINLOAD"); },
                      [] { Press(egpDPadUp); }});
    gSteps.push_back({"the choice back on New Campaign", [] { return Selected("MAINCAMPAIGN"); },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the campaigns with Play chosen",
                      [] {
                          return Shown("CAMPAIGNS") && gGame->mCampaigns.NumElements() > 0 &&
                                 Selected("CAMPAIGNPLAY");
                      },
                      [] { Press(egpButtonB); }});
    gSteps.push_back(
        {"back on the main menu from the campaigns",
         [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CAMPAIGNS") && Selected("MAINCAMPAIGN"); },
         [] {}});
}

// Down the menu to Exit, and A: the program ends.
void AddExitWithThePad()
{
    gSteps.push_back({"down the menu to Exit",
                      []
                      {
                          if (Selected("MAINEXIT"))
                          {
                              return true;
                          }
                          if (Shown(MAIN_MENU_OVERLAY))
                          {
                              Press(egpDPadDown);
                          }
                          return false;
                      },
                      [] { Press(egpButtonA); }});
}

class EndToEndPadTest : public EndToEndTest
{
};

TEST_F(EndToEndPadTest, TheFirstRunNoticeAndTheMainMenuWithThePadOnly)
{
    std::string report;
    const int code = Play(
        "",
        []
        {
            AddPadStart();
            AddMenuAndBack();
            AddExitWithThePad();
        },
        &report, DEFAULT_USER_SETTINGS, PlugInThePad);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
}
} // namespace
