// The battle-script function table, the look-up and dispatch of calls, script squad ids and the
// AutoDocs list of the functions.
#include "battle/battle_script_handler.h"

#include "battle/battle_script_hooks.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <cstdio>
#include <cstring>

// Turns a function name in a script into a number and a numbered call into work on the battle.
// FindFunction gives the compiler the row number and parameter count, and CallFunction later
// checks both, records the call as text and passes it to RunFunction, which picks the group that
// does the work. The row number is the enum value, so table and enum must keep the same order, and
// moving a row changes what compiled scripts call. The recorded text in mCallText is shared state
// that warnings and fatal errors quote. Squad ids are converted both ways here, by ScriptSquadId
// and GetSquadFromId.
TBattleScriptHooks gBattleScriptHooks = {};

// clang-format off
const TBattleScriptFunction gBattleScriptFunctions[MAX_BattleScript + 1] = {
    {"GetSquadOnTile", 2, "(x, y) get the ID of the squad occupying a tile.  -1 is no squad.  Side 0 has 0,1,2 and side 1 has 100, 101, etc"},
    {"GetSquadType", 1, "(id) get the type number of the squad's template"},
    {"GetSquadState", 1, "(id) 0 ordered, 1 shaken, 2 routed, 3 routed off the map, 4 out of the battle"},
    {"GetSquadMen", 1, "(id) the number of living men of the squad"},
    {"GetSquadMaxMen", 1, "(id) the number of men the squad started with"},
    {"GetSquadAggression", 1, "(id) 0 passive, 1 reactive, 2 aggressive"},
    {"GetSquadInMelee", 1, "(id) 1 when a man of the squad is fighting in a melee"},
    {"GetSquadFiredOn", 2, "(id, seconds) 1 when a missile reached the squad within the last seconds"},
    {"GetSquadX", 1, "(id) the x of the squad's order tile"},
    {"GetSquadY", 1, "(id) the y of the squad's order tile"},
    {"GetSquadDistanceFrom", 3, "(id, x, y) the distance in order tiles from the squad to a tile"},
    {"GetSquadWaiting", 1, "(id) the ticks the squad still waits, 0 when it is free to act"},
    {"GetSquadData", 2, "(id, index) read one of the squad's eight script values (0-7)"},
    {"AddSquadMorale", 2, "(id, morale) add to the squad's morale (never below 0)"},
    {"AddSquadMaxMorale", 2, "(id, morale) add to the squad's maximum morale (never below 0)"},
    {"ForceSquadReact", 1, "(id) ## force the squad to react to any squads which are causing it damage (esp archers)"},
    {"DamageSquad", 3, "(id, min, max) kill between min and max percent of the squad's living men"},
    {"RemoveSquad", 1, "(id) take the squad out of the battle at once, without a rout"},
    {"SetSquadWaiting", 2, "(id, waiting) the squad waits this many ticks before it moves (0 lets it act)"},
    {"SetSquadCanShoot", 2, "(id, shoot) 1 lets the squad shoot, 0 holds its fire"},
    {"SetSquadState", 2, "(id, state) 0 ordered, 1 shaken, 2 routed"},
    {"SetSquadAggression", 2, "(id, aggr) 0 passive, 1 reactive, 2 aggressive"},
    {"SetSquadTarget", 3, "(id, x, y) order the squad to march to a tile; it stops waiting"},
    {"SetSquadPriorityTarget", 3, "(id, x, y) order the squad to march to a tile before anything else"},
    {"SetSquadData", 3, "(id, index, value) set one of the squad's eight script values (0-7)"},
    {"SetSquadRunning", 2, "(id, running) 1 the squad runs, 0 it walks"},
    {"GetSideDestroyedCount", 1, "(side) the number of the side's squads destroyed or routed"},
    {"GetSideStartingSquads", 1, "(side) the number of squads the side started with"},
    {"GetSideOnTile", 2, "(x, y) the side of the squad occupying a tile, -1 when none"},
    {"GetSideLost", 1, "(side) 1 when every squad of the side is destroyed or routed"},
    {"GetActiveSquadCount", 1, "(side) the number of the side's squads still in the battle"},
    {"GetActiveSquad", 2, "(side, index) the ID of the side's index-th squad still in the battle"},
    {"AddSideMorale", 2, "(side, morale) add to the morale of every squad of the side"},
    {"Rand", 2, "(min, max) a random number from min to max"},
    {"GetTick", 0, "() the battle's tick, 30 a second"},
    {"AddGold", 1, "(gold) add gold to the battle's prize"},
    {"SetTilePassability", 4, "(x, y, passOn, passOff) close (passOn) and open (passOff) the edges of a tile: 1 up, 2 right, 4 down, 8 left"},
    {"GetQuestVariable", 1, "(variableName) the value of a campaign quest variable"},
    {"SetQuestVariable", 2, "(variableName, value) set a campaign quest variable"},
    {"EndMission", 1, "(winValue) end the battle: the side that won, 0 or 1"},
    {"SetWeatherEffectEnabled", 2, "(effect, enable) 1 starts the rain, 0 stops it"},
    {"Log", 1, "(string) write a line to the log"},
    {"ShowText", 2, "(stringID, font) show a text on screen"},
    {"ShowTileEffect", 4, "(name, x, y, flags) start a particle effect on a tile: flags 1 loop, 0 once, +32 also while paused"},
    {"ShowSquadEffect", 3, "(name, id, flags) start a particle effect on a squad"},
    {"RemoveTileEffect", 4, "(name, x, y, flags) stop a tile's effect: flags 0 now, 1 at the end of its loop"},
    {"RemoveSquadEffect", 3, "(name, id, flags) stop a squad's effect"},
    {"RewardSquadSkill", 2, "(id, skillName) give the squad a skill for good"},
    {"RewardSquadAddon", 3, "(id, type, mask) give the squad addons: type 0 weapon, 1 shield, 2 upgrade"},
    {"RewardSetWon", 2, "(rewardIndex, won) mark a reward of the scenario as won or not"},
    {"GetSquadActive", 1, "(id) 1 when the squad is still in the battle"},
    {"GetFirstFixedSquad", 0, "() the index in side 0 of its first squad the scenario placed, -1 when none"},
    {"GetFixedSquadCount", 0, "() the number of squads the scenario placed on side 0"},
    {"GetFirstFixedSquadFromSide", 1, "(side) the ID of the side's first squad the scenario placed, -1 when none"},
    {"GetFixedSquadCountFromSide", 1, "(side) the number of squads the scenario placed on the side"},
    {"AddTempSquadSkill", 2, "(id, skillName) give the squad a skill for this battle"},
    {"RemoveTempSquadSkill", 2, "(id, skillName) take away a skill given for this battle"},
    {"AddReward", 7, "(stringID, skillName, gold, weaponMask, shieldMask, upgradeMask, cardName) add a reward to the battle's results"},
    {"GetWinner", 0, "() the side that won, -1 while the battle goes on"},
    {"GetMySide", 0, "() the side the local player commands"},
    {"ShowMessage", 3, "(popup, stringID, image) show a popup with a text and a picture"},
    {"MoveCamera", 4, "(x, y, zoom, steps) glide the camera to a tile, zoom in hundredths"},
    {"PauseBattle", 0, "() pause the battle as the player's pause does"},
    {"MAX_BattleScript", 0, ""},
};
// clang-format on

