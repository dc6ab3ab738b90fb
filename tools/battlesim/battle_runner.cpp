// Setting up and running a headless battle.
#include "battle_runner.h"

#include "battle/battle_squad.h"
#include "battle/tile_point.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "mission_hooks.h"
#include "platform/win32/files.h"
#include "squad_animations.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace
{
constexpr float STAT_STEP_SCALE = 0.0001f; // a Speed stat of 400 walks 0.04 square a tick
// Bounds each text that Format and Hex build: snprintf and vsnprintf cut a longer one at 511
// characters and the closing zero instead of writing past the buffer.
constexpr u32 LINE_SIZE = 512;

// Made once and never destroyed, so that what it holds stays reachable until the game data
// frees it, whenever the program ends.
std::map<std::string, std::unique_ptr<CBattleMap>>& BattleMaps()
{
    static auto* maps = new std::map<std::string, std::unique_ptr<CBattleMap>>();
    return *maps;
}

// These words are part of the printed lines, so changing one changes the output of every script
// that prints the event.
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

// Pads with zeros to the 16 digits the output format promises: 255 becomes 00000000000000ff.
std::string Hex(u64 value)
{
    char text[LINE_SIZE];
    snprintf(text, sizeof(text), "%016" PRIx64, value);
    return text;
}

// The attribute has the compiler check the arguments against the format as it does for printf; 1
// and 2 are the positions of the format and of the first argument after it.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[LINE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// The script's own words for a fault of one of its lines.
bool Refuse(const TBattleScript& script, u32 line, const std::string& what, std::string* problem)
{
    *problem = Format("Battle script %s, line %u: %s", script.path.c_str(), line, what.c_str());
    // The result is false in every case, so a failing step can fill in the reason and leave with a
    // single return statement.
    return false;
}
} // namespace

// Battles on the same map share one CBattleMap, and asking for it again empties its order tiles.
// Do not call this for a map while a battle on it is still running.
CBattleMap* GetBattleMap(const std::string& name, std::string* problem)
{
    auto found = BattleMaps().find(name);
    if (found == BattleMaps().end())
    {
        char path[LINE_SIZE];
        snprintf(path, sizeof(path), MAP_SIZE_FILE, name.c_str());
        // Checked before Create so that a wrong name gives a reason. Nothing is put in the cache
        // in that case, so a later call looks for the file again.
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        {
            *problem = Format("there is no battle map called %s", name.c_str());
            return nullptr;
        }
        std::unique_ptr<CBattleMap> map = std::make_unique<CBattleMap>();
        map->Create(name.c_str());
        // emplace returns an iterator and a flag, and first is the iterator to the new entry. The
        // cache holds pointers, so a map stays at its address when others are added.
        found = BattleMaps().emplace(name, std::move(map)).first;
    }
    CBattleMap* map = found->second.get();
    const s32 tiles = map->GetOrderTileWidth() * map->GetOrderTileHeight();
    for (s32 i = 0; i < tiles; ++i)
    {
        // A cached map still has the squad pointers of the battle before, and those squads went
        // with their combat object.
        map->mOrderTiles[i].squad = nullptr;
    }
    gBattleMap = map;
    return map;
}

void FreeBattleMaps()
{
    for (auto& [name, map] : BattleMaps())
    {
        map->Free();
        // The global must not go on pointing at a map that the clear below destroys.
        if (gBattleMap == map.get())
        {
            gBattleMap = nullptr;
        }
    }
    BattleMaps().clear();
}

CBattleRunner::CBattleRunner() : mSlots(), mMap(nullptr), mStates(), mEnded(false) {}

CBattleRunner::CBattleRunner(const char* scriptPath) : CBattleRunner()
{
    TBattleScript script;
    ReadBattleScript(scriptPath, &script);
    std::string problem;
    if (!SetUp(script, &problem))
    {
        FatalError("%s", problem.c_str());
    }
}

