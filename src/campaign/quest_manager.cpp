// The quest manager: reading the quest files and the variables, linking the chains, availability,
// completion and the quest part of campaign saves.
#include "campaign/quest_manager.h"

#include "campaign/game_data.h"
#include "kernel/file_list.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
// Loads a campaign's quests and variables, then offers and completes the quests. The constructor
// reads the quest files, then the variables, then builds the chains; chain numbers are given out
// while variables are marked, and copied to the other members afterwards. Availability compares a
// quest with the shared variables, and completion changes those variables, which is how one quest
// opens another. A save holds the quest flags together with the variables.
constexpr u32 QUEST_CHUNK_NAME_SIZE = 16;
constexpr u32 CHAIN_VARIABLE_SIZE = 24;

// The campaign variable of a chain.
void ChainVariableName(char (&name)[CHAIN_VARIABLE_SIZE], s32 chain)
{
    // The longest result, "$CHAIN_" with an eleven-character number and the terminator, takes 19
    // of the 24 bytes.
    _snprintf(name, sizeof(name), CHAIN_VARIABLE_FORMAT, chain);
}

bool IsTestOperator(s4 arg)
{
    // Both range checks depend on the enum keeping the operators of a kind next to each other.
    return arg >= eScriptArgEqual && arg <= eScriptArgLessEqual;
}

bool IsAssignOperator(s4 arg)
{
    return arg >= eScriptArgAssign && arg <= eScriptArgModulo;
}
} // namespace

CQuestList::~CQuestList()
{
    // The list owns its quests. Lists filled by GetAvailableQuests borrow the same pointers and
    // must not be used after the manager is gone.
    for (u32 i = 0; i < NumElements(); ++i)
    {
        delete (*this)[i];
    }
}

CQuestManager::CQuestManager(const char* folder)
    : mNextChain(1), mVariables(new CScriptHelper(nullptr, nullptr)), mTutorial(0), mForceLosses(0)
{
    _snprintf(mFolder, sizeof(mFolder), "%s", folder);
    LoadQuestFiles();
    LoadVariables();
    BuildChains();
}

CQuestManager::~CQuestManager() = default;

void CQuestManager::LoadQuestFiles()
{
    char pattern[MAX_PATH];
    _snprintf(pattern, sizeof(pattern), QUEST_FILE_PATTERN, mFolder);
    std::unique_ptr<KernelArray<WIN32_FIND_DATAA>> files(GetFileList(pattern, true));
    // The folder search gives no order of its own; by name, the quest ids and the file whose
    // flags count are the same on every machine.
    std::vector<const char*> names;
    for (u32 i = 0; i < files->NumElements(); ++i)
    {
        // The names point into the file list, which has to live until the last file is loaded.
        names.push_back((*files)[i].cFileName);
    }
    // The order is that of text without regard to case, not of numbers: "quest10.txt" comes before
    // "quest2.txt".
    std::sort(names.begin(), names.end(),
              [](const char* a, const char* b) { return _stricmp(a, b) < 0; });
    for (const char* name : names)
    {
        char path[MAX_PATH];
        _snprintf(path, sizeof(path), "%s\\%s", mFolder, name);
        LoadQuestFile(path);
    }
}

void CQuestManager::LoadQuestFile(const char* path)
{
    CParserFile file(path, true);
    // Both flags start afresh with each file, so the last file by name decides: TUTORIAL in
    // "quest1.txt" is lost when "quest2.txt" does not repeat it.
    mTutorial = 0;
    mForceLosses = 0;
    bool flag = false;
    if (file.GetBool(file.mGlobalChunk, "TUTORIAL", &flag))
    {
        mTutorial = flag;
    }
    flag = false;
    if (file.GetBool(file.mGlobalChunk, "FORCELOSSES", &flag))
    {
        mForceLosses = flag;
    }
    if (gUIManager != nullptr)
    {
        gUIManager->mTutorialEnabled = mTutorial;
    }
    for (int i = 0; i < file.GetChunkCount(); ++i)
    {
        // Ids run on across files: after a first file of three chunks, the next one starts at 4.
        const s32 id = static_cast<s32>(mQuests.NumElements()) + 1;
        mQuests.Add(new CQuest(file, file.GetChunk(i), *mVariables, id, path));
    }
}

