// The whole program played with a game pad only, as a player with a pad plays it (the driver and
// its steps: end_to_end_driver.h). The pad is SDL's virtual game controller, attached inside the
// program's process before it starts, so the game finds it through its own XInput stand-in like
// any pad plugged in; the steps set its buttons, sticks and triggers from the main loop between
// frames, and each change waits until the game's pad state has read it before the next step
// looks at the screens. No mouse message and no key goes to the window. One run goes through the
// first-run notice and the main menu; the other plays the tutorial's first battle: the campaign
// map's areas and quests, deployment with the camera on the sticks, the squads on the shoulders
// and their attacks on X, the pad's help and the battle speed in the options, the battle won, its
// results and the map again, the campaign left and the program ended from the main menu.
#include "end_to_end_driver.h"

#include "app/options.h"
#include "common/virtual_pad.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "ui/gamepad.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

namespace
{
using namespace end_to_end;

// One change of the virtual pad: the button (a pad button, or a stick direction or trigger the
// game reads as one) goes down, at a share of the axis' full travel, or up; done once the game's
// pad state shows it.
struct TPadChange
{
    eGamepadButton button;
    bool down;
    float travel;
    bool sent;
    std::chrono::steady_clock::time_point at;
};
// How long the game may take to read a change of the pad: a frame, a slow one included.
constexpr auto PAD_CHANGE_TIME = std::chrono::seconds(30);

// Where each of the game's pad buttons is on the virtual pad: a button, or an axis and its end
// (the stick directions and the triggers, which the game reads as buttons past half travel).
struct TPadPlace
{
    bool isAxis;
    test::EPadButton button;
    test::EPadAxis axis;
    Sint16 end;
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

void SetPad(const TPadChange& change)
{
    const TPadPlace& place = PAD_PLACES[change.button];
    if (!place.isAxis)
    {
        gPad->Hold(place.button, change.down);
        return;
    }
    const bool trigger = place.axis == A::LeftTrigger || place.axis == A::RightTrigger;
    const Sint16 rest = trigger ? AXIS_MIN : Sint16(0);
    gPad->Move(place.axis, change.down ? Sint16(float(place.end) * change.travel) : rest);
}

std::deque<TPadChange> gPadChanges;

void Hold(eGamepadButton button, float travel = 1.0f)
{
    gPadChanges.push_back({button, true, travel, false, {}});
}

void Release(eGamepadButton button)
{
    gPadChanges.push_back({button, false, 0.0f, false, {}});
}

// A press: down, seen, up, seen. A stick pushed for one frame moves the camera by that frame's
// step.
void Press(eGamepadButton button, float travel = 1.0f)
{
    Hold(button, travel);
    Release(button);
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
        SetPad(change);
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
    return Settled() && strcasecmp(PadSelection(), name) == 0; // names are kept upper case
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
         [] {}});
}

// The choice moves down the menu and back up; A opens the campaigns, B backs out of them.
void AddMenuAndBack()
{
    gSteps.push_back({"the choice moves down", [] { return true; }, [] { Press(egpDPadDown); }});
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

// A picture of what the window shows, saved for looking at (the test does not read it back).
void SavePicture(const char* name)
{
    if (gRenderDeviceHolder == nullptr || gRenderDeviceHolder->device == nullptr)
    {
        return;
    }
    IDirect3DDevice9* device = gRenderDeviceHolder->device->mD3DDevice;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(UINT(gScreenWidth), UINT(gScreenHeight),
                                                   D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface,
                                                   nullptr)))
    {
        return;
    }
    test::MakeFolders(VANDRE_PICTURE_FOLDER);
    const std::string path = std::string(VANDRE_PICTURE_FOLDER) + "/" + name + ".png";
    if (FAILED(device->GetFrontBufferData(0, surface)) ||
        FAILED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, surface, nullptr, nullptr)))
    {
        fprintf(stderr, "no picture %s\n", path.c_str());
    }
    surface->Release();
}

// The pad's choice moves to the named button: the cross pressed toward it, one press a step,
// until it is chosen.
bool ChoiceMovedTo(const char* name)
{
    if (Selected(name))
    {
        return true;
    }
    CUIObject* target = gUIManager->FindObject(name);
    CUIObject* from = gUIManager->mPadSelection;
    if (!Settled() || target == nullptr || from == nullptr)
    {
        return false;
    }
    const s32 dx =
        (target->mRect.left + target->mRect.right - from->mRect.left - from->mRect.right) / 2;
    const s32 dy =
        (target->mRect.top + target->mRect.bottom - from->mRect.top - from->mRect.bottom) / 2;
    if (std::abs(dx) > std::abs(dy))
    {
        Press(dx > 0 ? egpDPadRight : egpDPadLeft);
    }
    else
    {
        Press(dy > 0 ? egpDPadDown : egpDPadUp);
    }
    return false;
}

