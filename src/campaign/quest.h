// One quest of a campaign: read from one chunk of a quest file ("quest*.txt" in the campaign
// folder), offered in an area of the campaign map while its prerequisites hold, with up to four
// battles, a movie, results that change the campaign variables when it is completed, and an
// optional place in a numbered chain of quests that open one after another. The quest manager
// owns the quests and decides availability and completion; a quest reads its keys and keeps its
// state.
//
// A fault in a quest chunk stops the program with a message that names the quest and the file,
// as every fault of a campaign's quest files does. Names that become paths (battles, the movie,
// the reset army) are refused when they could reach outside the campaign folder.
#pragma once

#include "kernel/script_helper.h"
#include "kernel/types.h"

#include <cstdio>

class CParserChunk;
class CParserFile;

constexpr u32 QUEST_NAME_SIZE = 32;
constexpr u32 MAX_QUEST_PREREQS = 4;
constexpr u32 MAX_QUEST_RESULTS = 4;
constexpr u32 MAX_QUEST_BATTLES = 4;
// End-campaign sides: the campaign goes on, or ends with side 1 or 2 deciding.
constexpr s32 END_CAMPAIGN_NONE = 0;
constexpr s32 MAX_END_CAMPAIGN_SIDE = 2;

class CQuest
{
public:
    s32 mId;                                           // load order, from 1
    char mTextId[QUEST_NAME_SIZE];                     // STRING: the title; "%s_TEXT" is its text
    s32 mArea;                                         // AREA
    TScriptExpression mPrereqs[MAX_QUEST_PREREQS];     // PRE tests; operator 0 = unused
    TScriptExpression mResults[MAX_QUEST_RESULTS];     // RESULT assignments; operator 0 = unused
    char mBattles[MAX_QUEST_BATTLES][QUEST_NAME_SIZE]; // BATTLE scenario names
    char mName[QUEST_NAME_SIZE];                       // the chunk name, upper case
    char mMovie[QUEST_NAME_SIZE];                      // MOVIE, else the STRING value
    char* mResetArmy;                                  // RESETARMY (malloc), or null
    s32 mGold;                                         // GOLD
    u16 mChainIndex;                                   // chain number from 1; 0 outside chains
    u16 mChainStep;                                    // member n has step n + 1; 0 outside chains
    u8 mPostBattle[MAX_QUEST_BATTLES];                 // POST<n>: battle n has a post-battle text
    u8 mRepeatable;                                    // REPEATABLE
    u8 mCompleted;
    u8 mSeen;
    s32 mEndCampaignSide; // ENDCAMPAIGN, ENDCAMPAIGNSIDE

    // Reads the quest of a chunk, compiling its expressions into the campaign's variables.
    // fileName names the quest file in messages.
    CQuest(CParserFile& file, CParserChunk* chunk, CScriptHelper& variables, s32 id,
           const char* fileName);
    ~CQuest();
    CQuest(const CQuest&) = delete;
    CQuest& operator=(const CQuest&) = delete;

    bool HasBattle() const { return mBattles[0][0] != 0; }
    // The number of the quest's battles, from its first empty name.
    u32 BattleCount() const;

    // The quest's "[Q_%d]" lines of a campaign save: NAME, COMPLETE and SEEN.
    void SaveState(FILE* file) const;
    // COMPLETE and SEEN, each only when present.
    void LoadState(CParserFile& file, CParserChunk* chunk);

private:
    void ReadExpressions(CParserFile& file, CParserChunk* chunk, CScriptHelper& variables);
    void ReadTexts(CParserFile& file, CParserChunk* chunk);
    void ReadBattles(CParserFile& file, CParserChunk* chunk);
    void ReadFlags(CParserFile& file, CParserChunk* chunk);
    // Copies a value into a name field of QUEST_NAME_SIZE, stopping with the message (formatted
    // with the value and the quest's name) when it is too long.
    void CopyName(char* field, const char* value, const char* tooLong) const;
    // Stops with the message when the name could reach outside the campaign folder.
    void RequirePlainName(const char* what, const char* name) const;
    [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const char* mFileName; // while the quest is read
};