namespace
{
const char* const DOCS_NOTE =
    "// NOTE!!!    a # symbol indicates that something has not been implemented as yet!\n\n";
const char* const BAD_DOC_STRING = "<bad doc string>";

// The index of a squad in its side, or -1.
s32 IndexInSide(const CBattleSquad* squad)
{
    // Squads are matched by address, so the pointer must be the one held in gCombat's own array.
    for (u32 i = 0; i < gCombat->mSquadCount[squad->mSide]; ++i)
    {
        if (gCombat->mSquad[squad->mSide][i] == squad)
        {
            return s32(i);
        }
    }
    return -1;
}
} // namespace

// The squad must be in the array of its side, as the id is its place there. The third squad of
// side 1 has index 2 and gives 102. The scheme leaves room for 100 squads a side before ids run
// into the next side's range.
s32 ScriptSquadId(const CBattleSquad* squad)
{
    return s32(squad->mSide) * SCRIPT_SIDE_ID_STEP + IndexInSide(squad);
}

// Returns a place in the side's whole array and not a script id; callers add the side's offset
// where they need one.
s32 FirstFixedSquad(u32 side)
{
    for (u32 i = 0; i < gCombat->mSquadCount[side]; ++i)
    {
        if (gCombat->mSquad[side][i]->mPlacedByScenario)
        {
            return s32(i);
        }
    }
    return -1;
}

