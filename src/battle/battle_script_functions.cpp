// The battle-script functions of whole sides, of the battle (random numbers, the tick, gold, tile
// passability, quest variables, the end of the mission) and those the battle view carries out.
#include "battle/battle_map.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "battle/battle_script_values.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "kernel/report.h"

#include <climits>

namespace
{
// Carries out the script calls that concern whole sides, the battle itself and the view. Side
// calls and most battle calls work on gCombat, while AddGold adds to the handler's own mGold and
// quest variables go through gBattleScriptHooks. View calls first resolve their squad and text
// arguments and then hand over to a hook, and an unset hook is skipped. The Run methods index args
// without checking how many there are, so they rely on CallFunction having compared the count with
// the table and asserted that gCombat exists.
const char* const BAD_SIDE = "Invalid side value";
const char* const BAD_SIDE_STARTING = "Invalid side value GSSS";
const char* const BAD_SIDE_ACTIVE = "Invalid side value GASC";
constexpr float CAMERA_ZOOM_STEP = 0.01f; // MoveCamera's zoom is in hundredths

// Not the opposite of IsActive: a routed squad that is neither destroyed nor removed passes both
// tests, so a side's destroyed count and active count can add up to more than its squads.
bool IsOut(const CBattleSquad& squad)
{
    return squad.mDestroyed || squad.IsRouted();
}

bool IsActive(const CBattleSquad& squad)
{
    return !squad.mDestroyed && !squad.mRemoved;
}

// The side indexes the arrays of gCombat unchecked, so callers pass it through CheckSide first.
template <typename TTest> s32 CountSquads(s32 side, TTest test)
{
    s32 count = 0;
    for (u32 i = 0; i < gCombat->mSquadCount[side]; ++i)
    {
        count += test(*gCombat->mSquad[side][i]) ? 1 : 0;
    }
    return count;
}

// A tile outside the map is ignored without a warning.
void SetTilePassability(s32 x, s32 y, s32 closing, s32 opening)
{
    const STilePoint tile = {x, y};
    if (!gCombat->IsValidTile(tile))
    {
        return;
    }
    CBattleMap* map = gCombat->mBattleMap;
    const u8 bars = map->GetPassability(x, y);
    // Opening is applied before closing, so a bit named in both ends up closed. With bars 5 (up
    // and down), opening 4 and closing 2, 5 & ~4 leaves 1, and 1 | 2 stores 3: up and right
    // closed.
    map->SetPassability(x, y, u8((bars & ~u32(opening)) | u32(closing)));
}

// An unset hook and a variable the hook does not find both give 0, the same as a variable that
// holds 0; only the log tells them apart.
s32 GetQuestVariable(const char* name)
{
    s32 value = 0;
    if (gBattleScriptHooks.getQuestVariable == nullptr ||
        !gBattleScriptHooks.getQuestVariable(name, &value))
    {
        LogWarning("Failed to find var %s for GetQuestVariable", name);
        return 0;
    }
    return value;
}

void SetQuestVariable(const char* name, s32 value)
{
    if (gBattleScriptHooks.setQuestVariable == nullptr ||
        !gBattleScriptHooks.setQuestVariable(name, value))
    {
        LogWarning("Failed to find var %s for SetQuestVariable", name);
    }
}

// Only a side ends the battle; any other value would leave a winner no side has.
void EndMission(s32 winner)
{
    if (winner < 0 || winner >= s32(MAX_COMBAT_SIDES))
    {
        LogWarning("EndMission (%d): the winner must be side 0 or 1; the battle goes on", winner);
        return;
    }
    // This only records the winner. A later valid call overwrites it, and GetWinner stops giving
    // -1 from here on.
    gCombat->mWinner = u32(winner);
}

bool IsMapTile(s32 x, s32 y)
{
    return gCombat->IsValidTile({x, y});
}
} // namespace

// The side must already be checked, as it indexes gCombat here. The index counts active squads
// only, while the id returned uses the squad's place in the whole side. If side 1 has a destroyed
// squad followed by two active ones, index 1 skips place 0, passes place 1 and gives 102.
s32 CBattleScriptHandler::GetActiveSquad(s32 side, s32 index)
{
    s32 wanted = index;
    const s32 count = CallFunction(eBsGetActiveSquadCount, &side, 1);
    if (index < 0)
    {
        LogWarning("Invalid squad index in GetActiveSquad: %d\n%s", index, mCallText);
        wanted = 0;
    }
    else if (index >= count)
    {
        LogWarning("Invalid > squad index in GetActiveSquad: %d\n%s", index, mCallText);
        // An index past the end falls back to the last active squad. With no active squad this is
        // -1, which the loop never matches, and the result stays 0.
        wanted = count - 1;
    }
    s32 result = 0;
    s32 seen = 0;
    for (u32 i = 0; i < gCombat->mSquadCount[side]; ++i)
    {
        if (!IsActive(*gCombat->mSquad[side][i]))
        {
            continue;
        }
        result = s32(side) * SCRIPT_SIDE_ID_STEP + s32(i);
        // The result is set before this test, so the loop leaves with the id of the squad that
        // matched.
        if (seen++ == wanted)
        {
            break;
        }
    }
    return result;
}

