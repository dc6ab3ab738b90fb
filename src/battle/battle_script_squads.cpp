// The battle-script functions that read and change one squad, named by its script id.
#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "battle/battle_script_values.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "gamedata/squad_template.h"
#include "kernel/fast_math.h"

#include <climits>

namespace
{
// Answers a script's questions about a squad and carries out the changes a script asks for. Both
// entry points take a function index and raw arguments, check those with a fixed range, turn the
// id in args[0] into a squad and then branch on the index; the tile query starts from a tile
// instead. The helpers do the longer work and read the shared combat object for the tick, the tile
// map and random numbers.
constexpr s32 STATE_ROUTED_OFF_MAP = 3;
constexpr s32 STATE_OUT_OF_BATTLE = 4;
constexpr s32 FULL_DAMAGE_PERCENT = 100;
constexpr u32 MOST_DAMAGE_DRAWS = 1000;
constexpr s32 MAX_SCRIPT_STATE = eSquadRouted;
constexpr s32 MAX_SCRIPT_AGGRESSION = eAggressionAggressive;

const char* const BAD_INDEX = "Invalid index (must be 0-7)";

bool IsScriptIndex(s32 index)
{
    return index >= 0 && index < s32(MAX_SCRIPT_VALUES);
}

// Extends eSquadState with 3 and 4 for squads that have left. The rout off the map is tested
// first, so a squad that is also destroyed still answers 3.
s32 SquadState(const CBattleSquad& squad)
{
    if (squad.mRoutedOffMap)
    {
        return STATE_ROUTED_OFF_MAP;
    }
    return squad.mDestroyed ? STATE_OUT_OF_BATTLE : s32(squad.mState);
}

bool WasFiredOn(const CBattleSquad& squad, s32 seconds)
{
    const u32 now = gCombat->mTick;
    // NEVER_FIRED_ON is the largest u32, so a squad never fired on leaves here. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (squad.mLastFiredOnTick > now)
    {
        return false;
    }
    return s64(now - squad.mLastFiredOnTick) < s64(seconds) * s64(COMBAT_TICKS_PER_SECOND);
}

// Straight-line distance in order tiles, cut to a whole number: one tile across and one down is
// about 1.41 and gives 1. The cap avoids casting a float that s32 cannot hold.
s32 DistanceFrom(const CBattleSquad& squad, s32 x, s32 y)
{
    const float dx = float(x) - float(squad.mCurrentTile.x);
    const float dy = float(y) - float(squad.mCurrentTile.y);
    const float distance = FastSqrt(dx * dx + dy * dy);
    return distance >= float(INT_MAX) ? INT_MAX : s32(distance);
}

// A share of the living men from min to max percent dies, drawn by the battle generator.
void DamageSquad(CBattleSquad& squad, s32 low, s32 high)
{
    const s32 drawn = RandomBetween(low, high);
    const s32 percent = drawn < 0 ? 0 : drawn;
    if (percent >= FULL_DAMAGE_PERCENT)
    {
        for (u32 i = 0; i < squad.mNumUnits; ++i)
        {
            squad.mUnits[i].Die();
        }
        return;
    }
    // Rounds down: 40 men with 10 dead at 25 percent gives 30 * 25 / 100 = 7, while 3 living men
    // at 25 percent lose nobody.
    u32 toKill = (squad.mNumUnits - squad.mDead) * u32(percent) / u32(FULL_DAMAGE_PERCENT);
    if (squad.mNumUnits == 0 || toKill == 0)
    {
        return;
    }
    bool marked[MAX_UNITS_IN_SQUAD] = {};
    // A draw may fall on a dead or marked man and is then wasted, so the limit on draws ends the
    // loop when hits are rare; fewer men than asked for may die in that case.
    for (u32 draw = 0; draw < MOST_DAMAGE_DRAWS && toKill > 0; ++draw)
    {
        const u32 i = CCombat::Random() % squad.mNumUnits;
        if (!marked[i] && squad.mUnits[i].IsAlive())
        {
            squad.mUnits[i].Die();
            marked[i] = true;
            --toKill;
        }
    }
}

// A move order to the tile, clamped into the order-tile map.
void OrderMove(CBattleSquad& squad, s32 x, s32 y, bool priority)
{
    s32 width = 0;
    s32 height = 0;
    gCombat->GetOrderTileMapSize(&width, &height);
    const STilePoint tile = {x < 0 ? 0 : (x >= width ? width - 1 : x),
                             y < 0 ? 0 : (y >= height ? height - 1 : y)};
    // Still needed after the clamp, since a map of width 0 gives x = -1. Returning before
    // ClearOrders leaves the present orders alone.
    if (!gCombat->IsValidTile(tile))
    {
        return;
    }
    if (!priority)
    {
        squad.mWaiting = 0;
    }
    // ClearOrders resets mPriorityMove, so it has to run before AddMoveOrder sets it. It keeps
    // order 0, behind which the new move is queued.
    squad.ClearOrders();
    squad.AddMoveOrder(tile, priority);
}
} // namespace

