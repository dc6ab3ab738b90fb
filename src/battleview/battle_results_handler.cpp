// The buttons of the battle's end screens: the end-of-battle dialog's OK, the post-battle text's
// OK and the results screen's two ways out. The screens' UI files name this handler
// ("RESULTSHANDLER"); the game object registers it before it loads the UI files. A results button
// pressed while the count-up runs finishes it at once, and only a second press leaves.
#include "battleview/battle_results_handler.h"

#include "battleview/battle_display.h"
#include "battleview/battle_game_hooks.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

namespace
{
constexpr const char* RESULTS_HANDLER = "RESULTSHANDLER";
constexpr const char* POST_BATTLE_SCREEN = "PostBattleTextDisplay";
constexpr const char* POST_BATTLE_BOX = "POSTBATTLETEXTBOX";
constexpr const char* ARMY_LIST_SCREENS[] = {"ARMYLIST", "ARMYLISTCONTROLS"};
constexpr s32 ARMY_LIST_AFTER_BATTLE = 1;

bool IsSource(const CUIObject* source, const char* name)
{
    return CUIObject::IsNamed(source, name);
}
} // namespace

void CBattleDisplay::EndBattleOK()
{
    if (mStartInfo.mPostBattleText[0] == 0 || gUIManager == nullptr)
    {
        ShowResults();
        return;
    }
    CWideString text;
    text.Set(gStringStore != nullptr ? gStringStore->GetString(mStartInfo.mPostBattleText) : u"");
    gUIManager->SetTextByName(POST_BATTLE_BOX, &text);
    gUIManager->ShowScreen(POST_BATTLE_SCREEN);
}

void CBattleDisplay::PostBattleTextOK()
{
    if (gSound != nullptr)
    {
        gSound->StopAllSamples();
    }
    ShowResults();
}

void CBattleDisplay::LeaveResults(bool toArmyList)
{
    if (!mResultsDone)
    {
        FinishResults();
        return;
    }
    const bool won = mResult == mOwnSide;
    if (!toArmyList)
    {
        const bool campaignLoss = !won && !IsTwoPlayer() && !mScenario.mSkirmish;
        BattleSetTransition(campaignLoss ? 2 : 1);
        return;
    }
    BattleSetArmyListEntryMode(ARMY_LIST_AFTER_BATTLE);
    BattleSetTransition(won ? 4 : 5);
    if (gUIManager != nullptr)
    {
        gUIManager->HideAllScreens();
        for (const char* screen : ARMY_LIST_SCREENS)
        {
            gUIManager->ShowScreen(screen);
        }
    }
}

bool BattleResultsHandler(TUIEvent* event)
{
    if (gBattleDisplay == nullptr || gUIManager == nullptr)
    {
        return false;
    }
    const CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source == nullptr)
    {
        return false;
    }
    if (IsSource(source, "EndBattleOK"))
    {
        gBattleDisplay->EndBattleOK();
    }
    else if (IsSource(source, "PostBattleTextOK"))
    {
        gBattleDisplay->PostBattleTextOK();
    }
    else if (IsSource(source, "ResultsQM") || IsSource(source, "ResultsAL"))
    {
        gBattleDisplay->LeaveResults(IsSource(source, "ResultsAL"));
    }
    else
    {
        return false;
    }
    return true;
}

void RegisterBattleResultsHandler()
{
    if (FindUIHandler(RESULTS_HANDLER) == nullptr)
    {
        RegisterUIHandler(RESULTS_HANDLER, BattleResultsHandler);
    }
}
