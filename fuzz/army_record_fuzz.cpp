// Fuzzes the check of an army record as the peer sends it: raw bytes in, and a record the check
// passes is put through the rules the receiver applies to it (its costs and levels against the
// battle's limits, the cards two-player battles do not allow, every squad's stats and skills,
// the experience a won battle adds). None of it may reach an assertion.
#include "fuzz_support.h"
#include "gamedata/army.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "rule_tables_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CArmy> army(new CArmy());
    memcpy(static_cast<void*>(army.get()), data, size < sizeof(CArmy) ? size : sizeof(CArmy));
    char problem[ARMY_PROBLEM_SIZE];
    if (FindArmyProblem(*gSideData, *army, problem, sizeof(problem)))
    {
        return 0;
    }
    std::unique_ptr<CArmy> other(new CArmy());
    TBattleSetup battle = {{other.get(), army.get()}, {1, 1}, nullptr, 0, nullptr};
    bool clean = RunFuzzBody(
        [&]()
        {
            RemoveNonMultiplayerCards(army.get());
            gSideData->CheckArmyLimits(1, battle);
            for (u32 s = 0; s < army->mSquadCount; ++s)
            {
                for (u32 stat = 0; stat < eStatMaxStats; ++stat)
                {
                    army->mSquads[s].GetStat(stat);
                }
                army->mSquads[s].GetBonusTagTotal(esdBonusAttack0);
                army->mSquads[s].AddExperience(static_cast<u32>(size));
                army->mSquads[s].GainLevel();
            }
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