// The combat object goes first, while the script's tweaks are still in force. The map stays in the
// cache, which owns it.
CBattleRunner::~CBattleRunner()
{
    mCombat.reset();
    // Backwards, because a script may set one tweak twice. If it goes from 1 to 2 and then to 3,
    // the saved values are 1 and 2; restoring 2 and then 1 ends at the value from before the
    // battle.
    for (auto saved = mSavedTweaks.rbegin(); saved != mSavedTweaks.rend(); ++saved)
    {
        gTweaks[saved->tweak] = saved->value;
    }
}

bool CBattleRunner::SetUp(const TBattleScript& script, std::string* problem)
{
    mScript = script;
    // Tweaks come before the armies, map and combat object, so all of these are made under the
    // script's values. Each old value is saved before it is replaced, so the destructor can put it
    // back even when a later step fails.
    for (const TScriptTweak& tweak : mScript.tweaks)
    {
        mSavedTweaks.push_back({tweak.tweak, gTweaks[tweak.tweak]});
        gTweaks[tweak.tweak] = tweak.value;
    }
    for (u32 side = 0; side < SCRIPT_SIDES; ++side)
    {
        if (!LoadArmy(side, problem))
        {
            return false;
        }
    }
    std::string why;
    mMap = GetBattleMap(mScript.map, &why);
    if (mMap == nullptr)
    {
        *problem = Format("Battle script %s: %s", mScript.path.c_str(), why.c_str());
        return false;
    }
    mCombat = std::make_unique<CCombat>();
    mCombat->mSeed = mScript.seed;
    mCombat->SetBattleMap(mMap);
    // Side 1 flees toward the bottom of the map, side 0 toward the top.
    mCombat->mRetreatDirection[0] = 0;
    mCombat->mRetreatDirection[1] = 1;
    // An unset function tests as false and is skipped. The hook runs after the armies are read and
    // before Deploy uses them, so an army it changes is the one that gets deployed.
    if (mBeforeDeploy && !mBeforeDeploy(problem))
    {
        return false;
    }
    for (const TScriptSquad& placement : mScript.squads)
    {
        if (!Deploy(placement, problem))
        {
            return false;
        }
    }
    // Orders are checked only once every squad stands, since an attack may name a squad that the
    // script places further down. GiveOrder relies on this check and does not test its squads for
    // null.
    for (const TScriptOrder& order : mScript.orders)
    {
        if (!CheckOrder(order, problem))
        {
            return false;
        }
    }
    mCombat->PlaceDeployedSquads();
    return LoadMission(problem);
}

bool CBattleRunner::LoadMission(std::string* problem)
{
    // A battle without a mission script is a success; mMission stays null and RunMission then does
    // nothing.
    if (mScript.mission.empty())
    {
        return true;
    }
    mMission.reset(LoadScriptFile(mScript.mission.c_str(), &mMissionFunctions, nullptr, false));
    if (mMission == nullptr)
    {
        return Refuse(mScript, mScript.missionLine,
                      Format("the mission script %s cannot be read", mScript.mission.c_str()),
                      problem);
    }
    return true;
}

void CBattleRunner::RunMission(const TBattleOutput& output)
{
    if (mMission == nullptr)
    {
        return;
    }
    // The output is set only while the block runs, because the pointer is to the caller's object
    // and must not be kept after this call.
    SetMissionOutput(&output);
    if (mMission->mTickVar != nullptr)
    {
        // The variable gets the number of earlier runs, since the count goes up afterwards: 0 on
        // the first run, 1 on the second.
        mMission->mTickVar->value = mMission->mRunCount;
    }
    ++mMission->mRunCount;
    mMission->RunBlock(mMission->mRootBlock);
    SetMissionOutput(nullptr);
}

bool CBattleRunner::LoadArmy(u32 side, std::string* problem)
{
    const char* path = mScript.armies[side].c_str();
    const u32 line = mScript.armyLines[side];
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened)
    {
        return Refuse(mScript, line, Format("the army file %s cannot be read", path), problem);
    }
    if (file.HasFault())
    {
        return Refuse(mScript, line, Format("the army file %s is damaged: %s", path, file.mFault),
                      problem);
    }
    CParserChunk* chunk = file.FindChunk("ARMY");
    if (chunk == nullptr)
    {
        return Refuse(mScript, line, Format("the army file %s has no [ARMY] chunk", path), problem);
    }
    // Starts empty so that the message below is still a valid string if Read fails without giving
    // a reason.
    char reason[ARMY_PROBLEM_SIZE] = "";
    if (!mArmies[side].Read(file, chunk, reason, sizeof(reason)))
    {
        return Refuse(mScript, line, Format("the army file %s cannot be used: %s", path, reason),
                      problem);
    }
    return true;
}

