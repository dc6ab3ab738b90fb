// What the end-to-end tests share: the program started in a child process of its own (offscreen
// video, no sound device, the per-user folder in a temporary folder, the assembled data folder as
// the working folder) with a driver called at every pass of the main loop; the driver's steps,
// each waiting for what the screens should show (read from the UI's own state) before it clicks a
// control or presses a key through the window's message queue; and the steps a player takes on
// the campaign map and in a battle. A step that does not come within its time fails the run with
// its name; the program must end by its window's close with exit code 0.
#pragma once

#include "app/game.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_display.h"
#include "campaign/campaign.h"
#include "campaign/quest.h"
#include "campaign/quest_manager.h"
#include "common/test_support.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/shell_state.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/ui_manager.h"
#include "window_driver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace end_to_end
{
using namespace window_driver;

// The whole of one test, every program it starts included.
constexpr auto RUN_TIMEOUT = std::chrono::minutes(8);
constexpr auto POLL_STEP = std::chrono::milliseconds(50);
// How long a step may wait for its screen; loads under the sanitizers on a busy machine are slow.
constexpr auto STEP_TIME = std::chrono::seconds(150);
constexpr int STEP_FAILED = 3;
constexpr int NOT_STARTED = 4;
// The window of the program as the existing tests start it.
constexpr const char* DEFAULT_USER_SETTINGS = "Launcher 0\nWindowed 1\nRezX 1024\nRezY 768\n";

inline std::vector<TStep> gSteps;
inline size_t gStep = 0;
inline u32 gPasses = 0;
inline std::chrono::steady_clock::time_point gStepStart;

// The centre of a control, in the window's pixels.
inline bool ControlCentre(const char* name, LPARAM* where)
{
    CUIObject* control = gUIManager->FindObject(name);
    if (control == nullptr)
    {
        return false;
    }
    const RECT& r = control->mRect;
    *where = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
}

// A left click on the named control: the pointer moves there, the button goes down and up.
inline void Click(const char* name)
{
    LPARAM where = 0;
    if (!ControlCentre(name, &where))
    {
        fprintf(stderr, "STEP FAILED: no control %s to click\n", name);
        _exit(STEP_FAILED);
    }
    ClickAt(where);
}

inline bool Enabled(const char* name)
{
    return gUIManager->IsEnabledByName(name);
}

inline CBattleDisplay* Battle()
{
    return gGame != nullptr ? gGame->mBattleDisplay : nullptr;
}

// The squads of a side that stand in the battle: in use, on the map and not destroyed.
inline std::vector<SBattleDisplaySlot*> StandingSquads(u32 side)
{
    std::vector<SBattleDisplaySlot*> squads;
    CBattleDisplay* battle = Battle();
    for (u32 i = 0; battle != nullptr && side < DISPLAY_SIDES && i < DISPLAY_SLOTS; ++i)
    {
        SBattleDisplaySlot& slot = battle->mSlots[side][i];
        if (slot.mInUse && slot.squad != nullptr && !slot.squad->mDestroyed)
        {
            squads.push_back(&slot);
        }
    }
    return squads;
}

// The battle's phase, result and standing squads, for a failed step or the progress of a battle.
inline void DescribeBattle()
{
    CBattleDisplay* battle = Battle();
    if (battle == nullptr || battle->mBattleMap == nullptr)
    {
        return;
    }
    fprintf(stderr,
            "battle: phase %u, tick %u, result %u, selected %d, squads standing %zu against %zu\n",
            battle->mPhase, battle->mCombat != nullptr ? battle->mCombat->mTick : 0,
            battle->mResult, battle->mSelectedSquad, StandingSquads(battle->mOwnSide).size(),
            StandingSquads(1 - battle->mOwnSide).size());
}

// What was up when a step failed: the screen of each level, the transition, the map and the
// battle.
inline void DescribeScreens()
{
    if (gUIManager == nullptr)
    {
        fprintf(stderr, "no UI\n");
        return;
    }
    fprintf(stderr, "game %s\n", gGame != nullptr ? "made" : "not made");
    DescribeLevels();
    if (gUIManager->mPadSelection != nullptr)
    {
        fprintf(stderr, "pad choice %s, navigation %s\n", gUIManager->mPadSelection->mName,
                gUIManager->mNavigationOn ? "on" : "off");
    }
    if (const CUIGameView* view = FindGameView(); view != nullptr && view->HasCampaign())
    {
        fprintf(stderr, "map: area %d, gliding %d, reveal %d, drawn %d, hovered %d %d\n",
                view->mSelectedArea, view->mGliding, view->mReveal,
                view->mProjection._11 != 0.0f ? 1 : 0, view->mHoveredX, view->mHoveredY);
    }
    DescribeBattle();
}

// The driver: the current step acts once its screen is there; too long a wait fails the run.
inline void DriveOnePass()
{
    if (gStep >= gSteps.size())
    {
        return;
    }
    TStep& step = gSteps[gStep];
    ++gPasses;
    if (gStepStart == std::chrono::steady_clock::time_point{})
    {
        gStepStart = std::chrono::steady_clock::now(); // the first pass of the loop
    }
    const auto allowed = step.time.count() != 0 ? step.time : STEP_TIME;
    if (std::chrono::steady_clock::now() - gStepStart > allowed)
    {
        fprintf(stderr, "STEP FAILED: %s\n", step.what.c_str());
        DescribeScreens();
        _exit(STEP_FAILED);
    }
    // Until the last input is taken, the screens show what was there before it: a step judged
    // then could act on a screen that is about to change (a second press of a button the first
    // press already left).
    if (InputQueued())
    {
        return;
    }
    if (ClosingTutorialPopup(Click))
    {
        return;
    }
    if (!step.ready())
    {
        return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - gStepStart);
    fprintf(stderr, "STEP: %s (%u passes, %.1f s)\n", step.what.c_str(), gPasses,
            double(waited.count()) / 1000.0);
    step.act();
    gPasses = 0;
    gStepStart = std::chrono::steady_clock::now();
    ++gStep;
}

// The first-run notice is answered with Enter, as a player reads it and goes on.
inline void AddStart()
{
    gSteps.push_back(
        {"the first-run notice", [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the main menu", [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CONFIRM"); }, [] {}});
}

