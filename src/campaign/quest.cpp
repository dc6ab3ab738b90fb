// Reading one quest chunk, in the order of its keys, and the quest's lines of a campaign save.
#include "campaign/quest.h"

#include "gamedata/rule_files.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Turns one parsed chunk into a quest, reading expressions, texts, battles and flags in turn. The
// name is stored first, in upper case, because the later messages and the chain check read it.
// Counts and lengths of the repeated keys and texts are checked before they go into the fixed
// arrays, and a fault ends in Fail, which does not return. After loading, a quest exchanges its
// completed and seen flags with a save.
constexpr u32 QUEST_TAG_SIZE = 16;
constexpr u32 QUEST_MESSAGE_SIZE = 512;
// The name part that marks a chain's first member.
constexpr const char* CHAIN_FIRST_STEP = "0";
// The symbol that names the variables the game keeps itself; never in a quest's name.
constexpr char RESERVED_NAME_SYMBOL = '$';
} // namespace

CQuest::CQuest(CParserFile& file, CParserChunk* chunk, CScriptHelper& variables, s32 id,
               const char* fileName)
    : mId(id), mArea(0), mPrereqs(), mResults(), mBattles(), mResetArmy(nullptr), mGold(0),
      mChainIndex(0), mChainStep(0), mPostBattle(), mRepeatable(0), mCompleted(0), mSeen(0),
      mEndCampaignSide(END_CAMPAIGN_NONE), mFileName(fileName)
{
    memset(mTextId, 0, sizeof(mTextId));
    memset(mName, 0, sizeof(mName));
    memset(mMovie, 0, sizeof(mMovie));
    strcpy(mName, chunk->mName);
    ParserStrUpper(mName);
    if (strchr(mName, RESERVED_NAME_SYMBOL) != nullptr)
    {
        Fail("Cannot use the symbol $ in a quest name [%s]", mName);
    }
    ReadExpressions(file, chunk, variables);
    ReadTexts(file, chunk);
    ReadBattles(file, chunk);
    ReadFlags(file, chunk);
    // The path belongs to the caller, which builds it in a local buffer for each file, so the
    // pointer must not outlive the constructor.
    mFileName = nullptr;
}

CQuest::~CQuest()
{
    free(mResetArmy);
}

u32 CQuest::BattleCount() const
{
    u32 count = 0;
    // Names fill the array from the front, so names "A" and "B" give 2; a full array has no empty
    // name and ends at the limit.
    while (count < MAX_QUEST_BATTLES && mBattles[count][0] != 0)
    {
        ++count;
    }
    return count;
}

