// Loading a campaign save: everything is read and checked before anything is replaced.
#include "campaign/campaign_save.h"

#include "campaign/campaign.h"
#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/string_stuff.h"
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

// The value of the chunk's first line of the tag that has one, leaving the line unread; null
// without one.
const char* PeekValue(const CParserChunk* chunk, const char* tag)
{
    for (u32 i = 0; chunk != nullptr && i < chunk->mLineCount; ++i)
    {
        if (strcmp(chunk->mLines[i].mTag, tag) == 0 && chunk->mLines[i].mValue[0] != 0)
        {
            return chunk->mLines[i].mValue;
        }
    }
    return nullptr;
}

bool HasValue(const CParserChunk* chunk, const char* tag)
{
    return PeekValue(chunk, tag) != nullptr;
}

// A saved army owns cards of its own campaign's card file, which the campaign's start loads; a
// save is read before that (at the main menu no campaign's cards are loaded at all), so while it
// is checked the campaign's card file stands in for the running card table, which comes back
// when the check is over.
class CSavedCampaignCards
{
public:
    explicit CSavedCampaignCards(const CParserFile& file)
    {
        const char* campaign = PeekValue(file.mGlobalChunk, "CAMPAIGN");
        char path[MAX_PATH];
        if (gSideData == nullptr || campaign == nullptr || !IsPlainFileName(campaign) ||
            _snprintf(path, sizeof(path), CAMPAIGN_CARDS_FORMAT, campaign) >= int(sizeof(path)) ||
            GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        {
            return;
        }
        mRunning = gSideData->mCardTable;
        gSideData->mCardTable = nullptr;
        gSideData->LoadCards(path);
        mSwapped = true;
    }
    ~CSavedCampaignCards()
    {
        if (mSwapped)
        {
            delete gSideData->mCardTable;
            gSideData->mCardTable = mRunning;
        }
    }
    CSavedCampaignCards(const CSavedCampaignCards&) = delete;
    CSavedCampaignCards& operator=(const CSavedCampaignCards&) = delete;

private:
    CCardTable* mRunning = nullptr;
    bool mSwapped = false;
};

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
    bool read = false;
    {
        const CSavedCampaignCards cards(file);
        read = saved->Load(file, reason, sizeof(reason));
    }
    if (!read)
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