void CQuestManager::LoadVariables()
{
    // Created up front, because CompleteQuest looks it up without creating it and treats its
    // absence as an error.
    mVariables->FindVariable(ENDED_CAMPAIGN_VARIABLE, true);
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), VARIABLES_FILE, mFolder);
    CParserFile file(path, true);
    const CParserChunk* declarations = file.mGlobalChunk;
    for (u32 i = 0; declarations != nullptr && i < declarations->mLineCount; ++i)
    {
        // Only the tag of a line is used, as the variable's name.
        mVariables->FindVariable(declarations->mLines[i].mTag, true);
    }
    // The usage marks must be complete before CheckQuestVariables runs, or its report would rest
    // on part of the quests.
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        MarkQuestVariables(mQuests[i]);
    }
    char* report = mVariables->CheckQuestVariables();
    if (report != nullptr)
    {
        DebugPrint("QUEST WARNINGS:\n%s", report);
        // The report is handed over to the caller, which releases it with free.
        free(report);
    }
}

// Gives a chain's first member its chain and marks the variables the quest tests and alters.
void CQuestManager::MarkQuestVariables(CQuest* quest)
{
    // At this point only quests that said CHAIN have step 1; the other members are still at 0 and
    // get their chain in BuildChain.
    if (quest->mChainStep == 1)
    {
        quest->mChainIndex = static_cast<u16>(mNextChain++);
        char name[CHAIN_VARIABLE_SIZE];
        ChainVariableName(name, quest->mChainIndex);
        TScriptVariable* chain = mVariables->FindVariable(name, true);
        // The value equals the first member's step, so the chain starts open at that member. Its
        // usage is set by hand because no expression of a quest has to mention the variable.
        chain->value = 1;
        chain->usage = SCRIPT_USAGE_TESTED | SCRIPT_USAGE_ALTERED;
    }
    MarkUsage(quest->mPrereqs, MAX_QUEST_PREREQS, IsTestOperator, SCRIPT_USAGE_TESTED,
              "Invalid operator in prereq %u in %s", quest->mName);
    MarkUsage(quest->mResults, MAX_QUEST_RESULTS, IsAssignOperator, SCRIPT_USAGE_ALTERED,
              "Invalid operator in Result %u in %s", quest->mName);
}

// Marks the variable of every used expression with the usage; an expression whose operator is
// not of its kind stops the program with the message (formatted with its index and the quest).
void CQuestManager::MarkUsage(const TScriptExpression* expressions, u32 count,
                              bool (*isOfKind)(s4 arg), u4 usage, const char* message,
                              const char* quest)
{
    for (u32 i = 0; i < count; ++i)
    {
        const TScriptExpression& expression = expressions[i];
        if (expression.arg == eScriptArgNone)
        {
            continue;
        }
        if (!isOfKind(expression.arg))
        {
            FatalError(message, i, quest);
        }
        // The left side of an expression serves as the index of its variable in mVars.
        mVariables->mVars[static_cast<u32>(expression.lhs)].usage |= usage;
    }
}

void CQuestManager::BuildChains()
{
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        // An exact comparison is enough, since the names are already in upper case. Unique names
        // are what lets FindQuest match a save to the right quest.
        for (u32 j = i + 1; j < mQuests.NumElements(); ++j)
        {
            if (strcmp(mQuests[i]->mName, mQuests[j]->mName) == 0)
            {
                FatalError("Duplicate quest name %s", mQuests[i]->mName);
            }
        }
    }
    // The first members are the quests that said CHAIN; numbering the chains gives further
    // quests step 1.
    std::vector<CQuest*> firsts;
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        if (mQuests[i]->mChainStep == 1)
        {
            firsts.push_back(mQuests[i]);
        }
    }
    for (CQuest* first : firsts)
    {
        BuildChain(first);
    }
}