bool CBattleRunner::Deploy(const TScriptSquad& placement, std::string* problem)
{
    const u32 side = placement.side;
    CArmy& army = mArmies[side];
    // Must come first, as the number indexes the army's squads and the slots below. Squads count
    // from 0, so an army of 5 has squads 0 to 4.
    if (placement.armySquad >= army.mSquadCount)
    {
        return Refuse(mScript, placement.line,
                      Format("side %u's army has no squad %u", side, placement.armySquad), problem);
    }
    CArmySquad& armySquad = army.mSquads[placement.armySquad];
    if (armySquad.GetCurrentNumberOfMen() > MAX_UNITS_IN_SQUAD)
    {
        return Refuse(mScript, placement.line,
                      Format("squad %u.%u has %u men, more than the %u a battle squad holds", side,
                             placement.armySquad, armySquad.GetCurrentNumberOfMen(),
                             MAX_UNITS_IN_SQUAD),
                      problem);
    }
    const STilePoint tile = {placement.tileX, placement.tileY};
    // The order matters: a tile is asked whether it is clear only once it is known to be valid.
    // The slot test refuses an army squad placed twice, which would overwrite the link to its
    // first battle squad.
    if (!mCombat->IsValidTile(tile) || !mCombat->IsTileClear(tile) ||
        mSlots[side][placement.armySquad].mInUse)
    {
        return Refuse(mScript, placement.line,
                      Format("squad %u.%u cannot stand on tile %d, %d", side, placement.armySquad,
                             tile.x, tile.y),
                      problem);
    }
    SBattleSquadSlot& slot = mSlots[side][placement.armySquad];
    CBattleSquad* squad = DeployArmySquad(*mCombat, slot, armySquad, side, placement.armySquad,
                                          tile, placement.facing);
    // Set after the call because DeployArmySquad assigns the whole slot and would wipe a flag set
    // earlier.
    squad->mPlacedByScenario = slot.mPlacedByScenario = placement.placed;
    return true;
}

bool CBattleRunner::CheckOrder(const TScriptOrder& order, std::string* problem) const
{
    const CBattleSquad* squad = Squad(order.side, order.armySquad);
    if (squad == nullptr)
    {
        return Refuse(mScript, order.line,
                      Format("squad %u.%u is not in the battle", order.side, order.armySquad),
                      problem);
    }
    if (order.kind == eScriptAttack)
    {
        // For an attack, a and b are the target's side and army squad. A negative number turns
        // into a huge unsigned one, which Squad answers with null, so it is refused here too.
        const CBattleSquad* target = Squad(u32(order.a), u32(order.b));
        if (target == nullptr || target->mSide == squad->mSide)
        {
            return Refuse(mScript, order.line,
                          Format("squad %d.%d is no enemy in the battle", order.a, order.b),
                          problem);
        }
    }
    // Only a move names a tile. An attack takes its tile from the target when it is given, and the
    // other kinds use neither number.
    if (order.kind == eScriptMove && !mCombat->IsValidTile({order.a, order.b}))
    {
        return Refuse(mScript, order.line,
                      Format("tile %d, %d is off the order tiles", order.a, order.b), problem);
    }
    return true;
}

