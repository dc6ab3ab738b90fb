// The skirmish army editor on the army list: opening it from the main menu, and a new editor
// army of a design size (its gold and level budget), with the side's cards for two-player
// battles in its deck and its general recruited for nothing.
#include "frontend/armylist.h"

#include "frontend/armylist_ui.h"
#include "gamedata/card_table.h"
#include "gamedata/game_limits.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/sound.h"
#include "ui/ui_manager.h"

namespace
{
constexpr const char* MUSIC_LIST = "DATA\\MUSIC.TXT";
} // namespace

void CArmyList::OpenArmyEditor()
{
    if (gSound != nullptr)
    {
        gSound->LoadMusic(MUSIC_LIST);
    }
    if (gSideData != nullptr)
    {
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
    }
    mEditorMode = 1;
    mDesignSize = NONE_SELECTED;
    if (gUIManager != nullptr)
    {
        gUIManager->HideAllScreens();
    }
    ShowScreenNamed("ArmyList");
    ShowScreenNamed("ArmyListControls");
}

void CArmyList::NewSkirmishArmy()
{
    mDesignSize = NONE_SELECTED;
    CArmy* army = GetArmy();
    const s32 size = mDesignSizeChoice;
    if (army != nullptr && size >= 0 && size < static_cast<s32>(ARMY_SIZE_COUNT) &&
        gGameLimits != nullptr)
    {
        *army = CArmy();
        army->mArmySize = size;
        army->mGold = gGameLimits->mGoldLimits[size];
        army->mSkirmishLevels = static_cast<u32>(gGameLimits->mLevelLimits[size]);
        mDesignSize = size;
        army->mSide = static_cast<u32>(mNewArmySide);
        DealMultiplayerCards(*army);
        RecruitGeneral(*army);
    }
    mUndoCount = 0;
}

// Every card allowed in two-player battles is owned, and the first eight fill the deck.
void CArmyList::DealMultiplayerCards(CArmy& army)
{
    const CCardTable* cards = gSideData->mCardTable;
    u32 dealt = 0;
    for (u32 c = 0; cards != nullptr && c < cards->mCardCount; ++c)
    {
        if (!cards->GetCard(c)->mMultiplayer)
        {
            continue;
        }
        army.mCards[c] = 1;
        if (dealt < DECK_SLOTS)
        {
            army.mDeck[dealt++] = c + 1;
        }
    }
}

// The side's first general joins for nothing: his price is added before he is bought.
void CArmyList::RecruitGeneral(CArmy& army)
{
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(t);
        if (squadTemplate->mIsGeneral && ((squadTemplate->mRecruitingSides >> army.mSide) & 1))
        {
            army.mGold += squadTemplate->mCost;
            BuySquad(static_cast<s32>(t));
            return;
        }
    }
}