// Numbers the members of the chain that the quest opens: every quest whose name begins with the
// first member's name less its final "0".
void CQuestManager::BuildChain(CQuest* first)
{
    // "ELF_0" has length 5, so the prefix is the four characters "ELF_".
    const size_t prefixLength = strlen(first->mName) - 1;
    bool present[MAX_CHAIN_STEPS] = {};
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        CQuest* member = mQuests[i];
        if (strncmp(member->mName, first->mName, prefixLength) != 0)
        {
            continue;
        }
        const int number = atoi(member->mName + prefixLength);
        if (number < 0 || number >= static_cast<int>(MAX_CHAIN_STEPS))
        {
            FatalError("Can only be 32 steps in a quest chain.... [%s]", first->mName);
        }
        // For "ELF_2" the number is 2 and the step 3. Steps start at 1 because 0 means outside any
        // chain.
        member->mChainStep = static_cast<u16>(number + 1);
        member->mChainIndex = first->mChainIndex;
        present[number] = true;
    }
    u32 length = 0;
    // Counts the members present from 0 without a break. With members 0, 1 and 3 the length is 2,
    // and the next loop then finds 3 and reports a gap at 2.
    while (length < MAX_CHAIN_STEPS && present[length])
    {
        ++length;
    }
    for (u32 n = length; n < MAX_CHAIN_STEPS; ++n)
    {
        if (present[n])
        {
            FatalError("There is a gap in quest chain [%s] at %u", first->mName, length);
        }
    }
    DebugPrint("CHAIN: %s length = %u", first->mName, length);
}

// Returns the address of the value, so that IsAvailable can read the chain's position and
// CompleteQuest can write it. The quest must belong to a numbered chain, and the return relies on
// AssertFailed not coming back.
s32* CQuestManager::ChainVariable(const CQuest* quest, const char* missing)
{
    char name[CHAIN_VARIABLE_SIZE];
    ChainVariableName(name, quest->mChainIndex);
    TScriptVariable* chain = mVariables->FindVariable(name, false);
    if (chain == nullptr)
    {
        AssertFailed(missing, __FILE__, __LINE__);
    }
    return &chain->value;
}

bool CQuestManager::PrerequisitesHold(const CQuest* quest)
{
    // All tests must hold; a quest without any passes.
    for (const TScriptExpression& pre : quest->mPrereqs)
    {
        if (pre.arg != eScriptArgNone && !mVariables->Test(pre))
        {
            return false;
        }
    }
    return true;
}

bool CQuestManager::IsAvailable(CQuest* quest, s32 area)
{
    if (quest->mArea != area || quest->mCompleted)
    {
        return false;
    }
    // Only the member whose turn it is passes: once "ELF_0" is completed the variable is 2, which
    // matches "ELF_1" alone and shuts out earlier and later members.
    if (quest->mChainStep != 0)
    {
        // clang-format off
        VASSERT(quest->mChainIndex);
        // clang-format on
        if (*ChainVariable(quest, "Missing Chain Var in GAQ") != quest->mChainStep)
        {
            return false;
        }
    }
    return PrerequisitesHold(quest);
}

u32 CQuestManager::GetAreaFlags(s32 area)
{
    u32 flags = 0;
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        CQuest* quest = mQuests[i];
        if (!IsAvailable(quest, area))
        {
            continue;
        }
        if (quest->HasBattle())
        {
            // Bits add up over the quests: a seen battle quest (2) and an unseen one without
            // battle (1 and 4) give 7.
            flags |= AREA_QUEST_BATTLE | (quest->mSeen ? 0 : AREA_QUEST_BATTLE_UNSEEN);
        }
        else
        {
            flags |= AREA_QUEST_INFO | (quest->mSeen ? 0 : AREA_QUEST_INFO_UNSEEN);
        }
    }
    return flags;
}

void CQuestManager::GetAvailableQuests(s32 area, KernelArray<CQuest*>* list)
{
    list->mArrayCount = 0;
    // One pass for each kind puts the quests without a battle first and keeps load order within
    // both groups.
    for (bool battles : {false, true})
    {
        for (u32 i = 0; i < mQuests.NumElements(); ++i)
        {
            CQuest* quest = mQuests[i];
            if (quest->HasBattle() == battles && IsAvailable(quest, area))
            {
                list->Add(quest);
            }
        }
    }
}

