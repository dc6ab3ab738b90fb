// The whole program played through its window's input, as a player plays it: each run starts the
// program's own entry (offscreen video, no sound device, the per-user folder in a temporary
// folder, the assembled data folder as the working folder) in a child process of its own, and a
// driver called at every pass of the main loop waits for what the screens should show (read from
// the UI's own state) and then clicks a control or presses a key through the window's message
// queue. A step that does not come within its passes fails the run with its name; the program
// must end by its window's close with exit code 0.
#include "app/game.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/win_main.h"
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr auto RUN_TIMEOUT = std::chrono::minutes(8);
constexpr auto POLL_STEP = std::chrono::milliseconds(50);
// How long a step may wait for its screen; loads under the sanitizers on a busy machine are slow.
constexpr auto STEP_TIME = std::chrono::seconds(150);
constexpr int STEP_FAILED = 3;
constexpr int NOT_STARTED = 4;
using namespace window_driver;

std::vector<TStep> gSteps;
size_t gStep = 0;
u32 gPasses = 0;
std::chrono::steady_clock::time_point gStepStart;

// The centre of a control, in the window's pixels.
bool ControlCentre(const char* name, LPARAM* where)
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
void Click(const char* name)
{
    LPARAM where = 0;
    if (!ControlCentre(name, &where))
    {
        fprintf(stderr, "STEP FAILED: no control %s to click\n", name);
        _exit(STEP_FAILED);
    }
    ClickAt(where);
}

bool Enabled(const char* name)
{
    return gUIManager->IsEnabledByName(name);
}

// What was up when a step failed: the screen of each level and the transition.
void DescribeScreens()
{
    if (gUIManager == nullptr)
    {
        fprintf(stderr, "no UI\n");
        return;
    }
    fprintf(stderr, "game %s\n", gGame != nullptr ? "made" : "not made");
    DescribeLevels();
    if (const CUIGameView* view = FindGameView(); view != nullptr && view->HasCampaign())
    {
        fprintf(stderr, "map: area %d, gliding %d, reveal %d, drawn %d, hovered %d %d\n",
                view->mSelectedArea, view->mGliding, view->mReveal,
                view->mProjection._11 != 0.0f ? 1 : 0, view->mHoveredX, view->mHoveredY);
    }
}

// The driver: the current step acts once its screen is there; too long a wait fails the run.
void DriveOnePass()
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
    if (std::chrono::steady_clock::now() - gStepStart > STEP_TIME)
    {
        fprintf(stderr, "STEP FAILED: %s\n", step.what.c_str());
        DescribeScreens();
        _exit(STEP_FAILED);
    }
    if (ClosingTutorialPopup(Click))
    {
        return;
    }
    if (!step.ready())
    {
        return;
    }
    fprintf(stderr, "STEP: %s (%u passes)\n", step.what.c_str(), gPasses);
    step.act();
    gPasses = 0;
    gStepStart = std::chrono::steady_clock::now();
    ++gStep;
}

// The first-run notice is answered with Enter, as a player reads it and goes on.
void AddStart()
{
    gSteps.push_back(
        {"the first-run notice", [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the main menu", [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CONFIRM"); }, [] {}});
}

// The window is closed: the program ends.
void AddClose()
{
    gSteps.push_back({"the window closed", [] { return Settled(); },
                      [] { PostMessageA(gMainWindow, WM_CLOSE, 0, 0); }});
}

// The campaign map at rest: loaded, its camera still and no reveal running.
bool MapAtRest()
{
    CUIGameView* view = FindGameView();
    return Shown("GAMEVIEW") && view != nullptr && view->HasCampaign() && !view->mGliding &&
           !view->IsRevealing() && view->mProjection._11 != 0.0f;
}

CQuest* Quest(const char* name)
{
    return gCampaign != nullptr && gCampaign->mQuestManager != nullptr
               ? gCampaign->mQuestManager->FindQuest(name)
               : nullptr;
}

bool QuestDone(const char* name)
{
    const CQuest* quest = Quest(name);
    return quest != nullptr && quest->mCompleted;
}

// Where the pointer was last sent on the campaign map.
LPARAM gMapPoint = 0;

// The pointer goes over the centre of the quest's area as the map's camera shows it; the map
// finds the area under the pointer when it draws, so the click waits for that.
void PointAtQuest(const char* name)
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

bool PointingAtQuest(const char* name)
{
    CUIGameView* view = FindGameView();
    const CQuest* quest = Quest(name);
    return MapAtRest() && quest != nullptr &&
           gCampaign->GetAreaAt(view->mHoveredX, view->mHoveredY) == quest->mArea;
}

void ClickOnMap()
{
    PostMessageA(gMainWindow, WM_LBUTTONDOWN, MK_LBUTTON, gMapPoint);
    PostMessageA(gMainWindow, WM_LBUTTONUP, 0, gMapPoint);
}

// A quest on the campaign map: the pointer over its area, a click, and its text in the panel.
void AddOpenQuest(const std::string& what, const char* name)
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

class EndToEndTest : public ::testing::Test
{
protected:
    EndToEndTest() { test::MakeFolders(mHome.Path() + "/Documents/VDR/SAVES"); }

    std::string UserFile(const std::string& name) const
    {
        return mHome.Path() + "/Documents/VDR/" + name;
    }

