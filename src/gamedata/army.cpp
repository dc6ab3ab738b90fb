// Army and army squad records, and their text form: the lines of an "[ARMY]" chunk. Sides,
// addons and skills are stored by name, so that stored armies survive a reordering of the rule
// tables; an addon or skill that no longer exists is dropped without a message. A fault of the
// text's form stops the program in a file of the data set and refuses the army in an outside
// file (a save or army file), as the chunked-file reader decides; a refusal names the file and
// leaves the army that was to be filled as it was.
#include "gamedata/army.h"

#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

// The problem of a refused army holds the file's path, a colon and a blank, and the reason.
static_assert(ARMY_PROBLEM_SIZE >= PARSER_PATH_SIZE + 2 + ARMY_REASON_SIZE);

namespace
{
// Room for the numbered tags ("SQUAD19_ADDON1").
constexpr u32 ARMY_TAG_SIZE = 32;
const char* const gArmyFlagTags[] = {"HEAL", "COMP", "SCEN", "PRIZE"};

void Tag(char (&tag)[ARMY_TAG_SIZE], const char* format, u32 number)
{
    snprintf(tag, sizeof(tag), format, number);
}

void Tag(char (&tag)[ARMY_TAG_SIZE], const char* format, u32 squad, u32 kind)
{
    snprintf(tag, sizeof(tag), format, squad, kind);
}

// The army's four flag bytes, in the order of their tags.
u8* ArmyFlag(CArmy& army, u32 flag)
{
    u8* flags[] = {&army.mHeal, &army.mComp, &army.mScen, &army.mPrize};
    return flags[flag];
}

void WriteSquad(FILE* file, const CArmySquad& squad, u32 index)
{
    char tag[ARMY_TAG_SIZE];
    Tag(tag, "SQUAD%u", index);
    WriteBinaryTag(file, tag, &squad, SQUAD_HEAD_BYTES);
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (squad.mAddons[kind] != 0)
        {
            Tag(tag, "SQUAD%u_ADDON%u", index, kind);
            fprintf(file, "%s %s\n", tag,
                    gSideData->GetAddon(kind, squad.mAddons[kind] - 1)->mName);
        }
    }
    Tag(tag, "SQUAD%u_BONUS", index);
    for (u32 bonus = 0; bonus < MAX_KALDER_BONUSES; ++bonus)
    {
        if (squad.HasBonus(bonus))
        {
            fprintf(file, "%s %s\n", tag, gSideData->GetBonus(bonus)->mName);
        }
    }
}

// The squad's addons by name: a slot the head holds must have its line; a name that is no
// longer in the table empties the slot. False on a fault of the file's form.
bool ReadSquadAddons(CParserFile& file, CParserChunk* chunk, CArmySquad& squad, u32 index)
{
    char tag[ARMY_TAG_SIZE];
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (squad.mAddons[kind] == 0)
        {
            continue;
        }
        Tag(tag, "SQUAD%u_ADDON%u", index, kind);
        const char* name = nullptr;
        if (!file.GetString(chunk, tag, &name))
        {
            file.Fault("Missing squad addon tag.  Could be an old savegame?");
            return false;
        }
        int found = gSideData->FindAddon(kind, name);
        squad.mAddons[kind] = found < 0 ? 0 : static_cast<u32>(found) + 1;
    }
    return true;
}

// The squad's skills by name: the first line replaces the skills of the head.
void ReadSquadSkills(CParserFile& file, CParserChunk* chunk, CArmySquad& squad, u32 index)
{
    char tag[ARMY_TAG_SIZE];
    Tag(tag, "SQUAD%u_BONUS", index);
    const char* name = nullptr;
    bool first = true;
    while (file.GetString(chunk, tag, &name))
    {
        if (first)
        {
            memset(squad.mSkills, 0, sizeof(squad.mSkills));
            first = false;
        }
        int found = gSideData->FindBonus(name);
        if (found >= 0)
        {
            squad.SetBonus(static_cast<u32>(found));
        }
    }
}

// The header lines up to the flags. False on a fault of the file's form.
bool ReadHeader(CArmy& army, CParserFile& file, CParserChunk* chunk)
{
    file.GetBinary(chunk, "NAME", army.mName, ARMY_NAME_BYTES);
    file.GetUnsigned(chunk, "SQUADCOUNT", &army.mSquadCount);
    file.GetUnsigned(chunk, "SKIRMISHLEVELS", &army.mSkirmishLevels);
    const char* side = nullptr;
    if (!file.GetString(chunk, "SIDE", &side))
    {
        file.Fault("Failed to find a SIDE entry in army");
        return false;
    }
    int found = gSideData->FindSide(side);
    if (found < 0)
    {
        file.Fault("Failed to find the side %s of an army", side);
        return false;
    }
    army.mSide = static_cast<u32>(found);
    file.GetInt(chunk, "REZ0", &army.mGold);
    char tag[ARMY_TAG_SIZE];
    for (u32 c = 0; c < MAX_CARDS; ++c)
    {
        Tag(tag, "CARD%u", c);
        file.GetUnsigned(chunk, tag, &army.mCards[c]);
    }
    for (u32 d = 0; d < DECK_SLOTS; ++d)
    {
        Tag(tag, "DECK%u", d);
        file.GetUnsigned(chunk, tag, &army.mDeck[d]);
    }
    for (u32 m = 0; m < RECRUIT_MASKS; ++m)
    {
        Tag(tag, "MASK%u", m);
        file.GetUnsigned(chunk, tag, &army.mRecruitMasks[m]);
    }
    file.GetInt(chunk, "TYPE", &army.mArmySize);
    for (u32 f = 0; f < std::size(gArmyFlagTags); ++f)
    {
        file.GetByte(chunk, gArmyFlagTags[f], ArmyFlag(army, f));
    }
    return true;
}

