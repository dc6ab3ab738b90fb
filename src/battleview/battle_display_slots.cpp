// Squad slots and deployment. Each side has 20 slots, one per squad of its army copy; a slot ties
// the army squad to its battle squad and to what the view keeps of it (render squads, icon, the
// tile it is deployed on, drag state, ownership flags). This file makes the battle squads from
// the armies, places them on order tiles inside their deploy zones (automatically, from the
// scenario with its waypoints, by the player's toggle and drag, here or through the two-player
// lock-step layer), runs the phase changes between deployment, the running battle and the paused
// order phase, and maps squads to slots and descriptors.
//
// Placement: a squad of the own side stands only in its deploy zone, a squad of the other side
// anywhere (both need their own zone in a skirmish scenario), fixed scenario squads anywhere; a
// squad whose wanted tile is refused takes the allowed tile nearest to it, the first in row
// order on a tie.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "engine/texture_cache.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "gamedata/side_def.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "net/gmessage.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float STAT_STEP_SCALE = 0.0001f;
constexpr s32 PERCENT = 100;
constexpr float HALF_TURN = 180.0f;
constexpr float FULL_TURN = 360.0f;
constexpr float WAYPOINT_FACING_OFFSET = 90.0f;
constexpr u8 SCENARIO_DEFAULT_DECOR = 0xff;
constexpr const char* ICON_FORMAT = "DATA\\UI\\TEXTURES\\ICONS\\%s.TGA";
constexpr const char* BATTLE_METRIC = "Battles";
constexpr const char* MP_BATTLE_METRIC = "Multiplayer_Battles";
constexpr const char* BATTLE_CONTROLS = "BATTLECONTROLS";
constexpr const char* SQUAD_CONTROLS = "battlesquadcontrols";
constexpr const char* CAMERA_LOAD_CONTROL = "CameraControlsLoad";
constexpr const char* CAMERA_RECORD_CONTROL = "CameraControlsRecord";
constexpr s32 BATTLE_MUSIC_TRACK = 3;

// Brings an angle into the range from 0 up to but not including 360, which the facing sums in
// CreateBattleSquad can leave. A base of 270 with two half turns added is 630, and one pass of the
// first loop gives 270 again.
float WrapDegrees(float degrees)
{
    while (degrees >= FULL_TURN)
    {
        degrees -= FULL_TURN;
    }
    while (degrees < 0.0f)
    {
        degrees += FULL_TURN;
    }
    return degrees;
}

// Must pass before a tile is used with GetOrderTile, because wanted tiles can lie outside the
// grid: AutoDeploySide can step its columns past the edge.
bool IsTileInGrid(const CBattleMap* map, const STilePoint& tile)
{
    return tile.x >= 0 && tile.y >= 0 && tile.x < map->GetOrderTileWidth() &&
           tile.y < map->GetOrderTileHeight();
}

// The first addon of a kind the template may carry, as addon index + 1; 0 when none.
u32 FirstAllowedAddon(const CSquadTemplate* squadTemplate, u32 kind)
{
    for (u32 i = 0; i < gSideData->mAddonCount[kind]; ++i)
    {
        // The allowed addons are a bit set in 32-bit words: addon 37 is bit 5 of word 1, and the
        // function then returns 38.
        if ((squadTemplate->mAllowedAddons[kind][i / 32] & (1u << (i % 32))) != 0)
        {
            return i + 1;
        }
    }
    return 0;
}

// AddScenarioSquads calls this before each squad it creates, so sound and network messages keep
// being served while many squads are built in a row.
void PumpDuringLoad()
{
    if (gSound != nullptr)
    {
        gSound->Update();
    }
    if (gGMessage != nullptr)
    {
        gGMessage->Update();
    }
}
} // namespace

// The other side's squads and scenario squads take the away decoration when both sides would
// otherwise look alike.
bool CBattleDisplay::UsesAwayDecor() const
{
    // A single-player battle that is no skirmish keeps the normal decorations, even when both
    // sides share one or the scenario forces the away look.
    if (!IsTwoPlayer() && !mScenario.mSkirmish)
    {
        return false;
    }
    const TSideDef* side0 = gSideData->GetSide(mArmies[0].mSide);
    const TSideDef* side1 = gSideData->GetSide(mArmies[1].mSide);
    return side0->mDecor == side1->mDecor || mScenario.mForceAway;
}