void CQuest::Fail(const char* format, ...) const
{
    char message[QUEST_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    FatalError("%s\nQuest file: %s", message, mFileName != nullptr ? mFileName : "");
}

void CQuest::CopyName(char* field, const char* value, const char* tooLong) const
{
    // The comparison leaves room for the terminator: 31 characters fit, 32 stop the program. The
    // tooLong format must take the value first and the quest name second.
    if (strlen(value) >= QUEST_NAME_SIZE)
    {
        Fail(tooLong, value, mName);
    }
    strcpy(field, value);
}

void CQuest::RequirePlainName(const char* what, const char* name) const
{
    if (!IsPlainFileName(name))
    {
        Fail("The %s name (%s) of quest %s may not hold \"\\\", \"/\" or \"..\"", what, name,
             mName);
    }
}

void CQuest::ReadExpressions(CParserFile& file, CParserChunk* chunk, CScriptHelper& variables)
{
    variables.SetSourcePosition(mFileName, static_cast<s4>(chunk->mLine));
    const char* text = nullptr;
    // The loop relies on GetString moving to a further PRE line at each call and failing after the
    // last one. The limit is tested after the fetch, so four tests pass and a fifth stops the
    // program.
    for (u32 count = 0; file.GetString(chunk, "PRE", &text); ++count)
    {
        if (count == MAX_QUEST_PREREQS)
        {
            Fail("Too many prereqs in %s", mName);
        }
        mPrereqs[count] = variables.ParseTest(text);
    }
    for (u32 count = 0; file.GetString(chunk, "RESULT", &text); ++count)
    {
        if (count == MAX_QUEST_RESULTS)
        {
            Fail("Too many results in %s", mName);
        }
        mResults[count] = variables.ParseAssignment(text);
    }
    // Drops the borrowed path again, since the helper outlives it.
    variables.SetSourcePosition(nullptr, 0);
}

void CQuest::ReadTexts(CParserFile& file, CParserChunk* chunk)
{
    const char* text = nullptr;
    if (!file.GetString(chunk, "STRING", &text))
    {
        Fail("Missing STRING name in %s", mName);
    }
    if (strlen(text) >= QUEST_NAME_SIZE)
    {
        Fail("STRING name is too long in %s (max %d)", mName, QUEST_NAME_SIZE - 1);
    }
    strcpy(mTextId, text);
    file.GetInt(chunk, "AREA", &mArea);
    // A quest without MOVIE takes its STRING value as the movie, so that value must then pass the
    // plain name check too.
    const char* movie = mTextId;
    if (file.GetString(chunk, "MOVIE", &text))
    {
        movie = text;
    }
    CopyName(mMovie, movie, "Movie name (%s) is too long in quest %s");
    RequirePlainName("movie", mMovie);
}

void CQuest::ReadBattles(CParserFile& file, CParserChunk* chunk)
{
    const char* text = nullptr;
    for (u32 count = 0; file.GetString(chunk, "BATTLE", &text); ++count)
    {
        if (count == MAX_QUEST_BATTLES)
        {
            Fail("Too many battles in quest %s", mName);
        }
        CopyName(mBattles[count], text, "Battle name (%s) too long in quest %s");
        RequirePlainName("battle", mBattles[count]);
        char tag[QUEST_TAG_SIZE];
        // The number counts from 0 like the array: the second battle looks for POST1 and fills
        // mPostBattle[1].
        _snprintf(tag, sizeof(tag), "POST%u", count);
        bool post = false;
        if (file.GetBool(chunk, tag, &post))
        {
            mPostBattle[count] = post;
        }
    }
}

void CQuest::ReadFlags(CParserFile& file, CParserChunk* chunk)
{
    bool flag = false;
    if (file.GetBool(chunk, "CHAIN", &flag) && flag)
    {
        // The search takes the first underscore, so "ELF_0" passes while "ELF_WAR_0" fails,
        // "WAR_0" not being "0". The chain's prefix therefore holds one underscore, at its end.
        const char* step = strchr(mName, '_');
        if (step == nullptr || strcmp(step + 1, CHAIN_FIRST_STEP) != 0)
        {
            Fail("CHAIN quest [%s] must end in  _0 (and the chain be in order, _1, _2, etc)",
                 mName);
        }
        // Step 1 marks the chain's opener for the manager, which gives out the chain number and
        // the steps of the other members.
        mChainStep = 1;
    }
    flag = false;
    if (file.GetBool(chunk, "REPEATABLE", &flag))
    {
        mRepeatable = flag;
    }
    flag = false;
    // Read before ENDCAMPAIGNSIDE, so that ENDCAMPAIGN alone means side 1 and an explicit side
    // replaces it.
    if (file.GetBool(chunk, "ENDCAMPAIGN", &flag) && flag)
    {
        mEndCampaignSide = 1;
    }
    file.GetInt(chunk, "ENDCAMPAIGNSIDE", &mEndCampaignSide);
    if (mEndCampaignSide < END_CAMPAIGN_NONE || mEndCampaignSide > MAX_END_CAMPAIGN_SIDE)
    {
        Fail("Invalid EndCampaignSide value in quest %s", mName);
    }
    // The name is copied last, so that no fault of a later key leaves it behind.
    const char* army = nullptr;
    if (file.GetString(chunk, "RESETARMY", &army))
    {
        RequirePlainName("reset army", army);
    }
    file.GetInt(chunk, "GOLD", &mGold);
    if (army != nullptr)
    {
        mResetArmy = strdup(army);
        VASSERT(mResetArmy && "Out of memory for a quest's army name");
    }
}

void CQuest::SaveState(FILE* file) const
{
    // The manager finds the quest again by this name, not by its place in the save.
    fprintf(file, "%s %s\n", "NAME", mName);
    fprintf(file, "%s %s\n", "COMPLETE", mCompleted ? "TRUE" : "FALSE");
    fprintf(file, "%s %s\n", "SEEN", mSeen ? "TRUE" : "FALSE");
}

void CQuest::LoadState(CParserFile& file, CParserChunk* chunk)
{
    bool flag = false;
    if (file.GetBool(chunk, "COMPLETE", &flag))
    {
        mCompleted = flag;
    }
    flag = false;
    if (file.GetBool(chunk, "SEEN", &flag))
    {
        mSeen = flag;
    }
}
