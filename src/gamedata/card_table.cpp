// The card table and reading a card file.
#include "gamedata/card_table.h"

#include "gamedata/army.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Expects card.mName to be filled in already, because the error messages print it.
void ReadCardFlags(CParserFile& file, CParserChunk* chunk, TCardDef& card)
{
    file.GetUnsigned(chunk, "STRING", &card.mStringId);
    file.GetInt(chunk, "DURATION", &card.mDuration);
    file.GetBool(chunk, "PLACED", &card.mPlaced);
    file.GetBool(chunk, "DEPLOYMENT", &card.mDeployment);
    file.GetBool(chunk, "MULTIPLAYER", &card.mMultiplayer);
    s32 sound = 0;
    if (file.GetInt(chunk, "SFX", &sound))
    {
        // Checked while still a signed 32-bit number: after the cast to u8, 256 would turn into 0
        // and 257 into 1. A card without a sound keeps the 0 of the new table, which no SFX line
        // can set.
        if (sound < MIN_CARD_SOUND || sound > MAX_CARD_SOUND)
        {
            FatalError("SFX value in card %s is too large (max 255) or is <1", card.mName);
        }
        card.mSound = static_cast<u8>(sound);
    }
    s32 placement = 0;
    if (file.GetInt(chunk, "UNITPLACEMENT", &placement))
    {
        if (placement < 0 || placement > static_cast<s32>(MAX_UNIT_PLACEMENT))
        {
            FatalError("Invalid UNITPLACEMENT value in cards file (%d)", placement);
        }
        card.mUnitPlacement = static_cast<u8>(placement);
    }
    // Has to come after the placement is read, since it compares all three values.
    if (card.mDeployment && (card.mPlaced || card.mUnitPlacement != 0))
    {
        FatalError("Card cannot be DEPLOYMENT and also PLACED or UNITPLACEMENT: %s", card.mName);
    }
}
} // namespace

// Zeroing every card matters to LoadCards, which adds bits to mSquadTypes without clearing it
// first.
CCardTable::CCardTable() : mCards{}, mCardCount(0) {}

int CCardTable::FindCard(const char* name) const
{
    for (u32 i = 0; i < mCardCount; ++i)
    {
        if (_stricmp(mCards[i].mName, name) == 0)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer leads into the table itself, so it dies when LoadCards replaces the table. The index
// counts from 0, while deck slots store it plus one.
const TCardDef* CCardTable::GetCard(u32 index) const
{
    // clang-format off
    VASSERT(index<mCardCount);
    // clang-format on
    return &mCards[index];
}

void CSideData::LoadCards(const char* fileName)
{
    delete mCardTable;
    mCardTable = new CCardTable();
    CParserFile file(fileName, true);
    // The limit is 127, one below the array size, so the highest index a file can fill is 126.
    if (static_cast<u32>(file.GetChunkCount()) > MAX_CARDS_IN_FILE)
    {
        FatalError("Too many cards defined in the card file");
    }
    mCardTable->mCardCount = static_cast<u32>(file.GetChunkCount());
    for (int c = 0; c < file.GetChunkCount(); ++c)
    {
        CParserChunk* chunk = file.GetChunk(c);
        TCardDef& card = mCardTable->mCards[c];
        card.mIndex = c;
        // 31 characters and the terminator just fill the field, so this must precede the strcpy.
        if (strlen(chunk->Name()) >= CARD_NAME_SIZE)
        {
            FatalError("Card name %s is too long (max 31 chars)", chunk->Name());
        }
        // The name also names the card's script file.
        RequirePlainFileName(chunk->Name(), fileName, chunk->mLine);
        strcpy(card.mName, chunk->Name());
        ReadCardFlags(file, chunk, card);
        const char* type = nullptr;
        while (file.GetString(chunk, "UNITTYPE", &type))
        {
            int found = FindSquadType(type);
            if (found < 0)
            {
                FatalError("Unknown squad type %s in cards file", type);
            }
            // A card may list several types, each adding its bit: types 2 and 5 give 4 | 32 = 36.
            // Naming a type twice changes nothing.
            card.mSquadTypes |= 1u << found;
        }
        if (card.mMultiplayer && card.mDeployment)
        {
            FatalError("Card %s is set for multiplayer but also for deployment phase use.  CANNOT "
                       "use deployment phase cards in multiplayer.",
                       card.mName);
        }
    }
}

void RemoveNonMultiplayerCards(CArmy* army)
{
    const CCardTable* table = gSideData->mCardTable;
    for (u32 c = 0; c < MAX_CARDS; ++c)
    {
        if (army->mCards[c] == 0)
        {
            continue;
        }
        VASSERT(table != nullptr && "An army owns cards only once a card file is loaded");
        // GetCard asserts that the index is below the card count, so the army's counts must belong
        // to the table now loaded.
        if (!table->GetCard(c)->mMultiplayer)
        {
            army->mCards[c] = 0;
            for (u32& slot : army->mDeck)
            {
                // Slots hold the index plus one, with 0 for empty: card 4 is stored as 5. The scan
                // goes on after a match because several slots may hold the same card.
                if (slot == c + 1)
                {
                    slot = 0;
                }
            }
        }
    }
}