// Resets the slot and makes a new battle squad for it from the army squad. The squad starts at the
// origin and enters no tile, so PlaceSquad has to follow. The reset also forgets an earlier battle
// squad without taking it out of the combat; callers that reuse a slot must remove that one first,
// as RebuildPlayerSquads does.
void CBattleDisplay::CreateBattleSquad(u32 side, u32 index, u32 armyIndex)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    // The wanted tile has to survive the reset, since AutoDeploySide writes it into the slot
    // before the squad is created.
    const STilePoint tile = slot.mTile;
    slot = SBattleDisplaySlot{};
    slot.mTile = tile;
    slot.mIndex = index;
    slot.mArmyIndex = armyIndex;
    slot.mSide = side;
    slot.mScenarioCommand = true;
    slot.mBannerMan = -1;
    slot.mInUse = true;
    CArmySquad* armySquad = &mArmies[side].mSquads[armyIndex];
    const u32 templateIndex = armySquad->mTemplate;
    CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(templateIndex);
    char icon[MAX_PATH];
    snprintf(icon, sizeof(icon), ICON_FORMAT, squadTemplate->mIconName);
    slot.mIcon = GetTexture(icon, 0, -1, false);
    mTicksThisFrame = 0;
    // The away decoration goes into the army squad itself, before AddSquad and BuildSlotRender are
    // given it.
    if (side == 1 && UsesAwayDecor())
    {
        armySquad->mDecor = u8(gSideData->GetSide(mArmies[1].mSide)->mAwayDecor);
    }
    // In a two-player battle the own side ends up at base plus 180 and the other side at the base,
    // whichever side is the own one. With base 90 and own side 1, side 1 gets 90 + 180 - 180 + 180
    // = 270 and side 0 gets 90.
    float facing = mBaseFacing + HALF_TURN;
    if (IsTwoPlayer() && mOwnSide == 1)
    {
        facing -= HALF_TURN;
    }
    if (side == 1)
    {
        facing += HALF_TURN;
    }
    const float origin[2] = {0.0f, 0.0f};
    CBattleSquad* squad = mCombat->AddSquad(
        side, !IsTwoPlayer() && side == 1, armySquad, DEFAULT_MAN_RADIUS, origin,
        WrapDegrees(facing), u32(gSideData->GetDefaultFormation(templateIndex)), templateIndex);
    slot.squad = squad;
    squad->mDeployed = true;
    // Order 0 is where the squad stands, not a move: its end point is what FindSlotAtTile
    // compares. Route orders start at index 1, so the count is at least 1.
    squad->mOrders[0] = SSquadOrder();
    squad->mOrderCount = 1;
    squad->mDisplaySlot = &slot;
    squad->mAggression = eAggressionReactive;
    squad->mRunning = true;
    if (squadTemplate->mIsCavalry)
    {
        squad->mAggression = eAggressionAggressive;
    }
    // Tested after cavalry, so mounted squads that can shoot end up passive and not aggressive.
    if (squadTemplate->mCanShoot)
    {
        squad->mAggression = eAggressionPassive;
    }
    BuildSlotRender(&slot, armySquad->mDecor);
    ApplySquadStats(armySquad, &slot);
}

// Copies the army squad's values into its battle squad. Morale is set back to its maximum each
// time, also when ToggleDeploySquad puts a squad back on the map. A speed stat of 500 becomes a
// step of 0.05.
void CBattleDisplay::ApplySquadStats(const CArmySquad* armySquad, SBattleDisplaySlot* slot)
{
    CBattleSquad* squad = slot->squad;
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(armySquad->mTemplate);
    squad->mWalkStep = float(armySquad->GetStat(eStatSpeed)) * STAT_STEP_SCALE;
    squad->mRunStep = float(armySquad->GetStat(eStatRunSpeed)) * STAT_STEP_SCALE;
    squad->mWalkStartRange = squadTemplate->mOutOfStep;
    squad->mMaxMorale = armySquad->GetStat(eStatMorale);
    squad->mMorale = squad->mMaxMorale;
    const s32 trample = armySquad->GetStat(eStatTrampleFactor);
    const s32 avoid = armySquad->GetStat(eStatTrampleAvoidFactor);
    for (u32 k = 0; k < TRAMPLE_STATE_COUNT; ++k)
    {
        // The squad's factor is scaled by the template's percentage for each trample state. The
        // division is done in integers and drops the fraction: a factor of 33 at 50 percent gives
        // 16.
        squad->mTrample[k] = trample * s32(squadTemplate->mTrampleChances[k]) / PERCENT;
        squad->mTrampleAvoid[k] = avoid * s32(squadTemplate->mTrampleAvoidChances[k]) / PERCENT;
    }
}

// A tile counts as taken when the first order of an in-use squad on either side ends there;
// neither the slot's own tile nor the combat's tile owner is looked at. Code that moves a squad
// must therefore keep order 0 up to date. Squads taken off the map hold no tile.
SBattleDisplaySlot* CBattleDisplay::FindSlotAtTile(const STilePoint& tile)
{
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            if (slot.mInUse && slot.squad != nullptr &&
                slot.squad->GetOrderConst(0).mEndPoint == tile)
            {
                return &slot;
            }
        }
    }
    return nullptr;
}

