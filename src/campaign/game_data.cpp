// The campaign save record: reading it from saves and army files (refusing what is broken) and
// writing it.
#include "campaign/game_data.h"

#include "campaign/problem_text.h"
#include "campaign/quest_manager.h"
#include "campaign/save_file_writer.h"
#include "gamedata/rule_files.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

// Moves the campaign record between memory and chunked text files; whole saves and army files
// share one helper for reading the army. Load fills the record in place and empties it on a
// refusal, while LoadArmy fills a temporary record and copies it over only after the last check.
// ResetArmy builds on LoadArmy and puts back the campaign settings. SaveArmy and SaveCampaign
// write through CSaveFileWriter and return what its Commit reports.
TTutorialSeenHooks gTutorialSeenHooks = {};
CGameData* gGameData = nullptr;
TArmyResetHook gArmyResetHook = nullptr;

namespace
{
// The ARMY chunk of a save or army file into the army; false with the reason.
bool ReadArmyChunk(CParserFile& file, CArmy& army, char* problem, u32 size)
{
    // Reads straight into the caller's army and does not restore it on failure, so callers must
    // clear or drop the record: Load does the first, LoadArmy the second.
    CParserChunk* chunk = file.FindChunk("ARMY");
    if (chunk == nullptr)
    {
        return RefuseWith(problem, size, "Failed to find army chunk");
    }
    char reason[ARMY_PROBLEM_SIZE];
    if (!army.Read(file, chunk, reason, sizeof(reason)))
    {
        return RefuseWith(problem, size, "the army is refused: %s", reason);
    }
    return true;
}
} // namespace

CGameData::CGameData()
{
    Clear();
}

void CGameData::Clear()
{
    // Overwrites the army's bytes too, without running constructors or destructors. Members added
    // to the record or to CArmy must therefore be plain data for which all zero bytes is a valid
    // state.
    memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Stops after 31 characters, so the cleared array always keeps a terminator; null gives an empty
// title. The source may not be mTitle itself, which is cleared before the copy.
void CGameData::SetTitle(const char16_t* title)
{
    memset(mTitle, 0, sizeof(mTitle));
    for (u32 i = 0; title != nullptr && i < SAVE_TITLE_SAVED_CHARS && title[i] != 0; ++i)
    {
        mTitle[i] = title[i];
    }
}

bool CGameData::Load(CParserFile& file, char* problem, u32 size)
{
    Clear();
    CParserChunk* global = file.mGlobalChunk;
    const char* campaign = nullptr;
    bool losses = false;
    if (global != nullptr)
    {
        // Reads at most 31 * 2 = 62 bytes; the rest of mTitle is zero from Clear and ends the
        // text.
        file.GetBinary(global, "SAVENAME", mTitle, SAVE_TITLE_BYTES);
        file.GetInt(global, "DIFF", &mDifficulty);
        file.GetBool(global, "LOSSES", &losses);
        file.GetString(global, "CAMPAIGN", &campaign);
    }
    mLosses = losses;
    bool read = false;
    // A parser fault is reported first, before the values read are judged. The null test must
    // precede IsPlainFileName and the copy into mCampaign.
    if (file.HasFault())
    {
        RefuseWith(problem, size, "%s", file.mFault);
    }
    else if (campaign == nullptr)
    {
        RefuseWith(problem, size, "Missing Campaign String...");
    }
    else if (!IsPlainFileName(campaign))
    {
        RefuseWith(problem, size, "the campaign name %s may not hold \"\\\", \"/\" or \"..\"",
                   campaign);
    }
    else if (mDifficulty < eDifficultyNormal || mDifficulty >= eDifficultyCount)
    {
        RefuseWith(problem, size, "difficulty %d is none of the %d", mDifficulty, eDifficultyCount);
    }
    else
    {
        _snprintf(mCampaign, sizeof(mCampaign), "%s", campaign);
        read = ReadArmyChunk(file, mArmy, problem, size);
    }
    if (!read)
    {
        // Title and difficulty may already be filled in by now, so they are wiped together with
        // the army.
        Clear();
    }
    return read;
}

bool CGameData::LoadArmy(const char* path, char* problem, u32 size)
{
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened)
    {
        return RefuseWith(problem, size, "Army file %s cannot be opened", path);
    }
    // Every refusal below returns with this record untouched. The new record starts zeroed, so the
    // final copy also resets the campaign, difficulty and losses.
    std::unique_ptr<CGameData> loaded(new CGameData());
    if (file.mGlobalChunk != nullptr)
    {
        file.GetBinary(file.mGlobalChunk, "SAVENAME", loaded->mTitle, SAVE_TITLE_BYTES);
    }
    char reason[GAME_DATA_PROBLEM_SIZE];
    if (file.HasFault())
    {
        return RefuseWith(problem, size, "Army file %s is refused: %s", path, file.mFault);
    }
    if (!ReadArmyChunk(file, loaded->mArmy, reason, sizeof(reason)))
    {
        return RefuseWith(problem, size, "Army file %s is refused: %s", path, reason);
    }
    *this = *loaded;
    return true;
}