    // Runs the program with the steps in a child process; its exit status, its standard error in
    // the report.
    int Play(const std::string& options, void (*addSteps)(), std::string* report)
    {
        test::WriteWholeFile(UserFile("USER.TXT"), "Launcher 0\nWindowed 1\nRezX 1024\nRezY 768\n");
        if (!options.empty())
        {
            test::WriteWholeFile(UserFile("OPTIONS.TXT"), options);
        }
        const std::string errors = mHome / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0)
        {
            RunChild(errors, addSteps);
        }
        const auto end = std::chrono::steady_clock::now() + RUN_TIMEOUT;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid)
        {
            if (std::chrono::steady_clock::now() > end)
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

    [[noreturn]] void RunChild(const std::string& errors, void (*addSteps)())
    {
        if (freopen(errors.c_str(), "w", stderr) == nullptr || chdir(VANDRE_DATA_FOLDER) != 0)
        {
            _exit(NOT_STARTED);
        }
        setenv("HOME", mHome.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", mHome.Path().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        gSteps.clear();
        gStep = 0;
        gPasses = 0;
        gStepStart = {};
        addSteps();
        gMainLoopDriver = DriveOnePass;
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
};

// A player who has finished the tutorial: every campaign and the skirmish campaigns are open.
const char TUTORIAL_DONE_OPTIONS[] = "Campaigns 1\n";

// The army editor: a medium army with its general and one recruit, saved when it is left.
void AddArmyEditor()
{
    gSteps.push_back(
        {"Army Editor", [] { return Enabled("MAINArmyEditor"); }, [] { Click("MAINArmyEditor"); }});
    // Nothing saved yet: the new army's side and size; a medium army.
    gSteps.push_back({"the new army", [] { return Shown(NEW_ARMY_SCREEN); },
                      [] { Click("LSDesignResetMedium"); }});
    gSteps.push_back({"the army list with its general",
                      []
                      {
                          return Shown("ArmyList") && !Shown(NEW_ARMY_SCREEN) &&
                                 gGame->mData->mArmy.mSquadCount == 1 && gGame->mDesignSize == 1;
                      },
                      [] { Click("ArmyListBuySquadButton"); }});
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

// The campaign wheel, left again with Escape.
void AddCampaignWheelAndBack()
{
    gSteps.push_back(
        {"New Campaign", [] { return Enabled("MAINCAMPAIGN"); }, [] { Click("MAINCAMPAIGN"); }});
    gSteps.push_back({"the campaigns",
                      []
                      {
                          return Shown("CAMPAIGNS") && gGame->mCampaigns.NumElements() > 0 &&
                                 strcmp(gGame->mCampaigns[0].mFolder, "@tutorial") == 0;
                      },
                      [] { Key(VK_ESCAPE); }});
    gSteps.push_back({"back on the main menu from the wheel",
                      [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CAMPAIGNS"); }, [] {}});
}

// The skirmish campaign chosen on its wheel with Enter, at the difficulty Enter takes.
void AddSkirmishCampaign()
{
    gSteps.push_back({"Skirmish is open", [] { return Enabled("MAINSKIRMISH"); },
                      [] { Click("MAINSKIRMISH"); }});
    gSteps.push_back({"the skirmish campaigns",
                      [] {
                          return Shown("CAMPAIGNS") && gGame->mSkirmish &&
                                 gGame->mCampaigns.NumElements() > 0;
                      },
                      [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the difficulty", [] { return Shown("Difficulty"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back({"the skirmish campaign started",
                      []
                      {
                          return Settled() && !Shown("Difficulty") && gCampaign != nullptr &&
                                 strcmp(gGame->mData->mCampaign, "$skirmish") == 0 &&
                                 gGame->mData->mDifficulty == eDifficultyNormal;
                      },
                      [] {}});
}

// The campaign map's Main Menu, confirmed with Enter: the campaign is saved as the current save,
// which Continue then offers.
void AddLeaveCampaign(const std::string& what)
{
    gSteps.push_back({"the map before leaving " + what,
                      [] { return MapAtRest() && !Shown("QUESTTEXTDISPLAY"); },
                      [] { Click("QUESTQUIT"); }});
    gSteps.push_back(
        {"asked about leaving " + what, [] { return Shown("CONFIRM"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back({"the main menu after " + what,
                      [] { return Shown(MAIN_MENU_OVERLAY) && Enabled("MAINPLAY"); }, [] {}});
}

// The tutorial from the campaign wheel: its quest to read is done by Go, the map reveals the
// battle it opens in another area, whose text Escape closes; leaving for the main menu saves the
// campaign, Continue resumes it, and leaving again goes back to the menu.
void AddTutorialMap()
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
    AddOpenQuest("the first battle", "FIRST_BLOOD");
    gSteps.push_back({"the first battle's text left", [] { return Enabled("QUESTTEXTQUIT"); },
                      [] { Key(VK_ESCAPE); }});
    AddLeaveCampaign("the tutorial");
    gSteps.push_back({"Continue", [] { return Enabled("MAINPLAY"); }, [] { Click("MAINPLAY"); }});
    gSteps.push_back({"the tutorial continued",
                      [] { return MapAtRest() && QuestDone("DRILL") && !QuestDone("FIRST_BLOOD"); },
                      [] {}});
    AddLeaveCampaign("the continued tutorial");
}

// One start of the program (a start takes long under the sanitizers) carries the whole way.
TEST_F(EndToEndTest, FromTheMainMenuThroughTheArmyEditorAndTheCampaignWheelsIntoASkirmishCampaign)
{
    std::string report;
    const int code = Play(
        TUTORIAL_DONE_OPTIONS,
        []
        {
            AddStart();
            AddArmyEditor();
            AddCampaignWheelAndBack();
            AddTutorialMap();
            AddSkirmishCampaign();
            AddClose();
        },
        &report);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
    ASSERT_TRUE(test::PathExists(UserFile("SAVES/1.SAV"))) << report;
    const std::string army = test::ReadWholeFile(UserFile("SAVES/1.SAV"));
    EXPECT_NE(army.find("TYPE 1"), std::string::npos) << army;
    EXPECT_TRUE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << report;
}
} // namespace