// GetSquadFromId adds an offset below this count to FirstFixedSquad, so the placed squads of a
// side have to stand next to each other in its array.
s32 FixedSquadCount(u32 side)
{
    s32 count = 0;
    for (u32 i = 0; i < gCombat->mSquadCount[side]; ++i)
    {
        count += gCombat->mSquad[side][i]->mPlacedByScenario ? 1 : 0;
    }
    return count;
}

// Writes two lines and a blank one for each function: the description as a comment, then the name
// with its parameter list. The closing row of the table is left out because the loop stops before
// MAX_BattleScript.
void WriteBattleScriptDocs(FILE* file)
{
    fprintf(file, "%s%s", AUTODOC_HEADER, DOCS_NOTE);
    for (u32 i = 0; i < MAX_BattleScript; ++i)
    {
        const TBattleScriptFunction& function = gBattleScriptFunctions[i];
        // The first closing bracket ends the parameter list; later ones belong to the description,
        // as in the text of SetTilePassability.
        const char* close = strchr(function.doc, ')');
        if (close == nullptr)
        {
            // Without a bracket the list cannot be split off, so the whole text becomes the
            // comment and a marker stands where the parameters would be.
            fprintf(file, "//%s\n%s%s\n\n", function.doc, function.name, BAD_DOC_STRING);
            continue;
        }
        // The length includes the bracket. For "(id) kill" the bracket is at offset 3, so 4
        // characters are printed after the name.
        const int listLength = int(close - function.doc) + 1;
        // Skips the bracket and the space after it. When the text ends at the bracket, only the
        // bracket is skipped, which gives an empty description and keeps the pointer inside the
        // string.
        const char* description = close[1] != 0 ? close + 2 : close + 1;
        fprintf(file, "//%s\n%s%.*s\n\n", description, function.name, listLength, function.doc);
    }
}

// The call text starts out zeroed, so it reads as an empty string before the first call.
CBattleScriptHandler::CBattleScriptHandler() : mGold(0), mCallText()
{
    if (gTweaks[eTweakAutoDocs] == 0)
    {
        return;
    }
    FILE* file = OpenKernelUserFile(BATTLE_SCRIPT_DOCS_FILE, "w");
    VASSERT(file && "AUTODOCS failed to open battlescript.txt");
    WriteBattleScriptDocs(file);
    fclose(file);
}

// The comparison is exact, including upper and lower case. When the name is unknown the result is
// -1 and paramCount is left untouched, so the caller must test the result before using the count.
int CBattleScriptHandler::FindFunction(const char* name, int* paramCount)
{
    for (u32 i = 0; i < MAX_BattleScript; ++i)
    {
        if (strcmp(gBattleScriptFunctions[i].name, name) == 0)
        {
            *paramCount = int(gBattleScriptFunctions[i].paramCount);
            return int(i);
        }
    }
    return -1;
}

// The way in for every call, also for the one GetActiveSquad makes to get its count. Number and
// parameter count are checked before anything runs, because the functions below read args by
// position without knowing its length.
int CBattleScriptHandler::CallFunction(int index, int* args, int count)
{
    // A number below 0 is as unknown as one past the table: both would read outside it.
    if (index < 0 || index >= MAX_BattleScript)
    {
        FatalError("Function %d is unknown or unhandled.  The max id is %d", index,
                   int(MAX_BattleScript));
    }
    const TBattleScriptFunction& function = gBattleScriptFunctions[index];
    if (count != int(function.paramCount))
    {
        FatalError("Calling function %d (%s) with incorrect param count (%d, should be %d)", index,
                   function.name, count, int(function.paramCount));
    }
    // The text is built before the function runs so that messages logged on the way can quote it.
    // AddGold with 50 is recorded as "AddGold 50".
    int length = snprintf(mCallText, sizeof(mCallText), "%s", function.name);
    // snprintf returns the length the full text would have had, which can exceed the buffer.
    // Testing it before each argument keeps the remaining size from wrapping below zero; a text
    // that is too long is cut.
    for (int i = 0; i < count && length < int(sizeof(mCallText)); ++i)
    {
        length += snprintf(mCallText + length, sizeof(mCallText) - size_t(length), " %d", args[i]);
    }
    // The groups use gCombat without testing it, so this check has to come before the dispatch.
    VASSERT(gCombat && "A battle script runs without a battle");
    return RunFunction(index, args);
}

