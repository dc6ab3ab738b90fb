// The game object's part of the skirmish set-up: the screen "SKIRMISHSCENARIO" prepared for the
// quest the quest panel shows, with the army-size limits of the quest battle's scenario, the enemy
// side and the difficulty, the army of the last set-up kept when it still fits, and the quest
// panel's go button waiting for the player's army.
#include "app/game.h"

#include "battleview/battle_display.h"
#include "campaign/campaign.h"
#include "campaign/quest.h"
#include "campaign/scenario.h"
#include "kernel/report.h"
#include "kernel/string_store.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr const char* SKIRMISH_SCENARIO_SCREEN = "SKIRMISHSCENARIO";
constexpr const char* SKIRMISH_LOAD_TEXT = "SKIRMISHSCENARIOLOADTEXT";
constexpr const char* SKIRMISH_NONE_STRING = "IDS_SKIRMISH_NONE";
constexpr const char* ENEMY_PREFIX = "SkirmishScenarioEnemy";
constexpr const char* ENEMY_BUTTON = "SKIRMISHSCENARIOENEMYBUTTON";
constexpr const char* ENEMY_TEXT = "SKIRMISHSCENARIOENEMYTEXT";
constexpr const char* GO_BUTTON = "QUESTTEXTGO";
} // namespace

void CGame::ShowSkirmishScenario()
{
    gUIManager->SetEnabledByName(GO_BUTTON, true, true);
    mPeerReady = 0;
    mArmyChosen = 0;
    if (!mSkirmish)
    {
        return;
    }
    gUIManager->ShowScreen(SKIRMISH_SCENARIO_SCREEN);
    CWideString none;
    none.Set(gStringStore != nullptr ? gStringStore->GetString(SKIRMISH_NONE_STRING) : u"");
    gUIManager->SetTextByName(SKIRMISH_LOAD_TEXT, &none);
    PickQuestBattle();
    ReadSkirmishLimits();
    if (mLimits.mEnemySide == NO_CHOICE)
    {
        NextSkirmishSide(ENEMY_PREFIX, &mLimits.mEnemySide);
    }
    SetSkirmishDifficulty(mLimits.mSkirmishDifficulty);
    gUIManager->SetEnabledByName(GO_BUTTON, false, true);
    gUIManager->SetVisibleByName(ENEMY_BUTTON, !mTwoPlayer, true);
    gUIManager->SetVisibleByName(ENEMY_TEXT, !mTwoPlayer, true);
    // The player fights on with the army of the last battle while it fits this one.
    KeepSkirmishArmy();
}

// The army-size limits of the chosen battle's scenario. A scenario that cannot be read limits
// nothing here: the battle's load refuses it and says why.
void CGame::ReadSkirmishLimits()
{
    mSkirmishSizeLimits[0] = mSkirmishSizeLimits[1] = ARMY_SIZE_ANY;
    SBattleStartInfo info = {};
    if (!BuildStartInfo(&info))
    {
        LogWarning("The skirmish set-up finds no battle for the quest");
        return;
    }
    auto scenario = std::make_unique<CScenario>();
    char problem[SCENARIO_PROBLEM_SIZE] = "";
    if (!scenario->Load(info.mScenarioPath, problem, sizeof(problem)))
    {
        LogWarning("%s", problem);
        return;
    }
    for (u32 side = 0; side < BATTLE_SIDES; ++side)
    {
        mSkirmishSizeLimits[side] = scenario->mSkirmishData[side];
    }
}
