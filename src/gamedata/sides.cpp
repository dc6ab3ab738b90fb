// Reading "DATA\SIDES.TXT": every chunk, in file order, is the next side.
#include "gamedata/side_data.h"

#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstring>

namespace
{
// Turns the chunks of the sides file into the side table that armies and squad templates index by
// number. LoadSides clears the table, checks the chunk count against its size and hands chunk c
// with entry c to ReadSide, so the order of the chunks fixes the side numbers. ReadSide relies on
// the entry being zeroed beforehand.
void ReadSide(CParserFile& file, CParserChunk* chunk, TSideDef* side)
{
    if (strlen(chunk->Name()) >= SIDE_NAME_SIZE)
    {
        FatalError("Side Name is too long (%s)", chunk->Name());
    }
    strcpy(side->mName, chunk->Name());
    ParserStrUpper(side->mName);
    const char* prefix = nullptr;
    if (!file.GetString(chunk, "STRING", &prefix))
    {
        FatalError("Missing STRING tag in side %s", chunk->Name());
    }
    // Copies at most 63 characters; the zero left by the memset in LoadSides ends a longer prefix.
    strncpy(side->mStringPrefix, prefix, SIDE_NAME_SIZE - 1);
    ParserStrUpper(side->mStringPrefix);
    // Set ahead of the reads, because the zero from the memset could be a given mask.
    side->mDecorShieldMask = -1;
    file.GetInt(chunk, "DECOR", &side->mDecor);
    file.GetInt(chunk, "AWAYDECOR", &side->mAwayDecor);
    file.GetInt(chunk, "DECORSHIELDMASK", &side->mDecorShieldMask);
    file.GetInt(chunk, "UICOLOURINDEX", &side->mUIColourIndex);
    file.GetUnsigned(chunk, "SKIRMISHFLAGS", &side->mSkirmishFlags);
    file.GetHex(chunk, "MINIMAPCOLOUR", &side->mMinimapColour);
    file.GetHex(chunk, "MINIMAPCOLOURAWAY", &side->mMinimapColourAway);
}
} // namespace

void CSideData::LoadSides()
{
    memset(mSides, 0, sizeof(mSides));
    mNumSides = 0;
    CParserFile file(SIDES_FILE, true);
    // The side table has room for this many; a file with more would be written past it.
    if (static_cast<u32>(file.GetChunkCount()) > MAX_SIDES)
    {
        FatalError("Too many sides in %s: %d, at most %u", SIDES_FILE, file.GetChunkCount(),
                   MAX_SIDES);
    }
    for (int c = 0; c < file.GetChunkCount(); ++c)
    {
        ReadSide(file, file.GetChunk(c), &mSides[c]);
        ++mNumSides;
    }
}