// Being static, this can be called outside a script call, so it tests gCombat itself. Negative
// ids, such as the -1 of GetSquadOnTile, give null.
CBattleSquad* CBattleScriptHandler::GetSquadFromId(s32 id)
{
    if (id < 0 || gCombat == nullptr)
    {
        return nullptr;
    }
    // Id 101 splits into side 1 and index 1; id 1003 splits into 10 and 3, the fourth placed squad
    // of side 1.
    const s32 side = id / SCRIPT_SIDE_ID_STEP;
    const s32 n = id % SCRIPT_SIDE_ID_STEP;
    if (side == SCRIPT_FIXED_SIDE_0 || side == SCRIPT_FIXED_SIDE_1)
    {
        const u32 fixedSide = u32(side - SCRIPT_FIXED_SIDE_0);
        // This also covers a side without placed squads: the count is 0, so the -1 of
        // FirstFixedSquad is never used as an index.
        if (n >= FixedSquadCount(fixedSide))
        {
            return nullptr;
        }
        // If the first placed squad of side 0 is at index 2, id 901 gives the squad at index 3.
        return gCombat->mSquad[fixedSide][FirstFixedSquad(fixedSide) + n];
    }
    // Ids from 200 to 899 and from 1100 up name no side and fall through to null.
    if (side < s32(MAX_COMBAT_SIDES) && u32(n) < gCombat->mSquadCount[side])
    {
        return gCombat->mSquad[side][n];
    }
    return nullptr;
}

void CBattleScriptHandler::Fail(const char* reason) const
{
    FatalError("%s\n%s", mCallText, reason);
}

// Gives the side back unchanged so that a caller can use it as an index in the same expression.
// That works because Fail does not return.
s32 CBattleScriptHandler::CheckSide(s32 side, const char* reason) const
{
    if (side < 0 || side >= s32(MAX_COMBAT_SIDES))
    {
        Fail(reason);
    }
    return side;
}

// The result is never null, so callers pass it on without a test. Positions count from 0, while
// the warning counts from 1 as a script writer would.
const char* CBattleScriptHandler::TextArgument(const s32* args, u32 position) const
{
    const char* text = ScriptStringText(args[position]);
    if (text == nullptr)
    {
        LogWarning("Argument %u of %s is not a text in quotes", position + 1, mCallText);
        return "";
    }
    return text;
}

// Sorts by number only and leaves the arguments to the groups. A new function has to be listed
// here as well as in its group's switch.
s32 CBattleScriptHandler::RunFunction(int index, const s32* args)
{
    switch (index)
    {
    case eBsGetSquadOnTile:
    case eBsGetSquadType:
    case eBsGetSquadState:
    case eBsGetSquadMen:
    case eBsGetSquadMaxMen:
    case eBsGetSquadAggression:
    case eBsGetSquadInMelee:
    case eBsGetSquadFiredOn:
    case eBsGetSquadX:
    case eBsGetSquadY:
    case eBsGetSquadDistanceFrom:
    case eBsGetSquadWaiting:
    case eBsGetSquadData:
    case eBsGetSquadActive:
        return RunSquadQuery(index, args);
    case eBsAddSquadMorale:
    case eBsAddSquadMaxMorale:
    case eBsForceSquadReact:
    case eBsDamageSquad:
    case eBsRemoveSquad:
    case eBsSetSquadWaiting:
    case eBsSetSquadCanShoot:
    case eBsSetSquadState:
    case eBsSetSquadAggression:
    case eBsSetSquadTarget:
    case eBsSetSquadPriorityTarget:
    case eBsSetSquadData:
    case eBsSetSquadRunning:
        return RunSquadChange(index, args);
    case eBsGetSideDestroyedCount:
    case eBsGetSideStartingSquads:
    case eBsGetSideOnTile:
    case eBsGetSideLost:
    case eBsGetActiveSquadCount:
    case eBsGetActiveSquad:
    case eBsAddSideMorale:
    case eBsGetFirstFixedSquad:
    case eBsGetFixedSquadCount:
    case eBsGetFirstFixedSquadFromSide:
    case eBsGetFixedSquadCountFromSide:
        return RunSideFunction(index, args);
    case eBsRand:
    case eBsGetTick:
    case eBsAddGold:
    case eBsSetTilePassability:
    case eBsGetQuestVariable:
    case eBsSetQuestVariable:
    case eBsEndMission:
    case eBsGetWinner:
    case eBsLog:
        return RunBattleFunction(index, args);
    // Everything not listed above is a view function, so a number left out by mistake ends up in
    // RunViewFunction and not in an error.
    default:
        return RunViewFunction(index, args);
    }
}
