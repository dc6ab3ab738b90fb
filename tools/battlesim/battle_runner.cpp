// Setting up and running a headless battle.
#include "battle_runner.h"

#include "battle/battle_squad.h"
#include "battle/tile_point.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cinttypes>
#include <cstdio>

namespace
{
constexpr float STAT_STEP_SCALE = 0.0001f; // a Speed stat of 400 walks 0.04 square a tick
constexpr u32 LINE_SIZE = 160;

const char* EventName(u32 type)
{
    switch (type)
    {
    case eEventSquadShaken:
        return "shaken";
    case eEventSquadRouted:
        return "routed";
    case eEventSquadDestroyed:
        return "destroyed";
    case eEventSquadLeftMap:
        return "left-map";
    case eEventManKilled:
        return "killed";
    case eEventShot:
        return "shot";
    default:
        return "unknown";
    }
}

std::string Hex(u64 value)
{
    char text[LINE_SIZE];
    snprintf(text, sizeof(text), "%016" PRIx64, value);
    return text;
}
} // namespace

CBattleRunner::CBattleRunner(const char* scriptPath) : mSlots(), mEnded(false)
{
    ReadBattleScript(scriptPath, &mScript);
    for (u32 side = 0; side < SCRIPT_SIDES; ++side)
    {
        LoadArmy(side);
    }
    mMap.Create(mScript.map.c_str());
    mCombat = std::make_unique<CCombat>();
    mCombat->mSeed = mScript.seed;
    mCombat->SetBattleMap(&mMap);
    // Side 1 flees toward the bottom of the map, side 0 toward the top.
    mCombat->mRetreatDirection[0] = 0;
    mCombat->mRetreatDirection[1] = 1;
    for (const TScriptSquad& placement : mScript.squads)
    {
        Deploy(placement);
    }
    mCombat->PlaceDeployedSquads();
}

CBattleRunner::~CBattleRunner()
{
    mCombat.reset();
    mMap.Free();
    if (gBattleMap == &mMap)
    {
        gBattleMap = nullptr;
    }
}

void CBattleRunner::LoadArmy(u32 side)
{
    const char* path = mScript.armies[side].c_str();
    CParserFile file(path, true);
    CParserChunk* chunk = file.FindChunk("ARMY");
    char problem[ARMY_PROBLEM_SIZE] = "";
    if (chunk == nullptr || !mArmies[side].Read(file, chunk, problem, sizeof(problem)))
    {
        FatalError("Battle script: the army %s cannot be used: %s", path,
                   chunk == nullptr ? "it has no [ARMY] chunk" : problem);
    }
}

void CBattleRunner::Deploy(const TScriptSquad& placement)
{
    const u32 side = placement.side;
    CArmy& army = mArmies[side];
    if (placement.armySquad >= army.mSquadCount)
    {
        FatalError("Battle script: side %u's army has no squad %u", side, placement.armySquad);
    }
    const STilePoint tile = {placement.tileX, placement.tileY};
    if (!mCombat->IsValidTile(tile) || !mCombat->IsTileClear(tile) ||
        mSlots[side][placement.armySquad].mInUse)
    {
        FatalError("Battle script: squad %u.%u cannot stand on tile %d, %d", side,
                   placement.armySquad, tile.x, tile.y);
    }
    DeployArmySquad(*mCombat, mSlots[side][placement.armySquad], army.mSquads[placement.armySquad],
                    side, placement.armySquad, tile, placement.facing);
}

CBattleSquad* DeployArmySquad(CCombat& combat, SBattleSquadSlot& slot, CArmySquad& armySquad,
                              u32 side, u32 armyIndex, STilePoint tile, float facing)
{
    const u32 templateIndex = armySquad.mTemplate;
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(templateIndex);
    float centre[2];
    GetTileCentre(tile, centre);
    CBattleSquad* squad =
        combat.AddSquad(side, side == 1, &armySquad, DEFAULT_MAN_RADIUS, centre, facing,
                        u32(gSideData->GetDefaultFormation(templateIndex)), templateIndex);
    slot = {squad, armyIndex, side, true, false, false};
    squad->mDisplaySlot = &slot;
    squad->mDeployed = true;
    squad->mOrders[0] = SSquadOrder();
    squad->mOrders[0].mEndPoint = tile;
    squad->mOrderCount = 1;
    squad->mAggression = eAggressionReactive;
    squad->mRunning = true;
    squad->mWalkStep = float(armySquad.GetStat(eStatSpeed)) * STAT_STEP_SCALE;
    squad->mRunStep = float(armySquad.GetStat(eStatRunSpeed)) * STAT_STEP_SCALE;
    squad->mMorale = armySquad.GetStat(eStatMorale);
    squad->mMaxMorale = squad->mMorale;
    for (u32 i = 0; i < TRAMPLE_STATE_COUNT; ++i)
    {
        squad->mTrample[i] = squadTemplate->mTrampleChances[i];
        squad->mTrampleAvoid[i] = squadTemplate->mTrampleAvoidChances[i];
    }
    squad->mWalkStartRange = squadTemplate->mOutOfStep;
    squad->PlaceAt(centre, facing);
    combat.EnterTile(tile, squad);
    return squad;
}