// New Campaign and the tutorial on its wheel, each pressed with A.
void AddPadTutorialStart()
{
    gSteps.push_back({"New Campaign chosen", [] { return Selected("MAINCAMPAIGN"); },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the tutorial on the wheel with Play chosen",
                      []
                      {
                          return Shown("CAMPAIGNS") && gGame->mCampaigns.NumElements() > 0 &&
                                 strcmp(gGame->mCampaigns[0].mFolder, "@tutorial") == 0 &&
                                 Selected("CAMPAIGNPLAY");
                      },
                      [] { Press(egpButtonA); }});
}

// A quest on the campaign map with the pad: the shoulders step to its area, A opens the area's
// quests and the text's shoulders step to the quest.
void AddPadOpenQuest(const std::string& what, const char* name)
{
    gSteps.push_back({"the area of " + what + " chosen on the map",
                      [name]
                      {
                          if (!MapAtRest() || Shown("QUESTTEXTDISPLAY") || Quest(name) == nullptr)
                          {
                              return false;
                          }
                          if (FindGameView()->mSelectedArea == s32(Quest(name)->mArea))
                          {
                              return true;
                          }
                          Press(egpRightShoulder);
                          return false;
                      },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the text of " + what,
                      [name]
                      {
                          if (!Shown("QUESTTEXTDISPLAY") || gGame->mSelectedQuest == nullptr)
                          {
                              return false;
                          }
                          if (gGame->mSelectedQuest == Quest(name))
                          {
                              return true;
                          }
                          Press(egpRightShoulder);
                          return false;
                      },
                      [] {}});
    gSteps.push_back(
        {"Go on " + what, [] { return Enabled("QUESTTEXTGO"); }, [] { Press(egpButtonA); }});
}

// Steers the battle camera's look-at point onto a tile with the left stick, as a player does:
// held toward it while it is far, then pushed part way for a frame at a time.
class CStickSteer
{
public:
    // True once the camera looks at the tile; each call moves the stick when that is due.
    bool Onto(const STilePoint& tile)
    {
        CBattleDisplay* battle = Battle();
        if (battle->mGliding)
        {
            return false;
        }
        const D3DXVECTOR3 target = TileCentre(tile);
        const float dx = target.x - battle->mLookAt[0];
        const float dz = target.z - battle->mLookAt[2];
        // The stick to the right moves the look-at point along -s, up along -f.
        D3DXVECTOR3 s;
        D3DXVec3Cross(&s, &battle->mCamera->mDirection, &battle->mCamera->mUp);
        D3DXVec3Normalize(&s, &s);
        const float right = -(dx * s.x + dz * s.z);
        const float up = -(dx * -s.z + dz * s.x);
        if (mHeld != egpMaxButtons)
        {
            const bool across = mHeld == egpLeftThumbLeftButton || mHeld == egpLeftThumbRightButton;
            if (std::fabs(across ? right : up) < NEAR)
            {
                Release(mHeld);
                mHeld = egpMaxButtons;
            }
            return false;
        }
        if (battle->LookAtTile() == tile)
        {
            return true;
        }
        const bool across = std::fabs(right) > std::fabs(up);
        const float distance = across ? right : up;
        const eGamepadButton button =
            across ? (distance > 0.0f ? egpLeftThumbRightButton : egpLeftThumbLeftButton)
                   : (distance > 0.0f ? egpLeftThumbUpButton : egpLeftThumbDownButton);
        if (std::fabs(distance) > FAR)
        {
            Hold(button);
            mHeld = button;
        }
        else
        {
            Press(button, PUSH_TRAVEL);
        }
        return false;
    }

private:
    // World units: an order tile is 256 across.
    static constexpr float FAR = 1024.0f;
    static constexpr float NEAR = 384.0f;
    // Just past the half travel at which the game reads a stick direction as pressed.
    static constexpr float PUSH_TRAVEL = 0.6f;
    eGamepadButton mHeld = egpMaxButtons;
};