// Answers for one squad and one tile without changing anything, so PlaceSquad can try it on the
// whole grid.
bool CBattleDisplay::CanPlaceSquad(u32 side, u32 index, const STilePoint& tile)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    if (!IsTileInGrid(mBattleMap, tile))
    {
        return false;
    }
    const SBattleDisplaySlot* holder = FindSlotAtTile(tile);
    // A squad does not block itself, so its present tile remains a valid choice.
    if (holder != nullptr && holder != &slot)
    {
        return false;
    }
    const u8 zone = mBattleMap->GetOrderTile(tile.x, tile.y).mDeployZone;
    if (mScenario.mSkirmish)
    {
        // Zones are stored as side + 1: 1 belongs to side 0 and 2 to side 1, and a tile with
        // another value is in neither side's zone.
        return zone == side + 1 || slot.IsFixed();
    }
    if (side != mOwnSide)
    {
        return true;
    }
    return zone == side + 1 || slot.IsFixed();
}

// Finds a tile for the squad, starting from the slot's wanted tile, and moves the squad there.
// With chooseOnly the result is only stored in the slot, and order, position and combat grid stay
// as they were. Returns false, with the slot's tile unchanged, when no tile is allowed. Without
// chooseOnly the slot must have a battle squad.
bool CBattleDisplay::PlaceSquad(u32 side, u32 index, bool chooseOnly)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    STilePoint chosen = slot.mTile;
    if (!CanPlaceSquad(side, index, chosen))
    {
        bool found = false;
        float best = 0.0f;
        const s32 width = mBattleMap->GetOrderTileWidth();
        const s32 height = mBattleMap->GetOrderTileHeight();
        for (s32 y = 0; y < height; ++y)
        {
            for (s32 x = 0; x < width; ++x)
            {
                const STilePoint tile = {x, y};
                if (!CanPlaceSquad(side, index, tile))
                {
                    continue;
                }
                const float dx = float(x - slot.mTile.x);
                const float dy = float(y - slot.mTile.y);
                // The squared distance is enough for comparing: a tile 3 across and 4 down counts
                // as 25.
                const float distance = dx * dx + dy * dy;
                if (!found || distance < best)
                {
                    found = true;
                    best = distance;
                    chosen = tile;
                }
            }
        }
        if (!found)
        {
            return false;
        }
    }
    slot.mTile = chosen;
    if (chooseOnly)
    {
        return true;
    }
    CBattleSquad* squad = slot.squad;
    // This claims the tile for later FindSlotAtTile calls, so the next squad to be placed sees it
    // as taken.
    squad->GetOrder(0).mEndPoint = chosen;
    float centre[2];
    GetTileCentre(chosen, centre);
    squad->PlaceAt(centre, squad->mFacing);
    slot.mPosition[0] = centre[0];
    slot.mPosition[1] = centre[1];
    squad->mCurrentTile = chosen;
    // Only the new tile is entered; a squad that already stood on the map must have left its old
    // one first, as ApplyPendingPlacements and PlaceScenarioSquad make sure.
    mCombat->EnterTile(chosen, squad);
    return true;
}

// Frees the tile and the slot but does not remove the battle squad from the combat. That happens
// in StartBattle, for squads whose slot is then still out of use; until then ToggleDeploySquad can
// bring the squad back.
void CBattleDisplay::TakeOffMap(SBattleDisplaySlot* slot)
{
    if (slot->squad != nullptr)
    {
        mCombat->LeaveTileIfOwner(slot->squad);
    }
    slot->Release();
}

// Columns from a third of the way in, stepping outward: side 0 to the left, side 1 to the
// right; each column takes as many squads as it holds, centred.
void CBattleDisplay::AutoDeploySide(u32 side)
{
    const s32 width = mBattleMap->GetOrderTileWidth();
    const s32 height = mBattleMap->GetOrderTileHeight();
    // With a width of 30, side 0 fills column 10, then 9 and so on, while side 1 fills 20, then
    // 21.
    s32 column = side == 0 ? width / 3 : width - width / 3;
    const s32 step = side == 0 ? -1 : 1;
    const u32 count = std::min(mArmies[side].mSquadCount, DISPLAY_SLOTS);
    u32 placed = 0;
    while (placed < count)
    {
        // At least one squad is taken per column even if the height is 0, otherwise the loop would
        // never end.
        const u32 inColumn = std::min(count - placed, u32(height > 0 ? height : 1));
        // With 10 rows and 4 squads the first row is 3, so rows 3 to 6 are filled.
        const s32 firstRow = (height - s32(inColumn)) / 2;
        for (u32 n = 0; n < inColumn; ++n)
        {
            mSlots[side][placed + n].mTile = {column, firstRow + s32(n)};
        }
        placed += inColumn;
        column += step;
    }
    for (u32 i = 0; i < count; ++i)
    {
        CreateBattleSquad(side, i, i);
        SBattleDisplaySlot& slot = mSlots[side][i];
        // The tile is first only chosen, so a squad with no living men never enters the combat
        // grid. The second call then finds the chosen tile allowed and uses it directly.
        if (PlaceSquad(side, i, true) && HasLivingMen(&slot))
        {
            PlaceSquad(side, i, false);
            continue;
        }
        const CSquadTemplate* squadTemplate =
            gSideData->GetSquadTemplate(mArmies[side].mSquads[i].mTemplate);
        // A squad that may not be disbanded, or is fixed, keeps its slot in use even when it was
        // not placed.
        if (!squadTemplate->mCannotDisband && !slot.IsFixed())
        {
            TakeOffMap(&slot);
            RefreshSquadButtons(false);
        }
    }
}