// The squads in use, whose count is within the record. False on a fault of the file's form.
bool ReadSquads(CArmy& army, CParserFile& file, CParserChunk* chunk)
{
    char tag[ARMY_TAG_SIZE];
    for (u32 s = 0; s < army.mSquadCount; ++s)
    {
        Tag(tag, "SQUAD%u", s);
        file.GetBinary(chunk, tag, &army.mSquads[s], SQUAD_HEAD_BYTES);
        if (!ReadSquadAddons(file, chunk, army.mSquads[s], s))
        {
            return false;
        }
        ReadSquadSkills(file, chunk, army.mSquads[s], s);
    }
    return true;
}

// Says why the army of the file is refused, naming the file; always false.
bool Refuse(const CParserFile& file, char* problem, u32 problemSize, const char* text)
{
    LogWarning("The army is refused: %s: %s", file.Path(), text);
    if (problem != nullptr && problemSize > 0)
    {
        snprintf(problem, problemSize, "%s: %s", file.Path(), text);
    }
    return false;
}

// Reads the chunk into the record, which starts empty; false with the reason in text when the
// file's form or the rules refuse it.
bool ReadArmy(CArmy& army, CParserFile& file, CParserChunk* chunk, EArmyFielding fielding,
              char* text, u32 size)
{
    if (file.HasFault() || !ReadHeader(army, file, chunk))
    {
        snprintf(text, size, "%s", file.mFault);
        return false;
    }
    // The record holds this many squads; a larger count would read past it.
    if (army.mSquadCount > MAX_ARMY_SQUADS)
    {
        snprintf(text, size, "SQUADCOUNT %u is more than the %u squads of an army",
                 army.mSquadCount, MAX_ARMY_SQUADS);
        return false;
    }
    // An empty value of an outside file reads as missing and is kept as its fault.
    if (!ReadSquads(army, file, chunk) || file.HasFault())
    {
        snprintf(text, size, "%s", file.mFault);
        return false;
    }
    return !FindArmyProblem(*gSideData, army, text, size, fielding);
}
} // namespace

CArmySquad::CArmySquad()
{
    memset(static_cast<void*>(this), 0, SQUAD_HEAD_BYTES);
}

void CArmySquad::SetBonus(u32 bonus)
{
    VASSERT(bonus < MAX_KALDER_BONUSES);
    mSkills[bonus / 8] |= static_cast<u8>(1u << (bonus % 8));
}

void CArmySquad::ClearBonus(u32 bonus)
{
    VASSERT(bonus < MAX_KALDER_BONUSES);
    mSkills[bonus / 8] &= static_cast<u8>(~(1u << (bonus % 8)));
}

CArmy::CArmy()
{
    memset(static_cast<void*>(this), 0, sizeof(*this));
}

void CArmy::Write(FILE* file) const
{
    WriteBinaryTag(file, "NAME", mName, ARMY_NAME_BYTES);
    fprintf(file, "%s %u\n", "SQUADCOUNT", mSquadCount);
    fprintf(file, "%s %u\n", "SKIRMISHLEVELS", mSkirmishLevels);
    fprintf(file, "%s %s\n", "SIDE", gSideData->GetSide(mSide)->mName);
    fprintf(file, "%s %d\n", "REZ0", mGold);
    char tag[ARMY_TAG_SIZE];
    for (u32 c = 0; c < MAX_CARDS; ++c)
    {
        Tag(tag, "CARD%u", c);
        fprintf(file, "%s %u\n", tag, mCards[c]);
    }
    for (u32 d = 0; d < DECK_SLOTS; ++d)
    {
        Tag(tag, "DECK%u", d);
        fprintf(file, "%s %u\n", tag, mDeck[d]);
    }
    for (u32 m = 0; m < RECRUIT_MASKS; ++m)
    {
        Tag(tag, "MASK%u", m);
        fprintf(file, "%s %u\n", tag, mRecruitMasks[m]);
    }
    fprintf(file, "%s %d\n", "TYPE", mArmySize);
    const u8 flags[] = {mHeal, mComp, mScen, mPrize};
    static_assert(std::size(flags) == std::size(gArmyFlagTags));
    for (u32 f = 0; f < std::size(gArmyFlagTags); ++f)
    {
        fprintf(file, "%s %d\n", gArmyFlagTags[f], flags[f]);
    }
    for (u32 s = 0; s < mSquadCount; ++s)
    {
        WriteSquad(file, mSquads[s], s);
    }
}

bool CArmy::Read(CParserFile& file, CParserChunk* chunk, char* problem, u32 problemSize,
                 EArmyFielding fielding)
{
    // Read apart, so that a refused file leaves the army it was read into as it was.
    std::unique_ptr<CArmy> read(new CArmy());
    char text[ARMY_REASON_SIZE];
    if (!ReadArmy(*read, file, chunk, fielding, text, sizeof(text)))
    {
        return Refuse(file, problem, problemSize, text);
    }
    *this = *read;
    return true;
}
