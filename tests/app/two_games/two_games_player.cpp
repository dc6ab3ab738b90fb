// One of the two players of a two-player game: the whole program started through its own entry
// and played through its window's input by a driver called at every pass of the main loop, as
// the end-to-end test plays it. The host and the joiner meet in the lobby (on the local network,
// or through the online service when a login is given), pair, agree on the two-player campaign,
// start it together, and the host picks an area with a quest on the campaign map, whose quest
// panel and set-up then open on both machines. Each step waits for what the screens show (read
// from the UI's own state) and then clicks a control or presses a key through the window's
// message queue.
//
//   two_games_player host|join NAME [LOGIN PASSWORD]
//
// The caller gives each player its own HOME and runtime folder and the assembled data folder as
// the working folder, and with a login the online service in the per-user folder's ONLINE.TXT. It
// prints "STEP ..." lines on standard error and ends with 0 when every step came and the window
// closed, 3 when a step did not come in time.
#include "../window_driver.h"
#include "app/game.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/shell_state.h"
#include "lobby/ui_lobby.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// How long a step may wait for its screen; loads under the sanitizers on a busy machine are slow.
constexpr auto STEP_TIME = std::chrono::seconds(90);
constexpr int STEP_FAILED = 3;
constexpr int BAD_ARGUMENTS = 2;
using namespace window_driver;

std::vector<TStep> gSteps;
size_t gStep = 0;
std::chrono::steady_clock::time_point gStepStart;
bool gHost = false;
const auto gRunStart = std::chrono::steady_clock::now();
std::string gName;

bool Enabled(const char* name)
{
    return Settled() && gUIManager->FindObject(name) != nullptr &&
           gUIManager->IsEnabledByName(name);
}

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "STEP FAILED: %s\n", why.c_str());
    if (gUIManager != nullptr)
    {
        DescribeLevels();
    }
    fflush(stderr);
    _exit(STEP_FAILED);
}