// Appends the scenario's squads for a side behind those the army already has, then creates and
// places them. Each call appends, so an army that already holds them would get them twice. Squads
// beyond MAX_ARMY_SQUADS are dropped.
void CBattleDisplay::AddScenarioSquads(u32 side)
{
    CArmy& army = mArmies[side];
    const CArmy& scenarioArmy = mScenario.mArmies[side];
    const u32 first = army.mSquadCount;
    u32 added = 0;
    for (u32 n = 0; n < scenarioArmy.mSquadCount && first + added < MAX_ARMY_SQUADS; ++n)
    {
        CArmySquad& squad = army.mSquads[first + added];
        squad = scenarioArmy.mSquads[n];
        if (squad.mDecor == SCENARIO_DEFAULT_DECOR)
        {
            squad.mDecor = u8(gSideData->GetSide(army.mSide)->mDecor);
        }
        // Runs after the default was filled in, so the away decoration also replaces one the
        // scenario had set for the squad.
        if (side == 1 && UsesAwayDecor())
        {
            squad.mDecor = u8(gSideData->GetSide(mArmies[1].mSide)->mAwayDecor);
        }
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            if (squad.mAddons[kind] == 0)
            {
                const s32 fallback = squadTemplate->mDefaultAddons[kind];
                // Addons are stored as index + 1 with 0 for none, while the template's default is
                // a plain index, negative when there is none. A default of 4 is stored as 5;
                // without a default the first allowed addon is taken, which may again be 0.
                squad.mAddons[kind] =
                    fallback >= 0 ? u32(fallback) + 1 : FirstAllowedAddon(squadTemplate, kind);
            }
        }
        ++army.mSquadCount;
        ++added;
    }
    for (u32 n = 0; n < added; ++n)
    {
        PumpDuringLoad();
        // The settings are counted from the scenario's first squad, the slot from the army's: with
        // 6 squads in the army before, scenario squad 0 goes to slot 6.
        PlaceScenarioSquad(side, first + n, mScenario.Squad(side, n));
    }
}

// Creates the squad, applies the scenario's settings and stands it on its first waypoint. A squad
// without waypoints gets its settings but is not placed here.
void CBattleDisplay::PlaceScenarioSquad(u32 side, u32 index, const TScenarioSquad& settings)
{
    CreateBattleSquad(side, index, index);
    SBattleDisplaySlot& slot = mSlots[side][index];
    CBattleSquad* squad = slot.squad;
    // For the enemy of a plain scenario these flags keep the values CreateBattleSquad gave them.
    if (side == 0 || mScenario.mSkirmish)
    {
        slot.mPlacedByScenario = true;
        squad->mPlacedByScenario = true;
        slot.mScenarioCommand = settings.mCanControl != 0;
    }
    squad->mRunning = settings.mRun != 0;
    squad->mAggression = u32(settings.mAggression);
    squad->mWaiting = u32(settings.mWait);
    if (settings.mWaypointCount == 0)
    {
        return;
    }
    const STilePoint tile = {WaypointTile(settings.mWaypoints[0][0]),
                             WaypointTile(settings.mWaypoints[0][1])};
    VASSERT(mCombat->IsValidTile(tile) && mCombat->IsTileClear(tile) &&
            "Trying to place a squad on a tile already occupied...");
    mCombat->LeaveTileIfOwner(squad);
    slot.mTile = tile;
    PlaceSquad(side, index, false);
    squad->GetOrder(0).mEndPoint = tile;
    float centre[2];
    GetTileCentre(tile, centre);
    // PlaceSquad kept the facing from creation, so the squad is put down a second time to turn it.
    // A waypoint facing of 180 becomes 90; the result is not wrapped, so 0 becomes -90.
    squad->PlaceAt(centre, float(settings.mWaypointFacing[0]) - WAYPOINT_FACING_OFFSET);
    squad->mCurrentTile = tile;
    // The first waypoint was the standing position, so the rest become route orders from index 1:
    // three waypoints give an order count of 3. Waypoints past the order limit are ignored.
    for (u32 w = 1; w < settings.mWaypointCount && squad->mOrderCount < MAX_ORDERS_IN_SQUAD; ++w)
    {
        SSquadOrder& order = squad->mOrders[squad->mOrderCount++];
        order = SSquadOrder();
        order.mEndPoint = {WaypointTile(settings.mWaypoints[w][0]),
                           WaypointTile(settings.mWaypoints[w][1])};
    }
}

