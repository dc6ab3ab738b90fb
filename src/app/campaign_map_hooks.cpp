// What the campaign map view asks of the game object: the selected quest, the pending
// transition, the shared random value, the card wheel and the confirmation of leaving for the
// main menu. The campaign selection's members (the skirmish set-up of the selected quest and
// the completion of a quest) join these hooks where they are built.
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

void RefreshCardWheel(bool open)
{
    if (gGame != nullptr)
    {
        gGame->RefreshCardWheel(open);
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
    gCampaignMapGameHooks.refreshCardWheel = RefreshCardWheel;
    gCampaignMapGameHooks.quitConfirm = QuitConfirmCallback;
}
