// One of the two players of a two-player game: the whole program started through its own entry
// and played through its window's input by a driver called at every pass of the main loop, as
// the end-to-end test plays it. The host and the joiner meet in the lobby (on the local network,
// or through the online service when a login is given), pair, agree on the two-player campaign,
// start it together, and the host picks an area with a quest on the campaign map, whose quest
// panel and set-up then open on both machines. Each chooses a small default army, the joiner
// says it is ready with Go and the host starts; both skip the quest's movie, order a squad
// forward in the deployment and start the battle, which runs in lock-step until the host
// retreats; both then see the end of the battle and the results and come back to the campaign
// map. Each step waits for what the screens show (read from the UI's own state) and then clicks
// a control or presses a key through the window's message queue. The own order, the other
// player's order as this model has it, the battle's winner, whether an out-of-sync was found and
// the model's state checksum at every model tick the player saw go to standard output for the
// comparison of the two.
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
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_display.h"
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "engine/texture_movie.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "kernel/shell_state.h"
#include "lobby/ui_lobby.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"
#include "ui/ui_movie_display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// How long a step may wait for its screen; loads under the sanitizers on a busy machine are slow.
constexpr auto STEP_TIME = std::chrono::seconds(150);
constexpr int STEP_FAILED = 3;
constexpr int BAD_ARGUMENTS = 2;
// The model tick (1/30 s) at which the host retreats.
constexpr u32 RETREAT_TICK = 10;
constexpr const char* END_BATTLE_SCREEN = "EndBattle";
constexpr const char* RESULTS_SCREEN = "RESULTS";
// Where the pointer looks for open ground: down the middle of the window between the top
// buttons and the squad panel (in 768ths of its height), how many UI ticks it waits at each
// point, and how far (in order tiles) the ordered squad may go.
constexpr s32 GROUND_FIRST_Y = 200;
constexpr s32 GROUND_LAST_Y = 600;
constexpr s32 GROUND_STEP = 40;
constexpr s32 GROUND_SCALE = 768;
constexpr u32 GROUND_FRAMES = 2;
constexpr s32 ORDER_LEAST = 2;
constexpr s32 ORDER_REACH = 8;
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

CBattleDisplay* Battle()
{
    return gBattleDisplay != nullptr && gBattleDisplay->mCombat != nullptr &&
                   gBattleDisplay->IsTwoPlayer()
               ? gBattleDisplay
               : nullptr;
}

// The model's state checksum at the model ticks this player saw, for the comparison of the two.
std::map<u32, u64> gChecksums;

void NoteChecksum()
{
    if (CBattleDisplay* battle = Battle(); battle != nullptr && battle->mCombat->mTick > 0)
    {
        gChecksums.emplace(battle->mCombat->mTick, battle->mCombat->GetStateChecksum());
    }
}

// The lock-step layer's state, for a failed step's report.
void DescribeBattle()
{
    const CBattleDisplay* battle = Battle();
    if (battle == nullptr)
    {
        return;
    }
    const CBattleMP* mp = battle->mLockStep;
    fprintf(stderr,
            "battle: phase %u, result %u, model tick %u; lock-step tick %u, peer tick %u, "
            "started %d, order mode %d, ready %d %d, own sequence %u, peer %u of %u, delay %d, "
            "pacing %.2f, frame rate ratio %.2f, frame rates %u (own %u), link ended %d\n",
            battle->mPhase, battle->mResult, battle->mCombat->mTick, mp->mCurrentTick,
            mp->mLatestPeerTick, mp->mStarted, mp->mOrderMode, mp->mReady[0], mp->mReady[1],
            mp->mLastOwnSequence, mp->mLastPeerSequenceReceived, mp->mHighestPeerSequenceAnnounced,
            mp->mDelay, double(mp->mPacing), double(mp->mFrameRateRatio), mp->mPeerFrameRate,
            gUIManager->mFramesPerSecond, mp->LinkEnded());
}

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "STEP FAILED: %s\n", why.c_str());
    if (gUIManager != nullptr)
    {
        DescribeLevels();
        DescribeBattle();
    }
    fflush(stderr);
    _exit(STEP_FAILED);
}

