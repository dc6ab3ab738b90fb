// Fuzzes the card file reader ("DATA\CARDS.TXT", or a campaign's own "CARDS.TXT") against rule
// tables that know two squad types: every card it keeps fits the table, is named by a plain
// file name (the name also names the card's script) and plays only on known squad types.
#include "fuzz_support.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "kernel/string_stuff.h"
#include "rule_tables_fixture.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* CARDS_FILE = "data/cards.txt";
constexpr u32 KNOWN_SQUAD_TYPES = 0x3;

void CheckCards(const CCardTable& table)
{
    if (table.mCardCount > MAX_CARDS_IN_FILE)
    {
        abort();
    }
    for (u32 i = 0; i < table.mCardCount; ++i)
    {
        const TCardDef& card = table.mCards[i];
        if (strnlen(card.mName, CARD_NAME_SIZE) >= CARD_NAME_SIZE || !IsPlainFileName(card.mName) ||
            (card.mSquadTypes & ~KNOWN_SQUAD_TYPES) != 0 || card.mIndex != s32(i))
        {
            abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    InitRuleFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunOnNamedTables(
        [&](CSideData& sides)
        {
            WriteFuzzFile(CARDS_FILE, data, size);
            sides.LoadCards("DATA\\CARDS.TXT");
            CheckCards(*sides.mCardTable);
        });
    return 0;
}