// Prepares the map and side 1 for a scenario. The deploy zones are written first because both the
// skirmish army and the placement of its squads read them.
void CBattleDisplay::SetupScenario(CScenario* scenario)
{
    for (s32 i = 0; i < scenario->mDeployTileCount; ++i)
    {
        const TDeployTile& entry = scenario->mDeployTiles[i];
        mBattleMap->GetOrderTile(entry.x, entry.y).mDeployZone = entry.zone;
    }
    mArmies[1] = CArmy();
    mArmies[1].mSide = u32(scenario->mEnemySide);
    // The camera setting picks the base facing, from which CreateBattleSquad derives each squad's
    // direction, and the matching retreat direction; the two have to be changed together.
    switch (scenario->mCamera)
    {
    case 1:
        mBaseFacing = 180.0f;
        mCombat->mRetreatDirection[0] = 0.0f;
        mCombat->mRetreatDirection[1] = 1.0f;
        break;
    case 2:
        mBaseFacing = 270.0f;
        mCombat->mRetreatDirection[0] = -1.0f;
        mCombat->mRetreatDirection[1] = 0.0f;
        break;
    case 3:
        mBaseFacing = 0.0f;
        mCombat->mRetreatDirection[0] = 0.0f;
        mCombat->mRetreatDirection[1] = -1.0f;
        break;
    default:
        mBaseFacing = 90.0f;
        mCombat->mRetreatDirection[0] = 1.0f;
        mCombat->mRetreatDirection[1] = 0.0f;
        break;
    }
    // A two-player battle takes only the zones, the enemy side, the facing and the retreat
    // direction from here; no squads are made.
    if (IsTwoPlayer())
    {
        return;
    }
    if (scenario->mSkirmish)
    {
        BuildSkirmishEnemy(scenario);
        // Must run before the scenario squads are appended: it creates a squad for every army
        // entry, so it would make them again and put them in its columns.
        AutoDeploySide(1);
    }
    AddScenarioSquads(1);
}

// Has the side data fill side 1's army to suit the battle; the battle squads are made afterwards
// by AutoDeploySide.
void CBattleDisplay::BuildSkirmishEnemy(CScenario* scenario)
{
    static u8 marks[MAX_SCENARIO_DEPLOY_TILES];
    const u32 count = u32(scenario->mDeployTileCount);
    for (u32 i = 0; i < count; ++i)
    {
        const TDeployTile& entry = scenario->mDeployTiles[i];
        // The mark is read back from the map and not from the entry, so if a tile is listed twice
        // both marks carry the zone that was written last.
        marks[i] = mBattleMap->GetOrderTile(entry.x, entry.y).mDeployZone;
    }
    TBattleSetup setup = {};
    setup.mArmies[0] = &mArmies[0];
    setup.mArmies[1] = &mArmies[1];
    setup.mSkirmishData[0] = scenario->mSkirmishData[0];
    setup.mSkirmishData[1] = scenario->mSkirmishData[1];
    setup.mDeploymentMarks = marks;
    setup.mDeploymentTileCount = count;
    setup.mBattleRandom = CCombat::Random;
    // Room is kept for the scenario's own squads: with 3 of them the built army may have at most
    // MAX_ARMY_SQUADS - 3.
    gSideData->BuildSkirmishArmy(setup, MAX_ARMY_SQUADS - scenario->mArmies[1].mSquadCount);
}

// Clears a side completely. Unlike TakeOffMap it also removes the battle squads from the combat,
// so they cannot be toggled back and the slot pointers must be cleared.
void CBattleDisplay::RemoveSideSquads(u32 side)
{
    for (SBattleDisplaySlot& slot : mSlots[side])
    {
        if (slot.squad == nullptr)
        {
            continue;
        }
        CBattleSquad* squad = slot.squad;
        mCombat->LeaveTileIfOwner(squad);
        mCombat->RemoveSquad(squad);
        slot.squad = nullptr;
        slot.Release();
    }
}

// In a two-player battle the wish is only queued as a command and nothing changes during this
// call; otherwise the toggle happens at once.
void CBattleDisplay::RequestToggleDeploy(u32 index)
{
    if (IsTwoPlayer())
    {
        SBattleCommand deploy = {};
        deploy.mId = BATTLE_COMMAND_ID;
        deploy.mSubType = eCommandDeploy;
        deploy.mArgs[0] = index;
        mLockStep->QueueCommand(deploy);
        return;
    }
    ToggleDeploySquad(mOwnSide, index, false);
}