s32 CQuestManager::CompleteQuest(CQuest* quest)
{
    VASSERT(quest);
    // The results run before the chain moves on, so the chain step written below has the last word
    // on the chain's variable.
    for (const TScriptExpression& result : quest->mResults)
    {
        if (result.arg != eScriptArgNone)
        {
            mVariables->Execute(result);
        }
    }
    // Completing step 2 writes 3, which opens the next member. After the last member no step
    // matches any more. A repeatable member moves the chain on as well, so it is not offered again
    // while the variable stays there.
    if (quest->mChainStep != 0)
    {
        *ChainVariable(quest, "Missing Chain Var..") = quest->mChainStep + 1;
    }
    if (!quest->mRepeatable)
    {
        quest->mCompleted = 1;
    }
    if (quest->mResetArmy != nullptr)
    {
        ResetArmy(quest);
    }
    if (quest->mEndCampaignSide != END_CAMPAIGN_NONE)
    {
        // The variable records that the campaign ended, for HasCampaignEnded; which side decides
        // is told only by the return value.
        TScriptVariable* ended = mVariables->FindVariable(ENDED_CAMPAIGN_VARIABLE, false);
        if (ended == nullptr)
        {
            AssertFailed("Missing $$ENDED_CAMPAIGN", __FILE__, __LINE__);
        }
        ended->value = 1;
    }
    return quest->mEndCampaignSide;
}

void CQuestManager::ResetArmy(const CQuest* quest)
{
    // Without game data there is no army to replace, and the completion simply carries on.
    if (gGameData == nullptr)
    {
        return;
    }
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), "%s\\%s", mFolder, quest->mResetArmy);
    char problem[GAME_DATA_PROBLEM_SIZE];
    // A failed replacement is logged and does not undo the completion: results, chain and
    // completed flag are already set. The hook below runs only after a successful replacement.
    if (!gGameData->ResetArmy(path, problem, sizeof(problem)))
    {
        LogWarning("Quest %s keeps the army: %s", quest->mName, problem);
        return;
    }
    if (gArmyResetHook != nullptr)
    {
        gArmyResetHook();
    }
}

bool CQuestManager::HasCampaignEnded()
{
    s32 ended = 0;
    // The lookup comes first, so a missing variable counts as a campaign still running.
    return GetVariable(ENDED_CAMPAIGN_VARIABLE, &ended) && ended != 0;
}

CQuest* CQuestManager::FindQuest(const char* name)
{
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        if (_stricmp(mQuests[i]->mName, name) == 0)
        {
            return mQuests[i];
        }
    }
    return nullptr;
}

void CQuestManager::SaveState(FILE* file)
{
    for (u32 i = 0; i < mQuests.NumElements(); ++i)
    {
        // The chunk number is the load position from 0, one less than mId. Numbers must follow
        // without a gap, because LoadState stops at the first one it cannot find.
        fprintf(file, "[Q_%u]\n", i);
        mQuests[i]->SaveState(file);
    }
    mVariables->SaveQuestVariables(file);
}

void CQuestManager::LoadState(CParserFile& file)
{
    for (int n = 0;; ++n)
    {
        char name[QUEST_CHUNK_NAME_SIZE];
        _snprintf(name, sizeof(name), QUEST_SAVE_CHUNK, n);
        CParserChunk* chunk = file.FindChunk(name);
        if (chunk == nullptr)
        {
            break;
        }
        const char* questName = nullptr;
        if (!file.GetString(chunk, "NAME", &questName))
        {
            LogWarning("Bad quest name in save file (%s); skipped", name);
            // A chunk without a name is passed over, and reading goes on with the next number.
            continue;
        }
        CQuest* quest = FindQuest(questName);
        if (quest != nullptr)
        {
            quest->LoadState(file, chunk);
        }
    }
    // Chain positions live in the variables, not in the quests, so the flags read above do not
    // restore them.
    mVariables->LoadQuestVariables(&file);
}

bool CQuestManager::GetVariable(const char* name, s32* value)
{
    *value = 0;
    // Looking up without creating keeps a mere question from adding a variable to the campaign.
    TScriptVariable* variable = mVariables->FindVariable(name, false);
    if (variable == nullptr)
    {
        return false;
    }
    *value = variable->value;
    return true;
}

bool CQuestManager::SetVariable(const char* name, s32 value)
{
    TScriptVariable* variable = mVariables->FindVariable(name, false);
    if (variable == nullptr)
    {
        return false;
    }
    variable->value = value;
    return true;
}
