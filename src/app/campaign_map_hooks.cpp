// What the campaign map view asks of the game object: the selected quest, the pending
// transition, the shared random value, the skirmish set-up of the selected quest, the
// completion of a quest and the confirmation of leaving for the main menu.
#include "app/game.h"
#include "app/screen_handler_table.h"
#include "frontend/campaign_map_view.h"

namespace
{
void SelectQuest(CQuest* quest)
{
    if (gGame != nullptr)
    {
        gGame->mSelectedQuest = quest;
        gGame->mChosenBattle = NO_CHOICE;
    }
}

CQuest* SelectedQuest()
{
    return gGame != nullptr ? gGame->mSelectedQuest : nullptr;
}

void SetTransition(s32 transition)
{
    if (gGame != nullptr)
    {
        gGame->mPendingTransition = transition;
    }
}

u32 SharedRandom()
{
    return gGame != nullptr ? gGame->mSharedRandom : 0;
}

void SetSharedRandom(u32 value)
{
    if (gGame != nullptr)
    {
        gGame->mSharedRandom = value;
    }
}

void ShowSkirmishScenario()
{
    if (gGame != nullptr)
    {
        gGame->ShowSkirmishScenario();
    }
}

void CompleteSelectedQuest()
{
    if (gGame != nullptr)
    {
        gGame->CompleteSelectedQuest();
    }
}
} // namespace

void InstallCampaignMapHooks()
{
    gCampaignMapGameHooks.selectQuest = SelectQuest;
    gCampaignMapGameHooks.selectedQuest = SelectedQuest;
    gCampaignMapGameHooks.setTransition = SetTransition;
    gCampaignMapGameHooks.sharedRandom = SharedRandom;
    gCampaignMapGameHooks.setSharedRandom = SetSharedRandom;
    gCampaignMapGameHooks.showSkirmishScenario = ShowSkirmishScenario;
    gCampaignMapGameHooks.completeSelectedQuest = CompleteSelectedQuest;
    gCampaignMapGameHooks.quitConfirm = QuitConfirmCallback;
}