// Takes a deployed squad off the map or puts one back. Squads that cannot be disbanded or are
// fixed are left alone unless force is set, and one with no living men stays off.
void CBattleDisplay::ToggleDeploySquad(u32 side, u32 index, bool force)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    if (slot.squad == nullptr)
    {
        return;
    }
    CArmySquad* armySquad = ArmySquadOf(&slot);
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(armySquad->mTemplate);
    if (!force && (squadTemplate->mCannotDisband || slot.IsFixed()))
    {
        return;
    }
    if (slot.mInUse)
    {
        TakeOffMap(&slot);
    }
    else if (HasLivingMen(&slot))
    {
        BuildSlotRender(&slot, armySquad->mDecor);
        ApplySquadStats(armySquad, &slot);
        // Set before placing because FindSlotAtTile skips slots that are not in use; if no tile
        // can be found, TakeOffMap undoes it.
        slot.mInUse = true;
        if (!PlaceSquad(side, index, false))
        {
            TakeOffMap(&slot);
        }
    }
    RefreshSquadButtons(false);
}

// Moves all dragged squads of a side together, in three passes: check the targets, lift every
// squad, put every squad down. If one target is held by a squad that is not moving, none of them
// moves.
void CBattleDisplay::ApplyPendingPlacements(u32 side)
{
    for (SBattleDisplaySlot& slot : mSlots[side])
    {
        if (!slot.mInUse || !slot.mPending)
        {
            continue;
        }
        const SBattleDisplaySlot* holder = FindSlotAtTile(slot.mPendingTile);
        // A holder that is itself pending will make room, so a squad can take over its neighbour's
        // tile, or two can swap.
        if (holder != nullptr && !holder->mPending)
        {
            return;
        }
    }
    for (SBattleDisplaySlot& slot : mSlots[side])
    {
        if (slot.mInUse && slot.mPending && slot.squad != nullptr)
        {
            mCombat->LeaveTileIfOwner(slot.squad);
            slot.mTile = {-1, -1};
            // An end point with x = -1 matches no tile of the grid, so the lifted squads do not
            // block each other. If each were lifted just before its own placement, the first of
            // two swapping squads would still find its target taken.
            slot.squad->GetOrder(0).mEndPoint.x = -1;
        }
    }
    for (SBattleDisplaySlot& slot : mSlots[side])
    {
        if (slot.mInUse && slot.mPending && slot.squad != nullptr)
        {
            slot.mTile = slot.mPendingTile;
            // The pending tile is now the wanted one, so a target outside the zone gives the
            // nearest allowed tile. Squads are put down in slot order, and an earlier one that was
            // diverted can take a later one's target.
            PlaceSquad(side, slot.mIndex, false);
            slot.mPending = 0;
        }
    }
}

// Finishes a drag for one side. During deployment the pending moves are applied; in the paused
// order phase only the own side's drag state is cleared, and while the battle runs nothing
// happens.
void CBattleDisplay::EndSquadDrag(u32 side)
{
    if (IsTwoPlayer() && mPhase == eBattlePhaseDeploy && side == mOwnSide && mDragging)
    {
        // Sent before the pending moves below are applied and their flags cleared.
        mLockStep->SendSquadValue(side);
    }
    if (mPhase == eBattlePhaseDeploy)
    {
        ApplyPendingPlacements(side);
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if (slot.mInUse)
            {
                // Also drops the moves that ApplyPendingPlacements refused, so they do not come up
                // again at the next drag.
                slot.mPending = 0;
            }
        }
    }
    if (side == mOwnSide && mPhase != eBattlePhaseRunning)
    {
        mDragging = 0;
        mDragSlot = nullptr;
        mDragOrder = 0;
    }
}

// Turns the deployment into the running battle; ResumeBattle calls it on the first resume only.
void CBattleDisplay::StartBattle()
{
    BattleSendMetric(METRIC_SET_ADD, IsTwoPlayer() ? MP_BATTLE_METRIC : BATTLE_METRIC, 1);
    mPhase = eBattlePhaseRunning;
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            // Squads left off the map do not take part. They are removed before
            // PlaceDeployedSquads runs.
            if (slot.squad != nullptr && !slot.mInUse)
            {
                mCombat->RemoveSquad(slot.squad);
                slot.squad = nullptr;
            }
        }
    }
    CreateCardSlots(true, true);
    ClearLastHoveredSlot();
    mCombat->PlaceDeployedSquads();
    mBattleClock = 0.0f;
    // PauseBattle refuses to pause once a result is set, so it has to be cleared for the new
    // battle.
    mResult = NO_RESULT;
    mEndCountdown = -1;
    RefreshSquadButtons(true);
}