CBattleSquad* DeployArmySquad(CCombat& combat, SBattleSquadSlot& slot, CArmySquad& armySquad,
                              u32 side, u32 armyIndex, STilePoint tile, float facing)
{
    const u32 templateIndex = armySquad.mTemplate;
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(templateIndex);
    PrepareSquadAnimations(armySquad);
    float centre[2];
    GetTileCentre(tile, centre);
    CBattleSquad* squad =
        combat.AddSquad(side, side == 1, &armySquad, DEFAULT_MAN_RADIUS, centre, facing,
                        u32(gSideData->GetDefaultFormation(templateIndex)), templateIndex);
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        squad->mUnits[i].PickVariant();
    }
    // Replaces every field of the slot. The squad keeps the slot's address from here on, so the
    // slot must stay in place as long as the squad is used.
    slot = {squad, armyIndex, side, true, false, false};
    squad->mDisplaySlot = &slot;
    squad->mDeployed = true;
    // The first order ends on the squad's own tile, so the squad starts with somewhere to stand
    // and nowhere to go.
    squad->mOrders[0] = SSquadOrder();
    squad->mOrders[0].mEndPoint = tile;
    squad->mOrderCount = 1;
    squad->mAggression = eAggressionReactive;
    squad->mRunning = true;
    squad->mWalkStep = float(armySquad.GetStat(eStatSpeed)) * STAT_STEP_SCALE;
    squad->mRunStep = float(armySquad.GetStat(eStatRunSpeed)) * STAT_STEP_SCALE;
    squad->mMorale = armySquad.GetStat(eStatMorale);
    // The starting morale is also the ceiling, so a squad begins at full morale.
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

// Null means either a number out of range or an army squad that was not deployed; CheckOrder
// refuses both alike.
CBattleSquad* CBattleRunner::Squad(u32 side, u32 armySquad) const
{
    return side < SCRIPT_SIDES && armySquad < MAX_ARMY_SQUADS ? mSlots[side][armySquad].squad
                                                              : nullptr;
}

void CBattleRunner::GiveOrders(u32 tick)
{
    // Goes through the whole list each tick, so the script's orders need not be sorted. Orders for
    // the same tick are given in script order, and the later one acts on what the earlier one
    // left.
    for (const TScriptOrder& order : mScript.orders)
    {
        if (order.tick == tick)
        {
            GiveOrder(order);
        }
    }
}

// The order must have passed CheckOrder, because the squads it names are used without a null test.
void CBattleRunner::GiveOrder(const TScriptOrder& order)
{
    CBattleSquad* squad = Squad(order.side, order.armySquad);
    // A destroyed squad keeps its slot, so its pointer is still there and only this flag tells
    // that it can take no order.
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
        // Running and walking change the pace only; the squad keeps its orders and stays in its
        // melee. A halt drops the orders but does not break off a melee either.
        squad->mRunning = order.kind == eScriptRun;
        return;
    case eScriptHalt:
        squad->ClearOrders();
        return;
    case eScriptAttack:
        target = Squad(u32(order.a), u32(order.b));
        if (target->mDestroyed)
        {
            return;
        }
        // The tile is where the target stands at this moment; the order also carries a reference
        // to the target itself.
        tile = target->mCurrentTile;
        break;
    case eScriptMove:
        break;
    }
    // A new order calls a squad out of its melee first.
    if (squad->IsInMelee())
    {
        if (mBreakOff)
        {
            // The hook takes the place of the direct call, so whoever sets it has to see that the
            // squad leaves its melee.
            mBreakOff(squad);
        }
        else
        {
            squad->BreakOffMelee();
        }
    }
    squad->ClearOrders();
    squad->AddMoveOrder(tile, false);
    // With a count of one there is no order after the first to fill in, and writing the shape and
    // target would change the first order instead.
    if (squad->GetOrderCount() > 1)
    {
        SSquadOrder& given = squad->GetOrder(squad->GetOrderCount() - 1);
        given.mLineShape = order.shape;
        given.mAttack = target != nullptr;
        given.mTarget = mCombat->GetSquadRef(target);
    }
}

void CBattleRunner::KeepMenOnGround()
{
    for (u32 i = 0; i < mCombat->mManCount; ++i)
    {
        CUnit& man = *mCombat->mMen[i];
        // A thrown man's height belongs to his flight, and setting it here would drop him to the
        // ground at once.
        if (!man.mThrown)
        {
            man.mHeight = mMap->GetSquareHeight(man.mPosition[0], man.mPosition[1]);
        }
    }
}

// Reads the army index from the display slot, so the squad must already be linked to one. Side 1's
// army squad 3 is printed as 1.3.
std::string CBattleRunner::Name(const CBattleSquad* squad) const
{
    return Format("%u.%u", squad->mSide, squad->mDisplaySlot->mArmyIndex);
}