bool CGameData::ResetArmy(const char* path, char* problem, u32 size)
{
    char campaign[CAMPAIGN_NAME_SIZE];
    memcpy(campaign, mCampaign, sizeof(campaign));
    const s32 difficulty = mDifficulty;
    const u8 losses = mLosses;
    // A success wipes the three settings, hence the copies taken above. After a failure the record
    // is unchanged and nothing needs putting back.
    if (!LoadArmy(path, problem, size))
    {
        return false;
    }
    memcpy(mCampaign, campaign, sizeof(campaign));
    mDifficulty = difficulty;
    mLosses = losses;
    return true;
}

void WriteSaveTitle(FILE* file, const char16_t* title)
{
    // A title of 31 characters fills this array with no terminator, so it is written by its fixed
    // size; shorter ones are padded with zeros.
    char16_t saved[SAVE_TITLE_SAVED_CHARS] = {};
    for (u32 i = 0; title != nullptr && i < SAVE_TITLE_SAVED_CHARS && title[i] != 0; ++i)
    {
        saved[i] = title[i];
    }
    WriteBinaryTag(file, "SAVENAME", saved, SAVE_TITLE_BYTES);
}

bool CGameData::SaveArmy(const char* path, const char16_t* title) const
{
    CSaveFileWriter writer(path);
    if (writer.File() == nullptr)
    {
        return false;
    }
    WriteSaveTitle(writer.File(), title != nullptr ? title : mTitle);
    fprintf(writer.File(), "[ARMY]\n");
    mArmy.Write(writer.File());
    return writer.Commit();
}

void CGameData::Save(FILE* file) const
{
    // These lines must come before "[ARMY]", because Load looks for them in the global chunk.
    WriteSaveTitle(file, mTitle);
    fprintf(file, "%s %d\n", "DIFF", mDifficulty);
    fprintf(file, "%s %s\n", "LOSSES", mLosses ? "TRUE" : "FALSE");
    fprintf(file, "%s %s\n", "CAMPAIGN", mCampaign);
    fprintf(file, "[ARMY]\n");
    mArmy.Write(file);
    // Written even without a hook: LoadCampaignSave clears the seen flags when the chunk is
    // absent.
    fprintf(file, "[TUT]\n");
    if (gTutorialSeenHooks.mSave != nullptr)
    {
        gTutorialSeenHooks.mSave(file);
    }
}

bool CGameData::SaveCampaign(const char* path, const char16_t* title, CQuestManager* quests)
{
    if (mCampaign[0] == 0)
    {
        return false;
    }
    CSaveFileWriter writer(path);
    if (writer.File() == nullptr)
    {
        return false;
    }
    // The title changes only once the writer has its file, but it stays changed if Commit then
    // fails.
    SetTitle(title);
    Save(writer.File());
    if (quests != nullptr)
    {
        quests->SaveState(writer.File());
    }
    return writer.Commit();
}