// Ends the deployment or the paused order phase. In a two-player battle a local call only sends
// the orders and the ready state; the phase changes in a call with fromPeer set.
void CBattleDisplay::ResumeBattle(bool fromPeer)
{
    if (!fromPeer && IsTwoPlayer())
    {
        mLockStep->SendOrdersAndReady();
        return;
    }
    // Has to come before StartBattle changes the phase, because pending placements are only
    // applied while still deploying.
    EndSquadDrag(mOwnSide);
    // A count of 0 means the deployment is ending; later resumes follow a pause and must not set
    // the battle up again.
    if (mResumeCount == 0)
    {
        StartBattle();
        if (gSound != nullptr && (gSound->mFlags & SOUND_FLAGS_ALL) == SOUND_FLAGS_ALL)
        {
            gSound->FadeOutMusic();
            gSound->PlayMusic(BATTLE_MUSIC_TRACK);
        }
        if (gUIManager != nullptr)
        {
            gUIManager->SetVisibleByName(CAMERA_LOAD_CONTROL, false, true);
            gUIManager->SetVisibleByName(CAMERA_RECORD_CONTROL, false, true);
        }
    }
    ++mResumeCount;
    mArmedCard = NO_CARD;
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(SQUAD_CONTROLS);
        gUIManager->ShowScreen(BATTLE_CONTROLS);
    }
    // StartBattle has set this already on the first resume, but after a pause this is the line
    // that does it.
    mPhase = eBattlePhaseRunning;
    CreateCardSlots(false, false);
    HideHud();
}

// Enters the order phase, in a two-player battle only when called with fromPeer set; a local call
// there just asks for the pause. A battle with a result can no longer be paused.
void CBattleDisplay::PauseBattle(bool fromPeer)
{
    if (!fromPeer && IsTwoPlayer())
    {
        mLockStep->RequestPause();
        return;
    }
    if (mResult != NO_RESULT)
    {
        return;
    }
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(BATTLE_CONTROLS);
        gUIManager->ShowScreen(SQUAD_CONTROLS);
    }
    mPhase = eBattlePhasePaused;
    HideHud();
    CreateCardSlots(false, false);
    // The selected squad may have been destroyed while the battle ran.
    SelectValidSquad();
}

// Asking for the state that already holds does nothing. During deployment a request to unpause
// starts the battle, while a request to pause is ignored.
void CBattleDisplay::SetPaused(bool pause)
{
    if (pause && mPhase == eBattlePhaseRunning)
    {
        PauseBattle(false);
    }
    else if (!pause && mPhase != eBattlePhaseRunning)
    {
        ResumeBattle(false);
    }
}

// After the army was edited in the campaign view during deployment: the own side's squads are
// made again, keeping the settings and routes of those that were there before.
void CBattleDisplay::RebuildPlayerSquads()
{
    struct TKept
    {
        bool inUse;
        bool existed;
        u32 aggression;
        bool running;
        SSquadOrder orders[MAX_ORDERS_IN_SQUAD];
        u32 orderCount;
    };
    static TKept kept[DISPLAY_SLOTS];
    // The first fixed slot marks where the player's own squads end and the scenario's begin; the
    // two groups are restored separately, because the edit can shift the scenario squads to other
    // slots.
    s32 firstFixed = -1;
    for (u32 i = 0; i < DISPLAY_SLOTS; ++i)
    {
        SBattleDisplaySlot& slot = mSlots[mOwnSide][i];
        TKept& copy = kept[i];
        // The table is static, so entries from an earlier call have to be cleared.
        copy = TKept{};
        copy.inUse = slot.mInUse;
        copy.existed = slot.squad != nullptr;
        if (firstFixed < 0 && slot.IsFixed())
        {
            firstFixed = s32(i);
        }
        if (slot.squad == nullptr)
        {
            continue;
        }
        CBattleSquad* squad = slot.squad;
        copy.aggression = squad->mAggression;
        copy.running = squad->mRunning;
        copy.orderCount = squad->mOrderCount;
        memcpy(copy.orders, squad->mOrders, sizeof(copy.orders));
        mCombat->LeaveTileIfOwner(squad);
        mCombat->RemoveSquad(squad);
        slot.squad = nullptr;
        slot.Release();
    }
    // Keeps a newly added squad from inheriting a scenario squad's settings: with 5 own squads and
    // scenario squads from slot 5, a sixth own squad gets none of the old settings.
    const u32 limit = firstFixed < 0 ? DISPLAY_SLOTS : u32(firstFixed);
    const u32 armyCount = std::min(mArmies[mOwnSide].mSquadCount, DISPLAY_SLOTS);
    for (u32 i = 0; i < armyCount; ++i)
    {
        CreateBattleSquad(mOwnSide, i, i);
        SBattleDisplaySlot& slot = mSlots[mOwnSide][i];
        if (kept[i].existed && i < limit)
        {
            RestoreSquadSettings(slot.squad, kept[i].aggression, kept[i].running, kept[i].orders,
                                 kept[i].orderCount);
        }
        // A squad whose slot was not in use before stays off the map, and PlaceSquad is not even
        // tried for it.
        if (!kept[i].inUse || !PlaceSquad(mOwnSide, i, false))
        {
            TakeOffMap(&slot);
        }
    }
    const u32 before = mArmies[mOwnSide].mSquadCount;
    AddScenarioSquads(mOwnSide);
    // Pairs the scenario squads' new slots with their old ones: if they began at slot 5 and now
    // begin at 6, slot 6 takes the settings kept from 5. Squads the player cannot control keep
    // what the scenario gave them.
    for (u32 i = before, from = limit; i < mArmies[mOwnSide].mSquadCount; ++i, ++from)
    {
        SBattleDisplaySlot& slot = mSlots[mOwnSide][i];
        if (slot.CanControl() && from < DISPLAY_SLOTS && kept[from].existed)
        {
            RestoreSquadSettings(slot.squad, kept[from].aggression, kept[from].running,
                                 kept[from].orders, kept[from].orderCount);
        }
    }
    RefreshSquadButtons(true);
    ApplyLighting();
    if (mSelectedSquad >= s32(mArmies[mOwnSide].mSquadCount))
    {
        mSelectedSquad = 0;
    }
}