// Most cases return inside the switch. The two FromSide questions drop out of it and share the
// code below, which answers a bad side with a warning instead of the fatal error of CheckSide.
s32 CBattleScriptHandler::RunSideFunction(int index, const s32* args)
{
    switch (index)
    {
    case eBsGetSideDestroyedCount:
        return CountSquads(CheckSide(args[0], BAD_SIDE), IsOut);
    case eBsGetSideStartingSquads:
        return s32(gCombat->mSquadCount[CheckSide(args[0], BAD_SIDE_STARTING)]);
    case eBsGetSideOnTile:
    {
        const STilePoint tile = {args[0], args[1]};
        // The tile is validated before the look-up, so a tile off the map gives -1 just as an
        // empty one does.
        const CBattleSquad* holder =
            gCombat->IsValidTile(tile) ? gCombat->GetSquadHolding(tile) : nullptr;
        return holder != nullptr ? s32(holder->mSide) : -1;
    }
    case eBsGetSideLost:
    {
        const s32 side = CheckSide(args[0], BAD_SIDE);
        // A side with no squads at all counts as lost, since 0 equals 0.
        return CountSquads(side, IsOut) == s32(gCombat->mSquadCount[side]) ? 1 : 0;
    }
    case eBsGetActiveSquadCount:
        return CountSquads(CheckSide(args[0], BAD_SIDE_ACTIVE), IsActive);
    case eBsGetActiveSquad:
        return GetActiveSquad(CheckSide(args[0], BAD_SIDE_ACTIVE), args[1]);
    case eBsAddSideMorale:
    {
        const s32 side = CheckSide(args[0], BAD_SIDE);
        // Destroyed and routed squads are included; nothing is filtered here.
        for (u32 i = 0; i < gCombat->mSquadCount[side]; ++i)
        {
            CBattleSquad* squad = gCombat->mSquad[side][i];
            squad->mMorale = AddNotBelowZero(squad->mMorale, args[1]);
        }
        return 1;
    }
    case eBsGetFirstFixedSquad:
        // For side 0 the index is also the script id, so no side offset is added.
        return FirstFixedSquad(0);
    case eBsGetFixedSquadCount:
        return FixedSquadCount(0);
    default:
        break;
    }
    // The two questions of either side; another side value has no squads.
    const s32 side = args[0];
    if (side < 0 || side >= s32(MAX_COMBAT_SIDES))
    {
        LogWarning("%s\n%s", mCallText, BAD_SIDE);
        // Each question keeps its own answer for nothing found: -1 for the first squad, because 0
        // is a valid id, and 0 for the count.
        return index == eBsGetFirstFixedSquadFromSide ? -1 : 0;
    }
    if (index == eBsGetFixedSquadCountFromSide)
    {
        return FixedSquadCount(u32(side));
    }
    const s32 first = FirstFixedSquad(u32(side));
    // The -1 must be caught before the offset is added, or side 1 would give 99, an id in the
    // range of side 0. A first placed squad at index 2 of side 1 gives 102.
    return first < 0 ? -1 : side * SCRIPT_SIDE_ID_STEP + first;
}

s32 CBattleScriptHandler::RunBattleFunction(int index, const s32* args)
{
    switch (index)
    {
    case eBsRand:
        return RandomBetween(args[0], args[1]);
    case eBsGetTick:
        return s32(gCombat->mTick);
    case eBsAddGold:
        // The sum is formed in 64 bits because two large s32 values could overflow before
        // ClampToInt sees them. A negative argument lowers the prize.
        mGold = ClampToInt(s64(mGold) + args[0]);
        return 0;
    case eBsSetTilePassability:
        SetTilePassability(args[0], args[1], args[2], args[3]);
        return 0;
    case eBsGetQuestVariable:
        return GetQuestVariable(TextArgument(args, 0));
    case eBsSetQuestVariable:
        SetQuestVariable(TextArgument(args, 0), args[1]);
        return 0;
    case eBsEndMission:
        EndMission(args[0]);
        return 0;
    case eBsGetWinner:
        return gCombat->mWinner == NO_WINNER ? -1 : s32(gCombat->mWinner);
    // Any number RunFunction sends here without a case of its own is treated as Log, so a new
    // battle function needs its case above.
    default: // eBsLog
        // The text is passed as an argument and not as the format, so a percent sign in a script's
        // string is printed as it is.
        DebugPrint("%s", TextArgument(args, 0));
        return 0;
    }
}

