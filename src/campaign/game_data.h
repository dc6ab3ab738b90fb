// The campaign save record the game object holds: the save's title, the campaign being played,
// the player's army, the difficulty and the losses setting; and its files. A campaign save
// ("SAVES\CURRENT.CSF", "SAVES\%d.LSF") is a chunked text file of the record's lines, the army
// ("[ARMY]"), the tutorial popups already seen ("[TUT]") and the quest state ("[Q_%d]" and
// "[QV_%d]", written by the quest manager). An army file ("SAVES\%d.SAV", the default and
// skirmish armies, a campaign's "STARTING.SAV" and a quest's reset army) holds the title and the
// "[ARMY]" chunk.
//
// Saves and army files come from outside: a file that breaks the format or the rules is refused
// with its name and the reason, and the record it was to replace stays as it was. Files are
// written through CSaveFileWriter, so a save stopped half-way keeps the old file whole. Paths
// here are whole paths; the game object forms those of the per-user folder.
//
// The tutorial popups' seen flags belong to the UI's tutorial sets; the record reads and writes
// them through hooks that their owner installs (tests install fakes).
#pragma once

#include "gamedata/army.h"
#include "kernel/types.h"

#include <cstdio>

class CParserChunk;
class CParserFile;
class CQuestManager;

constexpr u32 SAVE_TITLE_CHARS = 64;
// A save keeps the first 31 characters of its title.
constexpr u32 SAVE_TITLE_SAVED_CHARS = 31;
constexpr u32 SAVE_TITLE_BYTES = SAVE_TITLE_SAVED_CHARS * sizeof(char16_t);
constexpr u32 CAMPAIGN_NAME_SIZE = 256;
// Room for the reason a save or army file is refused, its name included.
constexpr u32 GAME_DATA_PROBLEM_SIZE = 512;
constexpr const char* CAMPAIGN_FOLDER_FORMAT = "data\\campaigns\\%s";
// A campaign can be continued from a save only when it has its map model.
constexpr const char* CAMPAIGN_MODEL_FORMAT = "DATA\\CAMPAIGNS\\%s\\map.gr2";
constexpr const char* CAMPAIGN_CARDS_FORMAT = "DATA\\CAMPAIGNS\\%s\\CARDS.TXT";

enum eDifficulty
{
    eDifficultyNormal = 0,
    eDifficultyEasy = 1,
    eDifficultyHard = 2,
    eDifficultyInsane = 3,
    eDifficultyCount = 4,
};

// The UI's tutorial sets, as the campaign save reads and writes their seen flags.
struct TTutorialSeenHooks
{
    void (*mSave)(FILE* file);                             // the lines of "[TUT]"
    void (*mLoad)(CParserFile& file, CParserChunk* chunk); // reads them back
    void (*mClear)();                                      // every popup unseen
};
extern TTutorialSeenHooks gTutorialSeenHooks;

class CGameData
{
public:
    char16_t mTitle[SAVE_TITLE_CHARS];
    char mCampaign[CAMPAIGN_NAME_SIZE]; // the folder under "data\campaigns"; empty: none runs
    CArmy mArmy;
    s32 mDifficulty; // eDifficulty
    u8 mLosses;      // men lost in battle stay as men to heal

    // Every byte zero: no title, no campaign, difficulty Normal, losses off.
    CGameData();
    void Clear();

    // Fills the record from a parsed campaign save: its lines and the ARMY chunk. A save that
    // breaks the format or the rules is refused: false with the reason, the record left empty.
    // The tutorial chunk and the quest state are read by the caller (CCampaignSave).
    bool Load(CParserFile& file, char* problem, u32 size);
    // Replaces the record with the title and army of an army file, the rest zero. A file that
    // cannot be read or is refused leaves the record as it was: false with the reason.
    bool LoadArmy(const char* path, char* problem, u32 size);
    // LoadArmy keeping the campaign, the difficulty and the losses setting (a quest's reset).
    bool ResetArmy(const char* path, char* problem, u32 size);

    // Writes an army file: the title given (or the record's own when null) and the army. False
    // when the file cannot be written; the old file is then kept.
    bool SaveArmy(const char* path, const char16_t* title) const;
    // The record's part of a campaign save: its lines, the army and the tutorial chunk.
    void Save(FILE* file) const;
    // Writes a whole campaign save of the running campaign with the quest state, the title's
    // first 31 characters becoming the record's title. Nothing is written without a campaign;
    // false then and when the file cannot be written (the old file is kept).
    bool SaveCampaign(const char* path, const char16_t* title, CQuestManager* quests);

    // Copies at most the saved characters of a title.
    void SetTitle(const char16_t* title);
};

// The game object's campaign save record, which a quest's army reset replaces; installed by the
// game object, null before.
extern CGameData* gGameData;
// Called after a quest's reset army has replaced the player's army (the game object selects the
// first squad); null for nothing.
typedef void (*TArmyResetHook)();
extern TArmyResetHook gArmyResetHook;

// Writes the title as the SAVENAME line of a save or army file.
void WriteSaveTitle(FILE* file, const char16_t* title);
