// Fuzzes the checks of the card commands a two-player battle receives from the peer: the two
// armies' owned cards and decks and one lock-step command come from the input. A deck command
// the check passes is taken over, a card play it passes looks its card up, as the battle view's
// executors do; neither may reach an assertion.
#include "battle/battle_command.h"
#include "battleview/battle_display.h"
#include "fuzz_support.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "rule_tables_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Per side: a byte of owned-card flags, then eight deck values of one byte each.
constexpr size_t SIDE_BYTES = 1 + DECK_SLOTS;

void FillArmy(CArmy* army, const uint8_t* bytes)
{
    for (u32 card = 0; card < 8; ++card)
    {
        army->mCards[card] = (bytes[0] >> card) & 1;
    }
    for (u32 i = 0; i < DECK_SLOTS; ++i)
    {
        army->mDeck[i] = bytes[1 + i];
    }
}

void LookUpDeck(const CArmy& army)
{
    for (u32 value : army.mDeck)
    {
        if (value != 0)
        {
            gSideData->mCardTable->GetCard(value - 1);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 * SIDE_BYTES)
    {
        return 0;
    }
    std::unique_ptr<CArmy[]> armies(new CArmy[DISPLAY_SIDES]);
    FillArmy(&armies[0], data);
    FillArmy(&armies[1], data + SIDE_BYTES);
    SBattleCommand command = {};
    const size_t rest = size - 2 * SIDE_BYTES;
    memcpy(&command, data + 2 * SIDE_BYTES, rest < sizeof(command) ? rest : sizeof(command));
    const bool clean = RunFuzzBody(
        [&]()
        {
            if (IsDeckCommandValid(armies.get(), command))
            {
                CArmy& army = armies[command.mSide];
                memcpy(army.mDeck, &command.mArgs[1], sizeof(army.mDeck));
                LookUpDeck(army);
            }
            if (IsCardCommandValid(armies.get(), command))
            {
                const u32 value = armies[command.mSide].mDeck[command.mArgs[0]];
                gSideData->mCardTable->GetCard(value - 1);
            }
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