CStickSteer gSteer;

// Every own squad sent at an enemy squad with the pad: the right shoulder steps to the squad (the
// camera glides to it), the left stick brings the camera over the enemy and X gives the order,
// an attack since the enemy holds the tile.
class CPadAttackOrders
{
public:
    bool Give()
    {
        CBattleDisplay* battle = Battle();
        const std::vector<SBattleDisplaySlot*> own = StandingSquads(battle->mOwnSide);
        const std::vector<SBattleDisplaySlot*> enemies = StandingSquads(1 - battle->mOwnSide);
        if (mSquad >= own.size() || enemies.empty())
        {
            return true;
        }
        CBattleSquad* squad = own[mSquad]->squad;
        if (!mSelected)
        {
            if (battle->mSelectedSquad == s32(own[mSquad]->mIndex) && !battle->mGliding)
            {
                mSelected = true;
                mOrders = squad->GetOrderCount();
            }
            else if (!battle->mGliding)
            {
                Press(egpRightShoulder);
            }
            return false;
        }
        if (squad->GetOrderCount() > mOrders)
        {
            ++mSquad;
            mSelected = false;
            return false;
        }
        // X acts on the frame the game reads it: no new order after it, the order was refused.
        if (gSteer.Onto(enemies[mSquad % enemies.size()]->squad->mCurrentTile))
        {
            Press(egpButtonX);
        }
        return false;
    }

private:
    u32 mSquad = 0;
    bool mSelected = false;
    u32 mOrders = 0;
};

CPadAttackOrders gPadOrders;

// The camera value a stick changes, read before and after it is held.
float gCameraBefore = 0.0f;

// A stick held until the camera value it drives has changed by the amount, then let go.
void AddStickMoves(const std::string& what, eGamepadButton stick, float (*value)(), float change)
{
    gSteps.push_back({"the camera before " + what, [] { return !Battle()->mGliding; },
                      [stick, value]
                      {
                          gCameraBefore = value();
                          Hold(stick);
                      }});
    gSteps.push_back({what,
                      [value, change] { return std::fabs(value() - gCameraBefore) >= change; },
                      [stick] { Release(stick); }});
}

float LookAtZ()
{
    return Battle()->mLookAt[2];
}
float Yaw()
{
    return Battle()->mCameraYaw;
}
float Zoom()
{
    return Battle()->mZoom;
}

// Deployment with the pad: the sticks scroll, turn and zoom the camera (zoomed in fully, where
// it steps finest), the shoulders step through the own squads and X orders each at an enemy.
void AddPadDeployment(const std::string& what)
{
    gSteps.push_back({"the deployment of " + what, [] { return InDeployment(); },
                      [] { SavePicture("1_deployment"); }});
    AddStickMoves("the left stick scrolls", egpLeftThumbUpButton, LookAtZ, 200.0f);
    AddStickMoves("the right stick turns", egpRightThumbRightButton, Yaw, 20.0f);
    AddStickMoves("the right stick zooms", egpRightThumbDownButton, Zoom, 0.05f);
    gSteps.push_back({"zoomed in fully",
                      []
                      {
                          if (Zoom() <= 0.0f)
                          {
                              return true;
                          }
                          Press(egpRightThumbUpButton);
                          return false;
                      },
                      [] {}});
    gSteps.push_back({"the right shoulder selects a squad",
                      []
                      {
                          if (Battle()->mSelectedSquad >= 0)
                          {
                              return true;
                          }
                          Press(egpRightShoulder);
                          return false;
                      },
                      [] { gPadOrders = CPadAttackOrders(); }});
    gSteps.push_back({"the orders of " + what, [] { return gPadOrders.Give(); },
                      [] { SavePicture("2_orders"); }});
}