CBattleSquad* CBattleRunner::Squad(u32 side, u32 armySquad) const
{
    return side < SCRIPT_SIDES && armySquad < MAX_ARMY_SQUADS ? mSlots[side][armySquad].squad
                                                              : nullptr;
}

void CBattleRunner::GiveOrders(u32 tick)
{
    for (const TScriptOrder& order : mScript.orders)
    {
        if (order.tick == tick)
        {
            GiveOrder(order);
        }
    }
}

void CBattleRunner::GiveOrder(const TScriptOrder& order)
{
    CBattleSquad* squad = Squad(order.side, order.armySquad);
    if (squad == nullptr)
    {
        FatalError("Battle script, line %u: squad %u.%u is not in the battle", order.line,
                   order.side, order.armySquad);
    }
    if (squad->mDestroyed)
    {
        return;
    }
    CBattleSquad* target = nullptr;
    STilePoint tile = {order.a, order.b};
    switch (order.kind)
    {
    case eScriptRun:
    case eScriptWalk:
        squad->mRunning = order.kind == eScriptRun;
        return;
    case eScriptHalt:
        squad->ClearOrders();
        return;
    case eScriptAttack:
        target = Squad(u32(order.a), u32(order.b));
        if (target == nullptr || target->mSide == squad->mSide)
        {
            FatalError("Battle script, line %u: squad %d.%d is no enemy in the battle", order.line,
                       order.a, order.b);
        }
        if (target->mDestroyed)
        {
            return;
        }
        tile = target->mCurrentTile;
        break;
    case eScriptMove:
        if (!mCombat->IsValidTile(tile))
        {
            FatalError("Battle script, line %u: tile %d, %d is off the order tiles", order.line,
                       tile.x, tile.y);
        }
        break;
    }
    // A new order calls a squad out of its melee first.
    if (squad->IsInMelee())
    {
        squad->BreakOffMelee();
    }
    squad->ClearOrders();
    squad->AddMoveOrder(tile, false);
    if (squad->GetOrderCount() > 1)
    {
        SSquadOrder& given = squad->GetOrder(squad->GetOrderCount() - 1);
        given.mLineShape = order.shape;
        given.mAttack = target != nullptr;
        given.mTarget = mCombat->GetSquadRef(target);
    }
}

std::string CBattleRunner::Name(const CBattleSquad* squad) const
{
    char text[LINE_SIZE];
    snprintf(text, sizeof(text), "%u.%u", squad->mSide, squad->mDisplaySlot->mArmyIndex);
    return text;
}

void CBattleRunner::PrintEvents(const TBattleOutput& output)
{
    for (u32 i = 0; i < mCombat->mEventCount; ++i)
    {
        const SCombatEvent& event = mCombat->mEvents[i];
        char text[LINE_SIZE];
        std::string man;
        if (event.mMan != nullptr)
        {
            snprintf(text, sizeof(text), " man %u", event.mMan->mIndex);
            man = text;
        }
        snprintf(text, sizeof(text), "%u event %s squad %s%s value %u", mCombat->mTick,
                 EventName(event.mType), Name(event.mSquad).c_str(), man.c_str(), event.mValue);
        output(text);
    }
    mCombat->ClearEvents();
}

bool CBattleRunner::Tick(const TBattleOutput& output)
{
    if (mEnded)
    {
        return false;
    }
    GiveOrders(mCombat->mTick);
    const u32 winner = mCombat->Update();
    PrintEvents(output);
    const u32 tick = mCombat->mTick;
    if (tick % mScript.checksumEvery == 0)
    {
        output(std::to_string(tick) + " checksum " + Hex(mCombat->GetStateChecksum()));
    }
    if (winner == NO_WINNER && tick < mScript.ticks)
    {
        return true;
    }
    mEnded = true;
    const std::string side = winner == NO_WINNER ? "none" : std::to_string(winner);
    output("end " + std::to_string(tick) + " winner " + side + " checksum " +
           Hex(mCombat->GetStateChecksum()));
    return false;
}

void CBattleRunner::Run(const TBattleOutput& output)
{
    output("battle " + mScript.map + " seed " + std::to_string(mScript.seed) + " squads " +
           std::to_string(mCombat->mSquadCount[0]) + " " + std::to_string(mCombat->mSquadCount[1]));
    while (Tick(output))
    {
    }
}

std::string RunBattleScript(const char* scriptPath)
{
    std::string lines;
    CBattleRunner runner(scriptPath);
    runner.Run([&lines](const std::string& line) { lines += line + "\n"; });
    return lines;
}
