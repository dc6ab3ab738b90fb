// The printing hooks of a mission script in the headless runner.
#include "mission_hooks.h"

#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "battle/combat.h"

#include <cstdio>
#include <string>

namespace
{
// Borrowed, not owned: the output must live until SetMissionOutput is called with null. Null means
// that no mission run is being printed.
const TBattleOutput* gMissionOutput = nullptr;

// Puts the current tick before the text, as in "40 mission Rain on". Without an output or a combat
// object the line is dropped, since there is no tick to read or nowhere to print.
void Print(const std::string& what)
{
    if (gMissionOutput != nullptr && gCombat != nullptr)
    {
        (*gMissionOutput)(std::to_string(gCombat->mTick) + " mission " + what);
    }
}

std::string Id(const CBattleSquad* squad)
{
    return std::to_string(ScriptSquadId(squad));
}

// Each number brings its own leading space, so the result can follow a name directly: {3, 1} gives
// " 3 1".
std::string Numbers(std::initializer_list<s32> values)
{
    std::string text;
    for (s32 value : values)
    {
        text += " " + std::to_string(value);
    }
    return text;
}

// The squad is optional here; it is named only when there is one.
std::string Effect(const char* name, s32 x, s32 y, s32 flags, const CBattleSquad* squad)
{
    return std::string(name) + Numbers({x, y, flags}) +
           (squad != nullptr ? " squad " + Id(squad) : "");
}

// Filled by position, so the entries must keep the order of the fields of TBattleScriptHooks.
const TBattleScriptHooks PRINTING_HOOKS = {
    [](s32 id, s32 font) {
        Print("ShowText" + Numbers({id, font}));
    },
    [](const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
    { Print("ShowEffect " + Effect(name, x, y, flags, squad)); },
    [](const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
    { Print("RemoveEffect " + Effect(name, x, y, flags, squad)); },
    [](CBattleSquad* squad, const char* skill)
    { Print("RewardSquadSkill " + Id(squad) + " " + skill); },
    [](CBattleSquad* squad, s32 type, s32 mask) {
        Print("RewardSquadAddon " + Id(squad) + Numbers({type, mask}));
    },
    [](s32 reward, s32 won) {
        Print("RewardSetWon" + Numbers({reward, won}));
    },
    [](CBattleSquad* squad, const char* skill)
    { Print("AddTempSquadSkill " + Id(squad) + " " + skill); },
    [](CBattleSquad* squad, const char* skill)
    { Print("RemoveTempSquadSkill " + Id(squad) + " " + skill); },
    [](s32 id, const char* skill, s32 gold, s32 weapons, s32 shields, s32 upgrades,
       const char* card)
    {
        Print("AddReward" + Numbers({id}) + " " + skill +
              Numbers({gold, weapons, shields, upgrades}) + " " + card);
    },
    [](CBattleSquad* squad) { Print("RemoveSquad " + Id(squad)); },
    [](s32 x, s32 y, float zoom, s32 steps) {
        // The zoom is printed in whole hundredths, rounded by the added half: 0.756 becomes 76.
        Print("MoveCamera" + Numbers({x, y, s32(zoom * 100.0f + 0.5f), steps}));
    },
    [] { Print("PauseBattle"); },
    [](bool on) { Print(on ? "Rain on" : "Rain off"); },
    [](const char* popup, s32 id, const char* image)
    { Print(std::string("ShowMessage ") + popup + Numbers({id}) + " " + image); },
    nullptr,
    nullptr,
    nullptr,
};
} // namespace

void SetMissionOutput(const TBattleOutput* output)
{
    static TBattleScriptHooks saved = {};
    // Saved only when going from no output to one. A second output set in between would otherwise
    // save the printing hooks over the earlier ones, and null could no longer bring those back.
    if (output != nullptr && gMissionOutput == nullptr)
    {
        saved = gBattleScriptHooks;
    }
    gMissionOutput = output;
    gBattleScriptHooks = output != nullptr ? PRINTING_HOOKS : saved;
}
