// The front end's state on the game object, the army editor's start from the main menu and the
// way back to the main menu.
#include "frontend/front_end.h"

#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "frontend/armylist_ui.h"
#include "frontend/squad_display.h"
#include "kernel/report.h"
#include "ui/ui_manager.h"

#include <cstring>

// Keeps the state that the screens outside battle share and moves the player between the main menu
// and the army editor. The constructor fills the limits and publishes the object through the
// global pointer. Starting the editor sets the mode flags before it opens. The way back reads
// those flags to decide whether the campaign is saved, and clears them only after that.
CFrontEnd* gFrontEnd = nullptr;

namespace
{
constexpr const char* ARMY_LIST_DISPLAY = "ARMYLISTSQUAD";
constexpr s32 DEFAULT_SKIRMISH_DIFFICULTY = 1;
// Indexed by design size like the levels below: size 1 allows 5000 gold and 50 levels.
constexpr s32 DESIGN_GOLD[ARMY_SIZE_COUNT] = {2000, 5000, 10000};
constexpr s32 DESIGN_LEVELS[ARMY_SIZE_COUNT] = {25, 50, 100};
} // namespace

CFrontEnd::CFrontEnd()
    : mData(nullptr), mArmyListEntryMode(eArmyListFromDeployment), mLoadSaveMode(LOAD_SAVE_NONE),
      mLoadSaveFlags(0), mLimits{}, mSkirmishSizeLimits{}, mSkirmishArmyFile{}, mSkirmish(0),
      mTwoPlayer(0), mLocalSide0(1), mArmyChosen(0), mPeerReady(0), mCampaignEditor(0),
      mCardWheel(nullptr), mDeckSlots{}, mDeckSlotTemplate(nullptr), mHighestSaveNumber(0)
{
    for (u32 size = 0; size < ARMY_SIZE_COUNT; ++size)
    {
        mLimits.mGoldLimits[size] = DESIGN_GOLD[size];
        mLimits.mLevelLimits[size] = DESIGN_LEVELS[size];
    }
    mLimits.mSkirmishDifficulty = DEFAULT_SKIRMISH_DIFFICULTY;
    mLimits.mEnemySide = NONE_SELECTED;
    gFrontEnd = this;
}

CFrontEnd::~CFrontEnd()
{
    // A newer front end may have taken the pointer over; then it must stay.
    if (gFrontEnd == this)
    {
        gFrontEnd = nullptr;
    }
}

CArmy* CFrontEnd::GetArmy()
{
    return mData != nullptr ? &mData->mArmy : nullptr;
}

void CFrontEnd::StartArmyEditor()
{
    if (CUIObject* display = FindControl(ARMY_LIST_DISPLAY);
        display != nullptr && display->mType == eUITypeSquadDisplay)
    {
        CUISquadDisplay* squadDisplay = static_cast<CUISquadDisplay*>(display);
        squadDisplay->LoadStage(ARMY_LIST_STAGE);
        squadDisplay->mBloom = 1;
    }
    mArmyListEntryMode = eArmyListFromMainMenu;
    // This flag also keeps ReturnToMainMenu from writing a campaign save when the editor is left.
    mSkirmish = 1;
    mTwoPlayer = 0;
    OpenArmyEditor();
}

bool CFrontEnd::SaveCampaignFile(const char* name, const char16_t* title)
{
    if (mData == nullptr || mData->mCampaign[0] == 0)
    {
        return false;
    }
    char path[MAX_PATH];
    GetUserPath(name, path);
    return mData->SaveCampaign(path, title,
                               gCampaign != nullptr ? gCampaign->mQuestManager : nullptr);
}

void CFrontEnd::ReturnToMainMenu()
{
    // The two-player goodbye joins here with the lobby.
    const bool running = gCampaign != nullptr && gCampaign->mQuestManager != nullptr;
    // The save attempt stands last, so it runs only when the tests before it hold. A failed save
    // is logged and the way to the menu goes on.
    if (!mSkirmish && !mCampaignEditor && running &&
        !gCampaign->mQuestManager->HasCampaignEnded() &&
        !SaveCampaignFile(CURRENT_CAMPAIGN_SAVE, CURRENT_CAMPAIGN_TITLE))
    {
        LogWarning("The campaign could not be saved as %s", CURRENT_CAMPAIGN_SAVE);
    }
    // Without a design size, ChooseDesignSize makes the next new army at once instead of asking
    // for confirmation.
    mDesignSize = NONE_SELECTED;
    if (gUIManager != nullptr)
    {
        gUIManager->HideAllScreens();
    }
    ShowScreenNamed(MAIN_MENU_BACKDROP);
    ShowScreenNamed(MAIN_MENU_BUTTONS);
    UpdateMainMenuButtons();
    mEditorMode = 0;
    mCampaignEditor = 0;
    mSkirmish = 0;
    mTwoPlayer = 0;
}