// A later start, the first-run notice read before: the main menu at once.
inline void AddRestart()
{
    gSteps.push_back(
        {"the main menu", [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CONFIRM"); }, [] {}});
}

// The window is closed: the program ends.
inline void AddClose()
{
    gSteps.push_back({"the window closed", [] { return Settled(); },
                      [] { PostMessageA(gMainWindow, WM_CLOSE, 0, 0); }});
}

// The campaign map at rest: loaded, its camera still and no reveal running.
inline bool MapAtRest()
{
    CUIGameView* view = FindGameView();
    return Shown("GAMEVIEW") && view != nullptr && view->HasCampaign() && !view->mGliding &&
           !view->IsRevealing() && view->mProjection._11 != 0.0f;
}

inline CQuest* Quest(const char* name)
{
    return gCampaign != nullptr && gCampaign->mQuestManager != nullptr
               ? gCampaign->mQuestManager->FindQuest(name)
               : nullptr;
}

inline bool QuestDone(const char* name)
{
    const CQuest* quest = Quest(name);
    return quest != nullptr && quest->mCompleted;
}

// Where the pointer was last sent on the campaign map.
inline LPARAM gMapPoint = 0;

// The pointer goes over the centre of the quest's area as the map's camera shows it; the map
// finds the area under the pointer when it draws, so the click waits for that.
inline void PointAtQuest(const char* name)
{
    CUIGameView* view = FindGameView();
    const CQuest* quest = Quest(name);
    if (view == nullptr || quest == nullptr)
    {
        fprintf(stderr, "STEP FAILED: no map or no quest %s\n", name);
        _exit(STEP_FAILED);
    }
    const TAreaPixel& centre = gCampaign->mAreaCentre[quest->mArea];
    const D3DXVECTOR3 world(float(centre.x), view->mAreaGroundHeight[quest->mArea],
                            -float(centre.y));
    D3DXVECTOR3 eye;
    D3DXVec3TransformCoord(&eye, &world, &view->mCamera.mView);
    const float x = (eye.x / eye.z * view->mProjection._11 + 1.0f) * 0.5f * float(gScreenWidth);
    const float y = (1.0f - eye.y / eye.z * view->mProjection._22) * 0.5f * float(gScreenHeight);
    gMapPoint = MAKELPARAM(s32(x), s32(y));
    PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, gMapPoint);
}

inline bool PointingAtQuest(const char* name)
{
    CUIGameView* view = FindGameView();
    const CQuest* quest = Quest(name);
    return MapAtRest() && quest != nullptr &&
           gCampaign->GetAreaAt(view->mHoveredX, view->mHoveredY) == quest->mArea;
}

inline void ClickOnMap()
{
    PostMessageA(gMainWindow, WM_LBUTTONDOWN, MK_LBUTTON, gMapPoint);
    PostMessageA(gMainWindow, WM_LBUTTONUP, 0, gMapPoint);
}

// A quest on the campaign map: the pointer over its area, a click, and its text in the panel.
inline void AddOpenQuest(const std::string& what, const char* name)
{
    gSteps.push_back({"the map at rest before " + what, [] { return MapAtRest(); },
                      [name] { PointAtQuest(name); }});
    gSteps.push_back(
        {"pointing at " + what, [name] { return PointingAtQuest(name); }, [] { ClickOnMap(); }});
    gSteps.push_back({"the text of " + what,
                      [name]
                      {
                          return Shown("QUESTTEXTDISPLAY") && gGame->mSelectedQuest != nullptr &&
                                 gGame->mSelectedQuest == Quest(name);
                      },
                      [] {}});
}

// The campaign map's Main Menu, confirmed with Enter: the campaign is saved as the current save,
// which Continue then offers.
inline void AddLeaveCampaign(const std::string& what)
{
    gSteps.push_back({"the map before leaving " + what,
                      [] { return MapAtRest() && !Shown("QUESTTEXTDISPLAY"); },
                      [] { Click("QUESTQUIT"); }});
    gSteps.push_back(
        {"asked about leaving " + what, [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back({"the main menu after " + what,
                      [] { return Shown(MAIN_MENU_OVERLAY) && Enabled("MAINPLAY"); }, [] {}});
}

// In the army editor with the recruits asked for: one recruited, the army left, its save offered
// (Enter) and written on a new entry of the save list, and the main menu again.
inline void AddRecruitAndSaveArmy()
{
    gSteps.push_back(
        {"the recruits", [] { return Shown("BuySquadInfo"); }, [] { Click("BuySquadBuyButton"); }});
    gSteps.push_back({"a squad recruited",
                      [] { return Settled() && gGame->mData->mArmy.mSquadCount == 2; },
                      [] { Click("ARMYLISTQUESTBUTTON"); }});
    // The army changed: saving it is offered (Enter), on a new entry of the save list.
    gSteps.push_back({"asked to save", [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the save list", [] { return Shown(LOAD_SAVE_SCREEN); }, [] { Click("LSSAVE"); }});
    gSteps.push_back({"saved", [] { return Settled() && !Shown(LOAD_SAVE_SCREEN); },
                      [] { Click("ARMYLISTQUESTBUTTON"); }});
    gSteps.push_back({"back on the main menu from the editor",
                      [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("ArmyList"); }, [] {}});
}

// New Campaign, the tutorial from its wheel, and its quest to read done by Go.
inline void AddTutorialDrill()
{
    gSteps.push_back({"New Campaign for the tutorial", [] { return Enabled("MAINCAMPAIGN"); },
                      [] { Click("MAINCAMPAIGN"); }});
    gSteps.push_back({"the tutorial on the wheel",
                      []
                      {
                          return Shown("CAMPAIGNS") && gGame->mCampaigns.NumElements() > 0 &&
                                 strcmp(gGame->mCampaigns[0].mFolder, "@tutorial") == 0;
                      },
                      [] { Click("CAMPAIGNPLAY"); }});
    AddOpenQuest("the drill", "DRILL");
    gSteps.push_back(
        {"Go on the drill", [] { return Enabled("QUESTTEXTGO"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the drill done", [] { return QuestDone("DRILL") && !Shown("QUESTTEXTDISPLAY"); }, [] {}});
}

// The world point at the middle of an order tile, on the ground.
inline D3DXVECTOR3 TileCentre(STilePoint tile)
{
    const float x = (float(tile.x * ORDER_TILE_SQUARES + MAP_BORDER_SQUARES) +
                     0.5f * float(ORDER_TILE_SQUARES)) *
                    float(MAP_SQUARE_SIZE);
    const float z = -(float(tile.y * ORDER_TILE_SQUARES + MAP_BORDER_SQUARES) +
                      0.5f * float(ORDER_TILE_SQUARES)) *
                    float(MAP_SQUARE_SIZE);
    return D3DXVECTOR3(x, CBattleMap::GetHeight(x, z), z);
}

// The window point of a world point as the battle camera shows it; false behind the camera or
// off the screen.
inline bool BattleScreenPoint(const D3DXVECTOR3& world, LPARAM* where)
{
    const CVCamera* camera = Battle()->mCamera;
    D3DXVECTOR3 eye;
    D3DXVec3TransformCoord(&eye, &world, &camera->mView);
    if (eye.z <= 0.0f)
    {
        return false;
    }
    const float x = (eye.x / eye.z * camera->mProjection._11 + 1.0f) * 0.5f * float(gScreenWidth);
    const float y = (1.0f - eye.y / eye.z * camera->mProjection._22) * 0.5f * float(gScreenHeight);
    if (x < 0.0f || y < 0.0f || x >= float(gScreenWidth) || y >= float(gScreenHeight))
    {
        return false;
    }
    *where = MAKELPARAM(s32(x), s32(y));
    return true;
}

// A control of a screen above the battle stands at the window point (the card buttons, the
// panels): a press there would go to it, not to the field.
inline bool OverControl(LPARAM where)
{
    const CUIObject* under =
        gUIManager->ObjectAtPoint(POINT{GET_X_LPARAM(where), GET_Y_LPARAM(where)});
    return under != nullptr && under != Battle();
}

// The minimap's point of a world point: where a click centres the camera on it.
inline LPARAM MinimapPoint(const D3DXVECTOR3& world)
{
    constexpr float PLAYABLE_ORIGIN = float(MAP_BORDER_SQUARES * s32(MAP_SQUARE_SIZE));
    constexpr float TILE_WORLD = float(ORDER_TILE_SQUARES * s32(MAP_SQUARE_SIZE));
    const CBattleDisplay* battle = Battle();
    const float width = float(battle->mMinimapRect[2]);
    const float height = float(battle->mMinimapRect[3]);
    const float u = (world.x - PLAYABLE_ORIGIN) /
                    (float(battle->mBattleMap->GetOrderTileWidth()) * TILE_WORLD) * width;
    const float v = (-world.z - PLAYABLE_ORIGIN) /
                    (float(battle->mBattleMap->GetOrderTileHeight()) * TILE_WORLD) * height;
    const float yaw = battle->mCameraYaw * D3DX_PI / 180.0f;
    const float a = u - 0.5f * width;
    const float b = v - 0.5f * height;
    const float dx = std::cos(yaw) * a + std::sin(yaw) * b;
    const float dy = -std::sin(yaw) * a + std::cos(yaw) * b;
    return MAKELPARAM(s32(float(battle->mMinimapRect[0]) + dx),
                      s32(float(battle->mMinimapRect[1]) + dy));
}

inline bool InDeployment()
{
    CBattleDisplay* battle = Battle();
    return Shown(DEPLOY_CONTROLS_SCREEN) && battle != nullptr && battle->mBattleMap != nullptr &&
           battle->mPhase == eBattlePhaseDeploy && !StandingSquads(0).empty() &&
           !StandingSquads(1).empty();
}

// Every own squad is sent at an enemy squad, as a player does it: its button selects it, a click
// on the minimap brings the camera over the enemy, the pointer goes over the enemy's men and the
// right button gives the attack. The steps of one squad follow each other pass by pass; a pass
// of the main loop handles one message, so each step waits for the state its input leads to.
class CAttackOrders
{
public:
    // True once every own squad has its order; each call takes the next action when it is due.
    bool Give()
    {
        CBattleDisplay* battle = Battle();
        const std::vector<SBattleDisplaySlot*> own = StandingSquads(battle->mOwnSide);
        const std::vector<SBattleDisplaySlot*> enemies = StandingSquads(1 - battle->mOwnSide);
        if (mButton >= own.size() || enemies.empty())
        {
            return true;
        }
        const SBattleDisplaySlot* enemy = enemies[mButton % enemies.size()];
        const D3DXVECTOR3 target = TileCentre(enemy->squad->mCurrentTile);
        switch (mStage)
        {
        case eSelect:
        {
            mSquad = s32(own[mButton]->mIndex);
            char button[32];
            snprintf(button, sizeof(button), "BATTLESQUAD%d", mSquad);
            Click(button);
            mStage = eSelected;
            return false;
        }
        case eSelected:
            if (battle->mSelectedSquad == mSquad)
            {
                mOrders = battle->mSlots[battle->mOwnSide][mSquad].squad->GetOrderCount();
                ToMinimap(target);
            }
            return false;
        case eToMinimap:
            // The battle reads the pointer when it draws: the click waits until it is there.
            if (battle->mCursorPos[0] == GET_X_LPARAM(mPoint) &&
                battle->mCursorPos[1] == GET_Y_LPARAM(mPoint))
            {
                PostMessageA(gMainWindow, WM_LBUTTONDOWN, MK_LBUTTON, mPoint);
                PostMessageA(gMainWindow, WM_LBUTTONUP, 0, mPoint);
                mClicked = std::chrono::steady_clock::now();
                mStage = eOverEnemy;
            }
            return false;
        case eOverEnemy:
            if (BattleScreenPoint(target, &mPoint) && !OverControl(mPoint))
            {
                PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, mPoint);
                mStage = ePointed;
            }
            else if (!battle->mGliding && !battle->mOpeningZoom &&
                     std::chrono::steady_clock::now() - mClicked > MINIMAP_AGAIN)
            {
                ToMinimap(target); // a glide or the opening zoom took the camera elsewhere
            }
            return false;
        case ePointed:
            if (battle->mHoverSlot != nullptr && battle->mHoverSlot->mSide != battle->mOwnSide)
            {
                PostMessageA(gMainWindow, WM_RBUTTONDOWN, MK_RBUTTON, mPoint);
                PostMessageA(gMainWindow, WM_RBUTTONUP, 0, mPoint);
                mStage = eOrdered;
            }
            else
            {
                mStage = eOverEnemy; // the camera may still be on its way
            }
            return false;
        case eOrdered:
            if (battle->mSlots[battle->mOwnSide][mSquad].squad->GetOrderCount() > mOrders)
            {
                ++mButton;
                mStage = eSelect;
            }
            return false;
        }
        return false;
    }

private:
    static constexpr auto MINIMAP_AGAIN = std::chrono::seconds(3);

    // The pointer goes over the target's point of the minimap.
    void ToMinimap(const D3DXVECTOR3& target)
    {
        mPoint = MinimapPoint(target);
        PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, mPoint);
        mStage = eToMinimap;
    }

    enum EStage
    {
        eSelect,
        eSelected,
        eToMinimap,
        eOverEnemy,
        ePointed,
        eOrdered,
    };
    u32 mButton = 0;
    EStage mStage = eSelect;
    s32 mSquad = -1;
    u32 mOrders = 0;
    LPARAM mPoint = 0;
    std::chrono::steady_clock::time_point mClicked;
};

inline CAttackOrders gAttackOrders;
// The own side won the battle that ended last.
inline bool gBattleWon = false;
constexpr auto BATTLE_TIME = std::chrono::seconds(300);
constexpr auto BATTLE_REPORT_EVERY = std::chrono::seconds(20);

// The battle ends: its end-of-battle dialog; the battle's progress is told now and then.
inline bool BattleEnded()
{
    static auto sLastReport = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - sLastReport > BATTLE_REPORT_EVERY)
    {
        sLastReport = std::chrono::steady_clock::now();
        DescribeBattle();
    }
    return Shown("EndBattle") && Enabled("ENDBATTLEOK");
}

// How a run presses a screen's button: the mouse clicks it by name, a pad presses A on it.
using TPressButton = void (*)(const char* button);
// Saves a picture of the window at a step, when the run keeps pictures.
using TSavePicture = void (*)(const char* name);

// From the end of a battle to the results' exit: the end-of-battle dialog, the post-battle text
// when the quest has one, the results' count-up finished by its button, and the button again to
// leave. Each screen is left only once its check, when given, holds.
inline void AddEndToResults(const std::string& what, TPressButton press, TSavePicture picture,
                            std::function<bool()> endShows = nullptr,
                            std::function<bool()> resultsShow = nullptr)
{
    gSteps.push_back({"the end of " + what,
                      [endShows] { return BattleEnded() && (!endShows || endShows()); },
                      [press, picture]
                      {
                          gBattleWon = Battle()->mResult == Battle()->mOwnSide;
                          fprintf(stderr, "the battle is %s\n", gBattleWon ? "won" : "lost");
                          if (picture != nullptr)
                          {
                              picture("5_end");
                          }
                          press("ENDBATTLEOK");
                      },
                      BATTLE_TIME});
    gSteps.push_back({"the post-battle text or the results of " + what,
                      [] { return Shown("PostBattleTextDisplay") || Shown("RESULTS"); },
                      [press]
                      {
                          if (Shown("PostBattleTextDisplay"))
                          {
                              press("PostBattleTextOK");
                          }
                      }});
    gSteps.push_back({"the results of " + what, [] { return Shown("RESULTS"); },
                      [press] { press("ResultsQM"); }});
    gSteps.push_back({"the results of " + what + " counted up",
                      [resultsShow] {
                          return Shown("RESULTS") && Battle()->mResultsDone != 0 &&
                                 (!resultsShow || resultsShow());
                      },
                      [press, picture]
                      {
                          if (picture != nullptr)
                          {
                              picture("6_results");
                          }
                          press("ResultsQM");
                      }});
}

// From deployment to the results and their exit: the orders, Battle, the end-of-battle dialog,
// the post-battle text when the quest has one, the results' count-up finished by its button, and
// the button again to leave for the campaign map. A test that checks what the dialog and the
// counted-up results show gives their checks: each screen is left only once its check holds.
inline void AddBattleToItsResults(const std::string& what, std::function<bool()> endShows = nullptr,
                                  std::function<bool()> resultsShow = nullptr)
{
    gSteps.push_back({"the deployment of " + what, [] { return InDeployment(); },
                      [] { gAttackOrders = CAttackOrders(); }});
    gSteps.push_back({"the orders of " + what, [] { return gAttackOrders.Give(); }, [] {}});
    gSteps.push_back({"Battle in " + what, [] { return Enabled("DEPLOYFIGHTBUTTON"); },
                      [] { Click("DEPLOYFIGHTBUTTON"); }});
    AddEndToResults(what, Click, nullptr, std::move(endShows), std::move(resultsShow));
}

// A test that plays the program: each Play starts it afresh in the same per-user folder, so a
// later start finds what an earlier one saved; every start of one test shares RUN_TIMEOUT.
class EndToEndTest : public ::testing::Test
{
protected:
    EndToEndTest() { test::MakeFolders(mHome.Path() + "/Documents/VDR/SAVES"); }

    std::string UserFile(const std::string& name) const
    {
        return mHome.Path() + "/Documents/VDR/" + name;
    }

    // Runs the program with the steps in a child process; its exit status, its standard error in
    // the report. The options file is written when options are given; the user settings name the
    // window the program opens and its tweaks. The set-up, when given, runs in the child just
    // before the program starts (after the driver is in place, which it may replace).
    int Play(const std::string& options, void (*addSteps)(), std::string* report,
             const char* userSettings = DEFAULT_USER_SETTINGS, void (*setUp)() = nullptr)
    {
        test::WriteWholeFile(UserFile("USER.TXT"), userSettings);
        if (!options.empty())
        {
            test::WriteWholeFile(UserFile("OPTIONS.TXT"), options);
        }
        const std::string errors = mHome / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0)
        {
            RunChild(errors, addSteps, setUp);
        }
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid)
        {
            if (std::chrono::steady_clock::now() > mEnd)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                *report = "timed out\n" + test::ReadWholeFile(errors);
                return -1;
            }
            std::this_thread::sleep_for(POLL_STEP);
        }
        *report = test::ReadWholeFile(errors);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    [[noreturn]] void RunChild(const std::string& errors, void (*addSteps)(), void (*setUp)())
    {
        if (freopen(errors.c_str(), "w", stderr) == nullptr || chdir(VANDRE_DATA_FOLDER) != 0)
        {
            _exit(NOT_STARTED);
        }
        setvbuf(stderr, nullptr, _IONBF, 0); // a failed step's report stands before its _exit
        setenv("HOME", mHome.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", mHome.Path().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Mesa's llvmpipe, the faster of its software renderers, in place of the softpipe that a
        // sanitizer build draws with unless told otherwise (the two-player games run the same): a
        // battle played to its end draws hundreds of frames.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        gSteps.clear();
        gStep = 0;
        gPasses = 0;
        gStepStart = {};
        addSteps();
        gMainLoopDriver = DriveOnePass;
        if (setUp != nullptr)
        {
            setUp();
        }
        const int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
        if (gStep != gSteps.size())
        {
            fprintf(stderr, "STEP FAILED: the program ended before %s\n",
                    gSteps[gStep].what.c_str());
            _exit(STEP_FAILED);
        }
        fflush(stderr);
        _exit(code);
    }

    test::TempFolder mHome;
    const std::chrono::steady_clock::time_point mEnd =
        std::chrono::steady_clock::now() + RUN_TIMEOUT;
};
} // namespace end_to_end
