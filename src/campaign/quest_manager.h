// The quests of a running campaign and its campaign variables. The manager reads every
// "quest*.txt" of the campaign folder (one quest a chunk) and "VARIABLES.TXT" (one variable a
// line), links the chains of quests, and then answers which quests an area offers, completes
// quests, and writes and reads the quest part of a campaign save.
//
// Campaign variables are the integer variables of one CScriptHelper without function handlers,
// so a quest expression that names a variable not declared yet creates it with value 0. Besides
// the declared ones there are the chain variables "$CHAIN_%d" (one per chain; a chain member is
// offered while its chain's variable equals its step) and the variables whose names begin with
// "$$", which the game creates itself ("$$ENDED_CAMPAIGN", "$$PLAYED_", "$$WON_", "$$SF_").
//
// A quest is available in its area while it is not completed, its chain (if any) stands at its
// step and every prerequisite holds. Completing it runs its results, moves its chain on, marks
// it completed unless it is repeatable, replaces the player's army when it names one, and ends
// the campaign when it says so.
//
// Every fault in the quest files stops the program with a message naming the quest and the file
// (a campaign that cannot be read cannot be played); the quest state of a save comes from
// outside and never stops it: a quest the save names that is no longer in the files is skipped.
#pragma once

#include "campaign/quest.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/win32/win32_types.h"

#include <cstdio>
#include <memory>

class CParserFile;
class CScriptHelper;

// Bits of CQuestManager::GetAreaFlags.
constexpr u32 AREA_QUEST_INFO = 1;          // a quest without a battle is available
constexpr u32 AREA_QUEST_BATTLE = 2;        // a quest with a battle is available
constexpr u32 AREA_QUEST_INFO_UNSEEN = 4;   // ... and has not been seen
constexpr u32 AREA_QUEST_BATTLE_UNSEEN = 8; // ... and has not been seen
constexpr u32 MAX_CHAIN_STEPS = 32;
constexpr const char* ENDED_CAMPAIGN_VARIABLE = "$$ENDED_CAMPAIGN";
constexpr const char* CHAIN_VARIABLE_FORMAT = "$CHAIN_%d";
constexpr const char* QUEST_FILE_PATTERN = "%s\\quest*.txt";
constexpr const char* VARIABLES_FILE = "%s\\VARIABLES.TXT";
constexpr const char* QUEST_SAVE_CHUNK = "Q_%d";

// The quests of a manager, deleted with the list (also when the manager's load stops).
class CQuestList : public KernelArray<CQuest*>
{
public:
    CQuestList() : KernelArray<CQuest*>(0, 32) {}
    ~CQuestList();
};

class CQuestManager
{
public:
    s32 mNextChain;                            // the number the next chain takes, from 1
    std::unique_ptr<CScriptHelper> mVariables; // the campaign variables
    CQuestList mQuests;                        // in load order
    u8 mTutorial;                              // TUTORIAL: a tutorial campaign
    u8 mForceLosses;                           // FORCELOSSES: the losses setting is forced
    char mFolder[MAX_PATH];                    // the campaign folder

    // Reads the quest files and the variables of the campaign folder.
    explicit CQuestManager(const char* folder);
    ~CQuestManager();
    CQuestManager(const CQuestManager&) = delete;
    CQuestManager& operator=(const CQuestManager&) = delete;

    // AREA_QUEST_* bits of the quests available in the area; 0 when it offers nothing.
    u32 GetAreaFlags(s32 area);
    // Empties the list and appends the quests available in the area: those without a battle
    // first, then those with one, each in load order.
    void GetAvailableQuests(s32 area, KernelArray<CQuest*>* list);
    bool IsAvailable(CQuest* quest, s32 area);
    // Completes the quest and returns its end-campaign side (END_CAMPAIGN_NONE: it goes on).
    s32 CompleteQuest(CQuest* quest);
    bool HasCampaignEnded();
    // The quest of that name (any case), or null.
    CQuest* FindQuest(const char* name);

    // The quest part of a campaign save: "[Q_%d]" per quest, then the variables.
    void SaveState(FILE* file);
    // Reads the quest part of a parsed save back; quests are matched by name.
    void LoadState(CParserFile& file);

    // The variable of that name (any case): its value and true; 0 and false when it does not
    // exist.
    bool GetVariable(const char* name, s32* value);
    // Sets an existing variable; false, changing nothing, when there is none.
    bool SetVariable(const char* name, s32 value);

private:
    void LoadQuestFiles();
    void LoadQuestFile(const char* path);
    void LoadVariables();
    void MarkQuestVariables(CQuest* quest);
    void MarkUsage(const TScriptExpression* expressions, u32 count, bool (*isOfKind)(s4 arg),
                   u4 usage, const char* message, const char* quest);
    void BuildChains();
    void BuildChain(CQuest* first);
    s32* ChainVariable(const CQuest* quest, const char* missing);
    bool PrerequisitesHold(const CQuest* quest);
    void ResetArmy(const CQuest* quest);
};