// Order 0 is left alone because it holds the standing position PlaceSquad sets; only the route
// from index 1 is copied. A kept count of 3 copies orders 1 and 2 and ends at 3 again.
void CBattleDisplay::RestoreSquadSettings(CBattleSquad* squad, u32 aggression, bool running,
                                          const SSquadOrder* orders, u32 orderCount)
{
    squad->mAggression = aggression;
    squad->mRunning = running;
    squad->mOrderCount = 1;
    for (u32 i = 1; i < orderCount && i < MAX_ORDERS_IN_SQUAD; ++i)
    {
        squad->mOrders[squad->mOrderCount++] = orders[i];
    }
}

// Keeps the selection if that squad can still be commanded, otherwise looks for another one. No
// selection stays no selection.
void CBattleDisplay::SelectValidSquad()
{
    if (mSelectedSquad < 0)
    {
        return;
    }
    auto commandable = [this](const SBattleDisplaySlot& slot)
    {
        return slot.mInUse && slot.squad != nullptr && !slot.squad->mDestroyed &&
               slot.mSide == mOwnSide && slot.CanControl();
    };
    if (commandable(mSlots[mOwnSide][mSelectedSquad]))
    {
        return;
    }
    for (u32 step = 1; step <= DISPLAY_SLOTS; ++step)
    {
        // Searches upward and wraps round: from the last slot it goes on with slot 0, and the
        // final step is the starting slot itself.
        const u32 index = (u32(mSelectedSquad) + step) % DISPLAY_SLOTS;
        const SBattleDisplaySlot& slot = mSlots[mOwnSide][index];
        if (slot.squad != nullptr && !slot.squad->mDestroyed)
        {
            // The first living squad ends the search; if it cannot be commanded, nothing is
            // selected.
            mSelectedSquad = commandable(slot) ? s32(index) : NO_SELECTION;
            return;
        }
    }
    mSelectedSquad = NO_SELECTION;
}

// Releases only the slot of the given squad; the squad is not taken out of the combat here.
void CBattleDisplay::RemoveSquad(CBattleSquad* squad)
{
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            if (slot.mInUse && slot.squad == squad)
            {
                slot.Release();
            }
        }
    }
}

// Finds only squads whose slot is in use; for others it logs a warning and returns 0.
u32 CBattleDisplay::GetSquadDescFromPointer(const CBattleSquad* squad)
{
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
        {
            const SBattleDisplaySlot& slot = mSlots[side][index];
            if (slot.mInUse && slot.squad == squad)
            {
                return MakeSquadDesc(side, index);
            }
        }
    }
    LogWarning("Failed to find a squad from a pointer.  GetSquadDescFromPointer");
    return 0;
}

// The slot a descriptor names, or null when it names none (descriptors arrive from replays and
// the peer).
SBattleDisplaySlot* CBattleDisplay::GetSlotFromDesc(u32 desc)
{
    const u32 side = SquadDescSide(desc);
    const u32 index = SquadDescIndex(desc);
    // Both values are unsigned, so the upper bounds are enough. The returned slot may still be
    // unused or have no battle squad, which the caller has to check.
    if (side >= DISPLAY_SIDES || index >= DISPLAY_SLOTS)
    {
        return nullptr;
    }
    return &mSlots[side][index];
}