void CBattleRunner::PrintEvents(const TBattleOutput& output)
{
    for (u32 i = 0; i < mCombat->mEventCount; ++i)
    {
        const SCombatEvent& event = mCombat->mEvents[i];
        // The text carries its own leading space, so an event without a man leaves no gap in the
        // line.
        const std::string man =
            event.mMan != nullptr ? Format(" man %u", event.mMan->mIndex) : std::string();
        output(Format("%u event %s squad %s%s value %u", mCombat->mTick, EventName(event.mType),
                      Name(event.mSquad).c_str(), man.c_str(), event.mValue));
    }
    // Cleared only here, after printing, so the events are still in place while the mission script
    // runs and none is printed twice.
    mCombat->ClearEvents();
}

void CBattleRunner::PrintRallies(const TBattleOutput& output)
{
    for (u32 side = 0; side < SCRIPT_SIDES; ++side)
    {
        for (u32 i = 0; i < MAX_ARMY_SQUADS; ++i)
        {
            const CBattleSquad* squad = mSlots[side][i].squad;
            if (squad == nullptr)
            {
                continue;
            }
            const u32 before = mStates[side][i];
            // Only a single step up is reported. A squad going from routed to shaken and on to
            // ordered over two ticks prints rallied, then steadied; one going straight from routed
            // to ordered prints nothing.
            const char* change =
                before == eSquadRouted && squad->mState == eSquadShaken
                    ? "rallied"
                    : (before == eSquadShaken && squad->mState == eSquadOrdered ? "steadied"
                                                                                : nullptr);
            if (change != nullptr)
            {
                output(Format("%u state %s squad %s", mCombat->mTick, change, Name(squad).c_str()));
            }
            // Stored even when nothing was printed, so that a fall from shaken to routed becomes
            // the state the next tick compares with.
            mStates[side][i] = squad->mState;
        }
    }
}

bool CBattleRunner::Tick(const TBattleOutput& output)
{
    if (mEnded)
    {
        return false;
    }
    if (mScriptOrders)
    {
        // Goes by the tick number before Update, while the lines printed below use the number read
        // after it.
        GiveOrders(mCombat->mTick);
    }
    // Comes before Update, so the model works with the ground height at the place where the last
    // tick left each man.
    KeepMenOnGround();
    const u32 winner = mCombat->Update();
    RunMission(output);
    PrintEvents(output);
    PrintRallies(output);
    const u32 tick = mCombat->mTick;
    // checksumEvery is a divisor and must not be 0. With 50, the checksum is printed after ticks
    // 50, 100, 150 and so on.
    if (tick % mScript.checksumEvery == 0)
    {
        output(std::to_string(tick) + " checksum " + Hex(mCombat->GetStateChecksum()));
    }
    // With a limit of 100, tick 99 goes on and tick 100 ends the battle, with "none" as the winner
    // if no side has won by then.
    if (winner == NO_WINNER && tick < mScript.ticks)
    {
        return true;
    }
    // Later calls return false at the top, so the end line is printed once and the model does not
    // move on.
    mEnded = true;
    const std::string side = winner == NO_WINNER ? "none" : std::to_string(winner);
    output("end " + std::to_string(tick) + " winner " + side + " checksum " +
           Hex(mCombat->GetStateChecksum()));
    return false;
}

void CBattleRunner::PrintHeader(const TBattleOutput& output)
{
    output("battle " + mScript.map + " seed " + std::to_string(mScript.seed) + " squads " +
           std::to_string(mCombat->mSquadCount[0]) + " " + std::to_string(mCombat->mSquadCount[1]));
}

void CBattleRunner::Run(const TBattleOutput& output)
{
    PrintHeader(output);
    // The body is empty because Tick does the work and the printing, including the end line.
    while (Tick(output))
    {
    }
}

std::string RunBattleScript(const char* scriptPath)
{
    std::string lines;
    CBattleRunner runner(scriptPath);
    // The function holds a reference to lines, which outlives the runner because it is declared
    // before it.
    runner.Run([&lines](const std::string& line) { lines += line + "\n"; });
    return lines;
}