// A left click on the centre of the named control.
void Click(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    if (control == nullptr)
    {
        Fail(std::string("no control ") + name + " to click");
    }
    const RECT& r = control->mRect;
    ClickAt(MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// A left click on the first row of the named list.
void ClickFirstRow(const char* name)
{
    auto* list = static_cast<CUIListBox*>(gUIManager->FindObject(name));
    const RECT& r = list->mTextRect;
    for (s32 y = r.top; y < r.bottom; ++y)
    {
        const s32 x = r.left + 4;
        if (list->RowAt(x, y) == 0)
        {
            ClickAt(MAKELPARAM(x, y + 2));
            return;
        }
    }
    Fail(std::string("no first row in ") + name);
}

void Type(const std::string& text)
{
    for (char c : text)
    {
        PostMessageA(gMainWindow, WM_CHAR, WPARAM(u8(c)), KEY_DOWN_BITS);
    }
}

u32 ListRows(const char* name)
{
    auto* list = static_cast<CUIListBox*>(gUIManager->FindObject(name));
    return list != nullptr ? list->mItems.NumElements() : 0;
}

void DriveOnePass()
{
    if (gStep >= gSteps.size())
    {
        return;
    }
    TStep& step = gSteps[gStep];
    if (gStepStart == std::chrono::steady_clock::time_point{})
    {
        gStepStart = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - gStepStart > STEP_TIME)
    {
        Fail(step.what);
    }
    if (!step.ready())
    {
        return;
    }
    fprintf(stderr, "STEP: %s (%.1f s)\n", step.what.c_str(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - gRunStart).count());
    step.act();
    gStepStart = std::chrono::steady_clock::now();
    ++gStep;
}

void Add(
    const char* what, std::function<bool()> ready, std::function<void()> act = [] {})
{
    gSteps.push_back({what, std::move(ready), std::move(act)});
}

// The first-run notice, when it comes, is answered with Enter, as a player reads it and goes on.
void AddStart()
{
    Add(
        "the main menu", [] { return Shown(MAIN_MENU_OVERLAY); },
        []
        {
            if (Shown("CONFIRM"))
            {
                Key(VK_RETURN);
            }
        });
    Add(
        "two players",
        [] { return !Shown("CONFIRM") && Shown(MAIN_MENU_OVERLAY) && Enabled("MAINTWOPLAYERS"); },
        [] { Click("MAINTWOPLAYERS"); });
}

// On the local network the lobby asks for the player's name.
void AddLanName()
{
    Add(
        "the name asked", [] { return Shown(LOBBY_LOGIN_SCREEN) && !Shown("CONFIRM"); },
        [] { Type(gName); });
    Add(
        "the name typed", [] { return true; }, [] { Click("MPLoginOK"); });
    Add("the lobby", [] { return Shown(LOBBY_SCREEN) && !Shown(LOBBY_LOGIN_SCREEN); });
}

void AddPairing()
{
    if (gHost)
    {
        Add(
            "the other player in the lobby", [] { return ListRows("LobbyPlayerList") > 0; },
            [] { Click("LobbyHostButton"); });
        Add("paired",
            [] { return Shown(LOBBY_CAMPAIGN_SCREEN) && gLobby->mLocalPlayer.mPartner != 0; });
        Add(
            "the joiner accepted the campaign",
            [] { return gLobby->mChosenCampaign[0] != 0 && Enabled("LobbyCampaignPlay"); },
            [] { Click("LobbyCampaignPlay"); });
    }
    else
    {
        Add(
            "a game to join", [] { return ListRows("LobbyGameList") > 0; },
            [] { ClickFirstRow("LobbyGameList"); });
        Add(
            "the game selected",
            [] {
                return static_cast<CUIListBox*>(gUIManager->FindObject("LobbyGameList"))
                           ->mSelection == 0;
            },
            [] { Click("LobbyJoinButton"); });
        Add("paired",
            [] { return Shown(LOBBY_CAMPAIGN_SCREEN) && gLobby->mLocalPlayer.mPartner != 0; });
        Add(
            "the host's campaign chosen",
            [] { return gLobby->mChosenCampaign[0] != 0 && Enabled("LobbyCampaignPlay"); },
            [] { Click("LobbyCampaignPlay"); });
    }
    Add("the two-player campaign",
        []
        {
            return Shown(CAMPAIGN_MAP_SCREEN) && gCampaign != nullptr &&
                   gGame->mData->mCampaign[0] == '#';
        });
}

// The grid the pointer moves over to find the selected area on the campaign map.
constexpr s32 HUNT_STEP = 12;
constexpr s32 WINDOW_WIDTH = 1024;
constexpr s32 WINDOW_HEIGHT = 768;
s32 gHuntX = 0;
s32 gHuntY = 0;
s32 gHuntStep = 0;
s32 gHuntLeg = 0;
s32 gHuntLegDone = 0;
CUIGameView* MapView()
{
    return Shown(CAMPAIGN_MAP_SCREEN) ? FindGameView() : nullptr;
}

// The pointer moves over the map a point a pass, in a square spiral out from the middle of the
// window, as a player looks for a quest, until the map says it is over an area with one.
bool PointerOverQuestArea()
{
    CUIGameView* view = MapView();
    if (view == nullptr || view->mGliding)
    {
        return false;
    }
    const s32 area = gCampaign->GetAreaAt(view->mHoveredX, view->mHoveredY);
    if (gHuntStep > 0 && area > 0 && gCampaign->mQuestManager != nullptr)
    {
        KernelArray<CQuest*> quests;
        gCampaign->mQuestManager->GetAvailableQuests(area, &quests);
        if (quests.NumElements() > 0)
        {
            return true;
        }
    }
    // The spiral's legs: 1, 1, 2, 2, 3, 3, ... steps.
    const s32 dx[] = {1, 0, -1, 0};
    const s32 dy[] = {0, 1, 0, -1};
    if (gHuntStep == 0)
    {
        gHuntX = WINDOW_WIDTH / 2;
        gHuntY = WINDOW_HEIGHT / 2;
    }
    else
    {
        gHuntX += dx[gHuntLeg % 4] * HUNT_STEP;
        gHuntY += dy[gHuntLeg % 4] * HUNT_STEP;
        if (++gHuntLegDone == gHuntLeg / 2 + 1)
        {
            gHuntLegDone = 0;
            ++gHuntLeg;
        }
    }
    ++gHuntStep;
    if (gHuntStep % 20 == 0)
    {
        fprintf(stderr, "hunting at %d,%d: map %d,%d area %d\n", gHuntX, gHuntY, view->mHoveredX,
                view->mHoveredY, area);
    }
    PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(gHuntX, gHuntY));
    return false;
}

void AddQuest()
{
    if (gHost)
    {
        // The host picks the area; the joiner's map follows.
        Add("the campaign map", [] { return MapView() != nullptr && !MapView()->IsRevealing(); });
        Add("the pointer over an area with a quest", PointerOverQuestArea,
            [] { ClickAt(MAKELPARAM(gHuntX, gHuntY)); });
    }
    Add("the quest and its set-up",
        [] { return Shown("QUESTTEXTDISPLAY") && Shown("SKIRMISHSCENARIO"); });
}

// The window is closed: the program ends.
void AddClose()
{
    Add(
        "the window closed", [] { return Settled(); },
        [] { PostMessageA(gMainWindow, WM_CLOSE, 0, 0); });
}

void AddSteps()
{
    AddStart();
    AddLanName();
    AddPairing();
    AddQuest();
    AddClose();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
    {
        fprintf(stderr, "usage: two_games_player host|join NAME [LOGIN PASSWORD]\n");
        return BAD_ARGUMENTS;
    }
    gHost = strcmp(argv[1], "host") == 0;
    gName = argv[2];
    AddSteps();
    gMainLoopDriver = DriveOnePass;
    RouteTerminationSignals();
    char commandLine[] = "";
    const int code = WinMain(nullptr, nullptr, commandLine, SW_SHOW);
    if (gStep != gSteps.size())
    {
        Fail("the program ended before " + gSteps[gStep].what);
    }
    fflush(stdout);
    return code;
}