LPARAM Centre(const CUIObject* control)
{
    const RECT& r = control->mRect;
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A left click on the centre of the named control.
void Click(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    if (control == nullptr)
    {
        Fail(std::string("no control ") + name + " to click");
    }
    ClickAt(Centre(control));
}

// A left click on a row of the named list.
void ClickRow(const char* name, s32 row)
{
    auto* list = static_cast<CUIListBox*>(gUIManager->FindObject(name));
    const RECT& r = list->mTextRect;
    for (s32 y = r.top; y < r.bottom; ++y)
    {
        const s32 x = r.left + 4;
        if (list->RowAt(x, y) == row)
        {
            ClickAt(MAKELPARAM(x, y + 2));
            return;
        }
    }
    Fail(std::string("no row ") + std::to_string(row) + " in " + name);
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
    NoteChecksum();
    if (gStepStart == std::chrono::steady_clock::time_point{})
    {
        gStepStart = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - gStepStart > STEP_TIME)
    {
        Fail(step.what);
    }
    if (ClosingTutorialPopup(Click))
    {
        return;
    }
    if (!step.ready())
    {
        return;
    }
    fprintf(stderr, "STEP: %s (%.1f s, %u frames a second)\n", step.what.c_str(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - gRunStart).count(),
            gUIManager->mFramesPerSecond);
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
            [] { ClickRow("LobbyGameList", 0); });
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
        gHuntX = gScreenWidth / 2;
        gHuntY = gScreenHeight / 2;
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

// The army choice of the set-up: each player takes a small default army of the list, the host
// the first and the joiner the second, as a player reads the titles.
s32 SmallArmyRow()
{
    auto* list = static_cast<CUIListBox*>(gUIManager->FindObject("LSLIST"));
    s32 seen = 0;
    for (u32 row = 0; list != nullptr && row < list->mItems.NumElements(); ++row)
    {
        const std::u16string title(list->mItems[row].text.GetText());
        if (title.find(u"(small)") != std::u16string::npos && seen++ == (gHost ? 0 : 1))
        {
            return s32(row);
        }
    }
    return -1;
}

void AddArmyChoice()
{
    Add(
        "the army choice", [] { return Enabled("SKIRMISHSCENARIOLOAD"); },
        [] { Click("SKIRMISHSCENARIOLOAD"); });
    Add(
        "the armies listed", [] { return Shown(LOAD_SAVE_SCREEN) && SmallArmyRow() >= 0; },
        [] { ClickRow("LSLIST", SmallArmyRow()); });
    Add(
        "an army selected",
        []
        {
            return static_cast<CUIListBox*>(gUIManager->FindObject("LSLIST"))->mSelection ==
                   SmallArmyRow();
        },
        [] { Click("LSLOAD"); });
    Add("the army chosen", [] { return !Shown(LOAD_SAVE_SCREEN) && gFrontEnd->mArmyChosen; });
}

// Go: the joiner says it is ready, then the host starts.
void AddGo()
{
    Add(
        gHost ? "Go, once the joiner is ready" : "Go", [] { return Enabled("QUESTTEXTGO"); },
        [] { Click("QUESTTEXTGO"); });
}

CUIMovieDisplay* PlayingMovie()
{
    auto* movie = dynamic_cast<CUIMovieDisplay*>(gUIManager->FindObject("QUESTMOVIE"));
    return movie != nullptr && movie->mPlayState != 0 && movie->mMovie != nullptr &&
                   movie->mMovie->mPlaying
               ? movie
               : nullptr;
}

// The squad of the own side in slot 0, which takes the player's order in the deployment.
CBattleSquad* OrderedSquad()
{
    CBattleDisplay* battle = Battle();
    if (battle == nullptr)
    {
        return nullptr;
    }
    const SBattleDisplaySlot& slot = battle->mSlots[battle->mOwnSide][0];
    return slot.mInUse ? slot.squad : nullptr;
}

s32 gGroundY = 0;
u32 gGroundMoveTick = 0;

LPARAM GroundPoint()
{
    return MAKELPARAM(gScreenWidth / 2, gGroundY * gScreenHeight / GROUND_SCALE);
}

// The pointer goes down the middle of the window a step at a time until the map under it is an
// order tile a little away from the squad's own, as a player looks for open ground ahead. A pass
// of the main loop either handles a message or draws a frame, and the display reads the pointer
// in a frame: each point waits for frames to come.
bool PointerOverGround()
{
    CBattleDisplay* battle = Battle();
    const CBattleSquad* squad = OrderedSquad();
    if (squad == nullptr || !Settled() || gUIManager->mTickCount < gGroundMoveTick + GROUND_FRAMES)
    {
        return false;
    }
    const STilePoint& at = squad->mCurrentTile;
    const STilePoint& hovered = battle->mHoverTile;
    const s32 distance = std::abs(hovered.x - at.x) + std::abs(hovered.y - at.y);
    if (gGroundY > 0 && battle->mHoverSlot == nullptr && distance >= ORDER_LEAST &&
        distance <= ORDER_REACH)
    {
        return true;
    }
    gGroundY = gGroundY == 0 || gGroundY >= GROUND_LAST_Y ? GROUND_FIRST_Y : gGroundY + GROUND_STEP;
    PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, GroundPoint());
    gGroundMoveTick = gUIManager->mTickCount;
    return false;
}

