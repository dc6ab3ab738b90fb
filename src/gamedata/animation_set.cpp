// Animation set records, and reading "DATA\ANIMATIONS.TXT" into the side data.
#include "gamedata/animation_set.h"

#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

// Indexed by eAnimKind, so the order here must follow the enum: reordering one without the other
// files animations under the wrong kind.
const char* const gAnimKindTags[eAnimMaxKinds] = {"WAIT",  "WALK",    "FIGHT",    "SHOOT",
                                                  "DYING", "ROUTING", "CHARGING", "H2HWAIT"};
const char* const gAnimKindNames[eAnimMaxKinds] = {"Wait",  "Walk",    "Fight",    "Shoot",
                                                   "Dying", "Routing", "Charging", "H2HWait"};

namespace
{
// Room for "%s%d" of the longest kind name and a variant.
constexpr u32 ANIM_NAME_TEXT_SIZE = 32;

// One line "<unused> <action frame> <death mask> <name>" of a kind into the set's next entry.
void ReadAnimation(CAnimationSet& set, u32 kind, const char* value)
{
    // The first number is parsed only to reach the fields after it, yet a line without it fails
    // the count of four.
    int unused = 0;
    int actionFrame = 0;
    int deathMask = 0;
    char name[PARSER_FILE_MAX_VALUE] = {};
    if (sscanf(value, " %d %d %d %255s", &unused, &actionFrame, &deathMask, name) != 4)
    {
        FatalError("Bad line in %s for anim %s", set.mName, gAnimKindTags[kind]);
    }
    // A mask of -1 in the file is stored as 0, the same value an unset entry has.
    if (deathMask == -1)
    {
        deathMask = 0;
    }
    if (strlen(name) >= ANIM_ENTRY_NAME_SIZE)
    {
        FatalError("Animation tag %s is too long (max 15) in %s anim %s", name, set.mName,
                   gAnimKindTags[kind]);
    }
    // Checked before the slot is taken, because a ninth variant would land in the first slot of
    // the next kind.
    if (set.mCounts[kind] >= MAX_ANIM_VARIANTS)
    {
        FatalError("Too many animations defined for %s in set %s", gAnimKindTags[kind], set.mName);
    }
    // Each kind owns eight consecutive slots. The fourth FIGHT line (kind 2, count 3) goes to 2 *
    // 8 + 3 = 19, and the count then becomes 4.
    CAnimSetEntry& entry = set.mEntries[kind * MAX_ANIM_VARIANTS + set.mCounts[kind]++];
    entry.mActionFrame = static_cast<s16>(actionFrame);
    entry.mDeathMask = static_cast<s16>(deathMask);
    strcpy(entry.mName, name);
    ParserStrUpper(entry.mName);
}
} // namespace

CAnimSetEntry::CAnimSetEntry()
    : mReserved(0), mFrameCount(0), mActionFrame(-1), mDeathMask(0), mName{}
{
}

CAnimationSet::CAnimationSet() : mCounts{}, mName{} {}

void CSideData::LoadAnimationSets(const char* fileName)
{
    // ReadAnimation appends after the current counts, so a repeated load must start from empty
    // sets.
    ClearAnimationSets();
    std::unique_ptr<CParserFile> file(new CParserFile(fileName, true));
    // clang-format off
    VASSERT(file->GetChunkCount() <= MAX_ANIMATION_SETS && "Too many animation sets found...");
    // clang-format on
    for (int c = 0; c < file->GetChunkCount(); ++c)
    {
        CParserChunk* chunk = file->GetChunk(c);
        CAnimationSet& set = mAnimationSets[c];
        // Names must be unique regardless of case, since addons look up their set by a
        // case-insensitive name.
        for (int earlier = 0; earlier < c; ++earlier)
        {
            if (_stricmp(mAnimationSets[earlier].mName, chunk->Name()) == 0)
            {
                FatalError("Found a duplicate animation set name %s", chunk->Name());
            }
        }
        strcpy(set.mName, chunk->Name());
        for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
        {
            const char* value = nullptr;
            // A tag may repeat, one variant per line in file order; a kind without lines adds
            // none.
            while (file->GetString(chunk, gAnimKindTags[kind], &value))
            {
                ReadAnimation(set, kind, value);
            }
        }
    }
    // ReadAddonLinks searches only this many sets, so the sets must be loaded before the addons.
    mNumAnimationSets = static_cast<u32>(file->GetChunkCount());
}

// The text lives in one static buffer, so the next valid call overwrites it; copy it to keep it.
const char* CSideData::GetAnimName(u32 index)
{
    static char text[ANIM_NAME_TEXT_SIZE];
    if (index >= MAX_ANIM_ENTRIES)
    {
        return "Invalid Animation!";
    }
    // Reverses the slot layout: index 19 gives kind 19 / 8 = 2 and variant 19 % 8 = 3, so
    // "Fight3".
    snprintf(text, sizeof(text), "%s%u", gAnimKindNames[index / MAX_ANIM_VARIANTS],
             index % MAX_ANIM_VARIANTS);
    return text;
}