// Runs in two steps: the first switch finds the squad for the calls that name one, the second
// calls the hook. Hooks are tested one by one, so a program may set only some of them.
s32 CBattleScriptHandler::RunViewFunction(int index, const s32* args)
{
    const TBattleScriptHooks& hooks = gBattleScriptHooks;
    CBattleSquad* squad = nullptr;
    switch (index)
    {
    case eBsShowSquadEffect:
    case eBsRemoveSquadEffect:
        // The effect calls carry the name first and the squad id second; the skill and addon calls
        // below start with the id.
        squad = GetSquadFromId(args[1]);
        break;
    case eBsRewardSquadSkill:
    case eBsRewardSquadAddon:
    case eBsAddTempSquadSkill:
    case eBsRemoveTempSquadSkill:
        squad = GetSquadFromId(args[0]);
        break;
    default:
        break;
    }
    switch (index)
    {
    case eBsSetWeatherEffectEnabled:
        if (hooks.setWeatherEffectEnabled != nullptr)
        {
            // Only exactly 1 switches the effect on; any other value switches it off.
            hooks.setWeatherEffectEnabled(args[1] == 1);
        }
        break;
    case eBsShowText:
        if (hooks.showText != nullptr)
        {
            hooks.showText(args[0], args[1]);
        }
        break;
    case eBsShowTileEffect:
    case eBsRemoveTileEffect:
    {
        // Texts are read before the hook is tested, so a wrong argument is logged even when no
        // hook is set.
        const char* name = TextArgument(args, 0);
        auto effect = index == eBsShowTileEffect ? hooks.showEffect : hooks.removeEffect;
        if (effect != nullptr && IsMapTile(args[1], args[2]))
        {
            // Tile and squad effects share one hook signature: a tile effect passes its tile and a
            // null squad, a squad effect passes 0, 0 and the squad.
            effect(name, args[1], args[2], args[3], nullptr);
        }
        break;
    }
    case eBsShowSquadEffect:
    case eBsRemoveSquadEffect:
    {
        const char* name = TextArgument(args, 0);
        auto effect = index == eBsShowSquadEffect ? hooks.showEffect : hooks.removeEffect;
        if (effect != nullptr && squad != nullptr)
        {
            effect(name, 0, 0, args[2], squad);
        }
        break;
    }
    case eBsRewardSquadSkill:
    case eBsAddTempSquadSkill:
    case eBsRemoveTempSquadSkill:
    {
        const char* skill = TextArgument(args, 1);
        auto give = index == eBsRewardSquadSkill    ? hooks.rewardSquadSkill
                    : index == eBsAddTempSquadSkill ? hooks.addTempSquadSkill
                                                    : hooks.removeTempSquadSkill;
        if (give != nullptr && squad != nullptr)
        {
            give(squad, skill);
        }
        break;
    }
    case eBsRewardSquadAddon:
        if (hooks.rewardSquadAddon != nullptr && squad != nullptr)
        {
            hooks.rewardSquadAddon(squad, args[1], args[2]);
        }
        break;
    case eBsRewardSetWon:
        if (hooks.rewardSetWon != nullptr)
        {
            hooks.rewardSetWon(args[0], args[1]);
        }
        break;
    case eBsAddReward:
    {
        const char* skill = TextArgument(args, 1);
        const char* card = TextArgument(args, 6);
        if (hooks.addReward != nullptr)
        {
            hooks.addReward(args[0], skill, args[2], args[3], args[4], args[5], card);
        }
        break;
    }
    case eBsGetMySide:
        return hooks.getMySide != nullptr ? hooks.getMySide() : 0;
    case eBsShowMessage:
    {
        const char* popup = TextArgument(args, 0);
        const char* image = TextArgument(args, 2);
        if (hooks.showMessage != nullptr)
        {
            hooks.showMessage(popup, args[1], image);
        }
        break;
    }
    case eBsMoveCamera:
        if (hooks.moveCamera != nullptr)
        {
            // A script zoom of 150 reaches the hook as 1.5.
            hooks.moveCamera(args[0], args[1], float(args[2]) * CAMERA_ZOOM_STEP, args[3]);
        }
        break;
    // RunFunction sends every number it does not list to this method, so a function added to the
    // enum without a case here would pause the battle.
    default: // eBsPauseBattle
        if (hooks.setPaused != nullptr)
        {
            hooks.setPaused();
        }
        break;
    }
    return 0;
}
