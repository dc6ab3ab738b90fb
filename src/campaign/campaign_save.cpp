// Loading a campaign save: everything is read and checked before anything is replaced.
#include "campaign/campaign_save.h"

#include "campaign/campaign.h"
#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

namespace
{
constexpr u32 QUEST_ENTRY_NAME_SIZE = 16;

bool Refuse(const char* path, char* problem, u32 size, const char* reason)
{
    if (problem != nullptr && size > 0)
    {
        _snprintf(problem, size, "Campaign save %s is refused: %s", path, reason);
    }
    LogWarning("Campaign save %s is refused: %s", path, reason);
    return false;
}

// Whether the chunk has a line of the tag with a value, leaving the line unread.
bool HasValue(const CParserChunk* chunk, const char* tag)
{
    for (u32 i = 0; i < chunk->mLineCount; ++i)
    {
        if (strcmp(chunk->mLines[i].mTag, tag) == 0 && chunk->mLines[i].mValue[0] != 0)
        {
            return true;
        }
    }
    return false;
}

// The first quest entry without a quest name, or -1.
int FindNamelessQuestEntry(CParserFile& file)
{
    for (int n = 0;; ++n)
    {
        char name[QUEST_ENTRY_NAME_SIZE];
        _snprintf(name, sizeof(name), QUEST_SAVE_CHUNK, n);
        const CParserChunk* chunk = file.FindChunk(name);
        if (chunk == nullptr)
        {
            return -1;
        }
        if (!HasValue(chunk, "NAME"))
        {
            return n;
        }
    }
}

bool HasMapModel(const char* campaign)
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), CAMPAIGN_MODEL_FORMAT, campaign);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void TakeOverTutorial(CParserFile& file)
{
    CParserChunk* tutorial = file.FindChunk("TUT");
    if (tutorial != nullptr && gTutorialSeenHooks.mLoad != nullptr)
    {
        gTutorialSeenHooks.mLoad(file, tutorial);
    }
    else if (tutorial == nullptr && gTutorialSeenHooks.mClear != nullptr)
    {
        gTutorialSeenHooks.mClear();
    }
}
} // namespace

bool LoadCampaignSave(const char* path, CGameData* record, TStartSavedCampaign start, char* problem,
                      u32 size)
{
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened)
    {
        return Refuse(path, problem, size, "the file cannot be opened");
    }
    std::unique_ptr<CGameData> saved(new CGameData());
    char reason[GAME_DATA_PROBLEM_SIZE];
    if (!saved->Load(file, reason, sizeof(reason)))
    {
        return Refuse(path, problem, size, reason);
    }
    if (!HasMapModel(saved->mCampaign))
    {
        _snprintf(reason, sizeof(reason), "the campaign %s has no map model to continue on",
                  saved->mCampaign);
        return Refuse(path, problem, size, reason);
    }
    const int nameless = FindNamelessQuestEntry(file);
    if (nameless >= 0)
    {
        _snprintf(reason, sizeof(reason), "Bad quest name in save file (entry %d)", nameless);
        return Refuse(path, problem, size, reason);
    }
    *record = *saved;
    TakeOverTutorial(file);
    if (!start(record->mCampaign))
    {
        return Refuse(path, problem, size, "its campaign cannot be started");
    }
    if (gCampaign != nullptr && gCampaign->mQuestManager != nullptr)
    {
        gCampaign->mQuestManager->LoadState(file);
    }
    return true;
}