// The pad's help and the fastest battle speed from the options: Start opens them, Help the pad's
// buttons, which B closes, Sound the speed, whose Up is pressed until it is at its fastest; B
// closes the sound options and then the options.
void AddPadFastestSpeed()
{
    gSteps.push_back({"the options' Help chosen",
                      [] { return Shown("OptionsBattle") && ChoiceMovedTo("OptionsBattleHelp"); },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the pad's buttons", [] { return Shown("OptionsPadHelp"); },
                      []
                      {
                          SavePicture("3_pad_help");
                          Press(egpButtonB);
                      }});
    gSteps.push_back({"the options' Sound chosen",
                      []
                      {
                          return Shown("OptionsBattle") && !Shown("OptionsPadHelp") &&
                                 ChoiceMovedTo("OptionsBattleSound");
                      },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the battle speed at its fastest",
                      []
                      {
                          if (!Shown("OptionsSound") || !ChoiceMovedTo("OptionsBSUp"))
                          {
                              return false;
                          }
                          if (gOptions->Get(eOptionBattleSpeed) == BATTLE_SPEED_COUNT - 1)
                          {
                              return true;
                          }
                          Press(egpButtonA);
                          return false;
                      },
                      [] { Press(egpButtonB); }});
    gSteps.push_back({"the options again",
                      [] { return Shown("OptionsBattle") && !Shown("OptionsSound"); },
                      [] { Press(egpButtonB); }});
}

// From deployment to the results and their exit with the pad: the battle speed, the right
// trigger begins the battle, A closes the end-of-battle dialog, the post-battle text and the
// results' count-up, and A again leaves for the campaign map.
// A pad player takes a screen's focused button with A, whichever button it is.
void PressA(const char*)
{
    Press(egpButtonA);
}

void AddPadBattleToItsResults(const std::string& what)
{
    AddPadDeployment(what);
    gSteps.push_back({"Start opens the options in " + what, [] { return InDeployment(); },
                      [] { Press(egpStart); }});
    AddPadFastestSpeed();
    gSteps.push_back({"the right trigger begins " + what,
                      [] { return InDeployment() && !Shown("OptionsBattle"); },
                      [] { Press(egpRightTriggerButton); }});
    gSteps.push_back({what + " running", [] { return Battle()->mPhase == eBattlePhaseRunning; },
                      [] { SavePicture("4_battle"); }});
    AddEndToResults(what, PressA, SavePicture);
}

// The campaign map's Back, confirmed with A: the campaign is saved, the main menu comes back.
void AddPadLeaveCampaign(const std::string& what)
{
    gSteps.push_back({"the map before leaving " + what,
                      [] { return MapAtRest() && !Shown("QUESTTEXTDISPLAY"); },
                      [] { Press(egpBack); }});
    gSteps.push_back({"asked about leaving " + what, [] { return Shown("CONFIRM"); },
                      [] { Press(egpButtonA); }});
    gSteps.push_back({"the main menu after " + what,
                      [] { return Shown(MAIN_MENU_OVERLAY) && Enabled("MAINPLAY"); }, [] {}});
}

// The tutorial's first battle with the pad: its drill, its battle quest, deployment, the battle
// won, its results and the map again with the quest done.
void AddPadTutorialBattle()
{
    AddPadTutorialStart();
    AddPadOpenQuest("the drill", "DRILL");
    gSteps.push_back(
        {"the drill done", [] { return QuestDone("DRILL") && !Shown("QUESTTEXTDISPLAY"); }, [] {}});
    AddPadOpenQuest("the first battle", "FIRST_BLOOD");
    AddPadBattleToItsResults("the first battle");
    gSteps.push_back({"the first battle won, back on the map",
                      []
                      {
                          return MapAtRest() && Shown("QUESTCONTROLS") && !Shown("RESULTS") &&
                                 gBattleWon && QuestDone("FIRST_BLOOD");
                      },
                      [] { SavePicture("7_map"); }});
    AddPadLeaveCampaign("the tutorial after its battle");
}

class EndToEndPadTest : public EndToEndTest
{
};

// A slow machine's settings, as the mouse's run of the tutorial's battle has them; the battle
// speed is the default one, which the pad raises.
const char PAD_BATTLE_OPTIONS[] = "QuickStart 1\nShadows 0\nBloom 0\nDynEnv 0\nTextureQuality 0\n";
const char SLOW_MACHINE_SETTINGS[] =
    "Launcher 0\nWindowed 1\nRezX 640\nRezY 480\nTreeLODNear 1\nTreeLODFar 2\n";

TEST_F(EndToEndPadTest, TheTutorialsFirstBattleFromTheMainMenuToItsResultsWithThePadOnly)
{
    std::string report;
    const int code = Play(
        PAD_BATTLE_OPTIONS,
        []
        {
            AddPadStart();
            AddPadTutorialBattle();
            AddExitWithThePad();
        },
        &report, SLOW_MACHINE_SETTINGS, PlugInThePad);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
    EXPECT_NE(report.find("the battle is won"), std::string::npos) << report;
    EXPECT_TRUE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << report;
}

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