s32 CBattleScriptHandler::RunSquadQuery(int index, const s32* args)
{
    // Handled before the id lookup because args[0] is a tile's x here. An empty or invalid tile
    // gives -1.
    if (index == eBsGetSquadOnTile)
    {
        const STilePoint tile = {args[0], args[1]};
        const CBattleSquad* holder =
            gCombat->IsValidTile(tile) ? gCombat->GetSquadHolding(tile) : nullptr;
        return holder != nullptr ? ScriptSquadId(holder) : -1;
    }
    if (index == eBsGetSquadData && !IsScriptIndex(args[1]))
    {
        Fail(BAD_INDEX);
    }
    const CBattleSquad* squad = GetSquadFromId(args[0]);
    if (squad == nullptr)
    {
        return 0;
    }
    switch (index)
    {
    case eBsGetSquadType:
        return squad->GetTemplate()->mSquadType;
    case eBsGetSquadState:
        return SquadState(*squad);
    case eBsGetSquadMen:
        return s32(squad->mNumUnits - squad->mDead);
    case eBsGetSquadMaxMen:
        return s32(squad->mNumUnits);
    case eBsGetSquadAggression:
        return s32(squad->mAggression);
    case eBsGetSquadInMelee:
        return squad->IsAnyManFighting() ? 1 : 0;
    case eBsGetSquadFiredOn:
        return WasFiredOn(*squad, args[1]) ? 1 : 0;
    case eBsGetSquadX:
        return squad->mCurrentTile.x;
    case eBsGetSquadY:
        return squad->mCurrentTile.y;
    case eBsGetSquadDistanceFrom:
        return DistanceFrom(*squad, args[1], args[2]);
    case eBsGetSquadWaiting:
        return s32(squad->mWaiting);
    case eBsGetSquadData:
        return squad->mScriptValues[args[1]];
    default: // eBsGetSquadActive
        return !squad->mDestroyed && !squad->mRemoved ? 1 : 0;
    }
}

s32 CBattleScriptHandler::RunSquadChange(int index, const s32* args)
{
    if (index == eBsForceSquadReact)
    {
        Fail("Not implemented");
    }
    if (index == eBsSetSquadWaiting && args[1] < 0)
    {
        Fail("Cannot set squad waiting to <0");
    }
    // Scripts may set 0 to 2 only; the 3 and 4 that SquadState can report do not pass this check.
    if (index == eBsSetSquadState && (args[1] < 0 || args[1] > MAX_SCRIPT_STATE))
    {
        Fail("Invalid state value");
    }
    if (index == eBsSetSquadAggression && (args[1] < 0 || args[1] > MAX_SCRIPT_AGGRESSION))
    {
        Fail("Invalid aggression value");
    }
    if (index == eBsSetSquadData && !IsScriptIndex(args[1]))
    {
        Fail(BAD_INDEX);
    }
    CBattleSquad* squad = GetSquadFromId(args[0]);
    if (squad == nullptr)
    {
        return 0;
    }
    switch (index)
    {
    case eBsAddSquadMorale:
        // Only the bottom is limited here: 30 with -50 gives 0, while a sum above mMaxMorale is
        // stored as it is.
        squad->mMorale = AddNotBelowZero(squad->mMorale, args[1]);
        break;
    case eBsAddSquadMaxMorale:
        squad->mMaxMorale = AddNotBelowZero(squad->mMaxMorale, args[1]);
        break;
    case eBsDamageSquad:
        DamageSquad(*squad, args[1], args[2]);
        break;
    case eBsRemoveSquad:
        squad->Eliminate();
        // Eliminate does not tell whether it did anything, so the hook is called even for a squad
        // that was already out of the battle.
        if (gBattleScriptHooks.removeSquad != nullptr)
        {
            gBattleScriptHooks.removeSquad(squad);
        }
        break;
    case eBsSetSquadWaiting:
        squad->mWaiting = u32(args[1]);
        break;
    case eBsSetSquadCanShoot:
        squad->mMayShoot = args[1] != 0;
        break;
    case eBsSetSquadState:
        squad->SetCombatState(u32(args[1]));
        break;
    case eBsSetSquadAggression:
        squad->mAggression = u32(args[1]);
        break;
    case eBsSetSquadTarget:
    case eBsSetSquadPriorityTarget:
        OrderMove(*squad, args[1], args[2], index == eBsSetSquadPriorityTarget);
        break;
    case eBsSetSquadData:
        squad->mScriptValues[args[1]] = args[2];
        break;
    default: // eBsSetSquadRunning
        squad->mRunning = args[1] != 0;
        break;
    }
    return 0;
}