void PrintOrder(const char* whose, u32 side)
{
    const SBattleDisplaySlot& slot = Battle()->mSlots[side][0];
    if (slot.mInUse && slot.squad != nullptr && slot.squad->mOrderCount > 1)
    {
        const STilePoint& to = slot.squad->GetOrderConst(slot.squad->mOrderCount - 1).mEndPoint;
        printf("%sORDER side %u to %d %d\n", whose, side, to.x, to.y);
    }
}

// Each player orders a squad forward in the deployment (its button, the pointer over open
// ground, a right click); the order goes to the other player with the ready that starts the
// battle.
void AddOrder()
{
    Add(
        "a squad to order", [] { return OrderedSquad() != nullptr; },
        [] { ClickAt(Centre(Battle()->mSquadButtons[0])); });
    Add("the squad selected", [] { return Battle()->mSelectedSquad == 0; });
    Add("the pointer over open ground", PointerOverGround,
        []
        {
            PostMessageA(gMainWindow, WM_RBUTTONDOWN, MK_RBUTTON, GroundPoint());
            PostMessageA(gMainWindow, WM_RBUTTONUP, 0, GroundPoint());
        });
    Add(
        "the order given", [] { return OrderedSquad()->mOrderCount > 1; },
        [] { PrintOrder("", Battle()->mOwnSide); });
}

void AddBattle()
{
    Add("the deployment",
        []
        {
            // The movie is skipped once, as by a player who has seen it.
            static bool sSkipped = false;
            if (!sSkipped && Settled() && PlayingMovie() != nullptr)
            {
                Key(VK_ESCAPE);
                sSkipped = true;
            }
            return Battle() != nullptr && Battle()->mPhase == eBattlePhaseDeploy &&
                   Battle()->mLockStep->mStarted && Shown(DEPLOY_CONTROLS_SCREEN);
        });
    AddOrder();
    Add(
        "deployed", [] { return Enabled("DEPLOYFIGHTBUTTON"); },
        [] { Click("DEPLOYFIGHTBUTTON"); });
    Add(
        "the battle running",
        [] { return Battle() != nullptr && Battle()->mPhase == eBattlePhaseRunning; },
        [] { PrintOrder("PEER ", 1 - Battle()->mOwnSide); });
    if (gHost)
    {
        // The host retreats once the battle has run a while; the confirmation is taken with Enter.
        Add(
            "the battle under way",
            [] { return Battle() != nullptr && Battle()->mCombat->mTick >= RETREAT_TICK; },
            [] { Click("DEPLOYRETREAT"); });
        Add(
            "asked about the retreat", [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); });
    }
    Add(
        "the end of the battle", [] { return Shown(END_BATTLE_SCREEN); },
        []
        {
            const CBattleDisplay* battle = gBattleDisplay;
            printf("RESULT winner %u own %u out-of-sync %u\n", battle->mResult, battle->mOwnSide,
                   battle->mCombat->mOutOfSync);
            for (const auto& [tick, checksum] : gChecksums)
            {
                printf("CHECKSUM %u %016llx\n", tick, static_cast<unsigned long long>(checksum));
            }
            Click("EndBattleOK");
        });
    Add(
        "the results", [] { return Shown(RESULTS_SCREEN); }, [] { Click("ResultsQM"); });
    Add(
        "the results counted", [] { return gBattleDisplay->mResultsDone != 0; },
        [] { Click("ResultsQM"); });
    Add("back on the campaign map", [] { return MapView() != nullptr && !Shown(RESULTS_SCREEN); });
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
    AddArmyChoice();
    AddGo();
    AddBattle();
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
