// CBattleSquad: one squad on the battlefield, made by the combat object from a squad of an army.
// It holds up to 80 men, the order tile it stands on, its reference position and facing (the men
// keep their places round that point), its queue of orders and path, its melee opponents, its
// morale and its state.
//
// Orders: order 0 always says where the squad stands; orders 1 and later are pending and run in
// the order given, order 1 first. A squad walks its path tile by tile: it holds the next tile as
// soon as it steps toward it, its reference point walks to that tile's centre, and at every tile
// centre the path to order 1's end tile is found again, so that it follows moving targets and
// moving friends (CBattleSquad::UpdateMovement and the squad update).
//
// Melee: up to four attacker slots hold the squads fighting this one; the first to come is the
// primary attacker, and every later one flanks the squad and costs it morale.
#pragma once

#include "battle/battle_map.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/squad_order.h"
#include "battle/tile_point.h"
#include "battle/unit.h"
#include "gamedata/side_data.h"
#include "kernel/types.h"

class CArmySquad;
class CSquadTemplate;
struct SBattleSquadSlot;

constexpr u32 MAX_UNITS_IN_SQUAD = 80;
constexpr u32 MAX_ORDERS_IN_SQUAD = 32;
constexpr u32 MAX_SQUAD_PATH = 64;
constexpr u32 MAX_SQUAD_ATTACKERS = 4; // IsInMelee reads each slot
constexpr u32 MAX_SCRIPT_VALUES = 8;
constexpr u32 TRAMPLE_STATE_COUNT = 4;
constexpr float SQUAD_START_STEP = 0.04f; // squares a tick, until the battle view sets the stats
constexpr u32 NEVER_FIRED_ON = 0xffffffffu;
constexpr s32 NO_PRIMARY_ATTACKER = -1;
constexpr u32 NEARBY_ENEMY_DISTANCE = 2; // tiles
// The blocked ticks after which a waiting squad looks for another way (every eighth), and after
// which it gives up an order it made itself.
constexpr u32 BLOCKED_REPATH_MASK = 7;
constexpr u32 BLOCKED_GIVE_UP_MASK = 63;
// Missile range: MaxRange stat x this many squares; a target is in range within this margin.
constexpr float RANGE_SQUARES_PER_STAT = 8.0f;
constexpr float IN_RANGE_MARGIN = 0.1f;
// A volley is fired only while the squad's aim lies within this arc of its facing, degrees.
constexpr float MIN_VOLLEY_ARC = 5.0f;

enum eSquadState : u32
{
    eSquadOrdered = 0,
    eSquadShaken = 1,
    eSquadRouted = 2,
};

enum eAggression : u32
{
    eAggressionPassive = 0,
    eAggressionReactive = 1,
    eAggressionAggressive = 2,
};

class CBattleSquad
{
public:
    CBattleSquad* mTarget; // the enemy squad last chosen by the target choice
    CUnit mUnits[MAX_UNITS_IN_SQUAD];
    s32 mScriptValues[MAX_SCRIPT_VALUES];
    u32 mFirstManIndex;     // in the combat object's man list
    CArmySquad* mArmySquad; // not owned
    float mVolleyVelocity[3];
    STilePoint mCurrentTile;
    STilePoint mPreviousTile;
    STilePoint mAdvanceTile;
    float mPosition[2];
    float mFacing;
    float mAimFacing;
    float mAimPoint[2];
    u32 mNumUnits;
    u32 mSide;
    u32 mTemplate;
    u32 mExperience;
    u32 mPrevAttackerCount;
    u32 mNearbyEnemies;
    s32 mTrample[TRAMPLE_STATE_COUNT];
    s32 mTrampleAvoid[TRAMPLE_STATE_COUNT];
    SBattleSquadSlot* mDisplaySlot;
    u32 mBlockedTicks;
    bool mDeployed;
    bool mDestroyed;
    bool mFlanked;
    bool mFlanking;
    bool mRunning;
    bool mRoutedOffMap;
    bool mRemoved;
    bool mMayShoot;
    bool mPriorityMove;
    bool mSkirmish;
    u32 mAggression; // eAggression
    bool mComputerControlled;
    SSquadOrder mOrders[MAX_ORDERS_IN_SQUAD];
    u32 mOrderCount;
    STilePoint mPath[MAX_SQUAD_PATH]; // tiles still to enter, nearest first
    u32 mPathCount;
    u32 mReformCountdown;
    float mWalkStep; // squares a tick
    float mRunStep;
    s32 mWalkStartRange;
    CBattleSquad* mAttackers[MAX_SQUAD_ATTACKERS];
    u32 mKillsAgainst[MAX_SQUAD_ATTACKERS];
    u32 mLossesAgainst[MAX_SQUAD_ATTACKERS];
    CBattleSquad* mFireTarget;
    u32 mRallyCounter;
    u32 mRalliesUsed;
    s32 mMorale;
    s32 mMaxMorale;
    u32 mState; // eSquadState
    u32 mDead;
    u32 mKills;
    u32 mSlotOrder[MAX_UNITS_IN_SQUAD];
    s32 mPrimaryAttacker; // attacker slot, or NO_PRIMARY_ATTACKER
    s32 mAnimVariant;
    u32 mWaiting; // ticks to wait before moving
    u32 mLastFiredOnTick;
    s32 mStamina;
    bool mClashTrigger;
    bool mAdvancePending;
    bool mAutomaticOrder;
    bool mExhausted;
    bool mShotFlag;
    bool mPlacedByScenario;
    bool mHasWavered;

    explicit CBattleSquad(s32 animVariant);
    ~CBattleSquad() = default;
    CBattleSquad(const CBattleSquad&) = delete;
    CBattleSquad& operator=(const CBattleSquad&) = delete;

    // The record and its small queries (battle_squad.cpp).
    // Inline, as IsFixed: the moves and turns of every man ask them.
    const CSquadTemplate* GetTemplate() const { return gSideData->GetSquadTemplate(mTemplate); }
    u32 GetOrderCount() const { return mOrderCount; }
    SSquadOrder& GetOrder(u32 index);
    const SSquadOrder& GetOrderConst(u32 index) const;
    void RemoveOrder(u32 index);
    void ClearOrders();
    void AddMoveOrder(const STilePoint& tile, bool priority);
    void AddAdvanceOrder(const STilePoint& tile, bool priority);
    void DropOrdersOffTheGrid();
    bool IsFixed() const { return GetTemplate()->mFixed; }
    bool CanShoot() const;
    bool IsDefensive() const;
    bool IsAggressionLocked() const;
    bool IsRunning() const { return mRunning && !mExhausted; }
    bool IsRouted() const { return mState == eSquadRouted; }
    // Whether the squad and its men take run steps: near an enemy, running or routed.
    bool IsAtRunPace() const { return mNearbyEnemies != 0 || IsRunning() || IsRouted(); }
    u32 CountMovingMen() const;
    bool IsAnyManFighting() const;
    u32 GetAttackerCount() const;
    // Asked for every man of every pass: no count of the slots.
    bool IsInMelee() const
    {
        static_assert(MAX_SQUAD_ATTACKERS == 4, "every slot is read");
        return (mAttackers[0] != nullptr) | (mAttackers[1] != nullptr) |
               (mAttackers[2] != nullptr) | (mAttackers[3] != nullptr);
    }
    bool IsFlanked() const { return GetAttackerCount() > 1; }
    bool IsFlanking(const CBattleSquad* other) const;
    // The squad's missile range in squares, and whether another squad lies within it.
    float GetMissileRange() const;
    bool IsWithinRange(const float point[2]) const;
    CBattleSquad* GetOrderTarget(u32 index) const;
    // The living man nearest a point; the lower index on equal distances; null when none lives.
    CUnit* FindNearestMan(float x, float y);

    // Formation and placing (battle_squad_formation.cpp).
    void LayOutFormation();
    void PlaceAt(const float point[2], float facing);
    void FaceTowards(const float point[2]);

    // Melee bookkeeping (battle_squad_melee.cpp).
    void AddAttacker(CBattleSquad* other);
    void RemoveAttacker(CBattleSquad* other, bool retarget);
    static void Engage(CBattleSquad* defender, CBattleSquad* attacker, bool advance);
    void BreakOffMelee();
    void Eliminate();
    void CreditKill(const CBattleSquad* victim);
    void RecordCasualty(const CBattleSquad* killer);
    u32 PickAnim(u32 kind, s32 variant) const;

    // Movement along order tiles (battle_squad_movement.cpp).
    void UpdateMovement();
    void ProcessOrders();
    void SetOrderAndPath(const SSquadOrder& order, bool priority);
    void StepIntoTile(const STilePoint& tile);
    void UpdateAutoRun();
    void LeaveMapIfRouted();
    CBattleSquad* FindNearestEnemySquad() const;
    // Calls visit with each squad on the tiles round the squad's own within a distance (the
    // square neighbourhood), in tile order.
    template <typename TVisit> void VisitNeighbours(u32 distance, TVisit visit) const;
    // The squad's turn and the walk of its reference point toward its aim point; false when the
    // squad ran toward it this tick (it does not rest).
    bool TurnAndStep();
    void UpdateStamina(bool resting);

    // The squad update of the tick (battle_squad_update.cpp).
    void Update();
    u32 CountLivingMen() const;
    // Whether any man of the squad lives: its first man, as a rule.
    bool HasLivingMan() const;

    // Morale, rout and rally (battle_squad_morale.cpp). SetCombatState gives the result of a
    // rout it started, else 0; Rout gives 1 when the squad has its way out (or needs none) and
    // -1 when it stays where it is.
    s32 SetCombatState(u32 state);
    s32 Rout();
    s32 GetSupportBonus(u32 distance) const;
    void ApplyMoraleImpact(u32 distance, s32 amount) const;
    // Morale as a percentage of the squad's Morale stat, 0 for a stat of 0.
    s32 GetMoralePercent() const;

    // Targets and behaviour (battle_squad_targets.cpp).
    CBattleSquad* ChooseTarget(bool missile, bool usePathCost);
    void ReactToNearbyEnemy();
    bool IsEnemyTile(const STilePoint& tile) const;
    // The length of the squad's path to a tile, ten times over with penalty when the straight
    // line is blocked; -1 without a path.
    s32 GetPathCost(const STilePoint& tile, bool penalty);
    bool IsShootTargetInRange() const;
    void KeepFireTarget();
    // The aim facing turns toward a point, unless the squad stands on it.
    void TurnToward(const float point[2]);

    // Shooting (volley.cpp, blast.cpp).
    void AimVolley(const CBattleSquad* target);
    bool CanBlastAt(const CBattleSquad* target) const;
    s32 GetBlastArc() const;
    // The arc of its facing within which the squad's aim must lie for its men to shoot.
    float GetVolleyArc() const;

    // A sample of the squad's kind at a point of the battle (combat_sounds.cpp).
    void PlaySampleAt(u32 soundKind, const float* point) const;

private:
    void KillAllMenAtOnce();
    void ArriveAtAimPoint();
    void CountNearbyEnemies();
    void CheckDestroyed();
    void HoldAggression();
    void RecoverMorale();
    void TestMorale(s32 percent);
    void Rally(s32 percent);
    void KeepMeleeInOrder(u32 attackers);
    void CryOut();
    void EscapeFromEdge();
    bool FindWayOut(STilePoint* best);
    void LeaveMelee(u32 attackers);
};

// The formation grid of a squad's men: for each man the cell (column, row) he stands on, and the
// span of the cells used. Entry man + 2 of the result holds man's cell, 0xff when he has none;
// entries 0 and 1 hold the span (columns, rows) and its first column and row.
constexpr u32 FORMATION_RESULT_ENTRIES = 130;
constexpr u8 NO_FORMATION_CELL = 0xff;
extern u8 gFormationOffsets[FORMATION_RESULT_ENTRIES][2];
void BuildFormationSlots(u32 num, const CBattleSquad* squad);

// The neighbourhood walk; the squad's tile and tiles off the grid are left out.
template <typename TVisit> void CBattleSquad::VisitNeighbours(u32 distance, TVisit visit) const
{
    // The square is cut to the grid once and its tiles read row by row: every squad's update
    // looks round it.
    const CBattleMap* map = gCombat->mBattleMap;
    VASSERT(map);
    const s32 d = s32(distance);
    const s32 width = map->GetOrderTileWidth();
    const s32 firstX = mCurrentTile.x - d > 0 ? mCurrentTile.x - d : 0;
    const s32 lastX = mCurrentTile.x + d < width - 1 ? mCurrentTile.x + d : width - 1;
    const s32 firstY = mCurrentTile.y - d > 0 ? mCurrentTile.y - d : 0;
    const s32 lastY = mCurrentTile.y + d < map->GetOrderTileHeight() - 1
                          ? mCurrentTile.y + d
                          : map->GetOrderTileHeight() - 1;
    for (s32 y = firstY; y <= lastY; ++y)
    {
        const SOrderTile* row = map->mOrderTiles + y * width;
        for (s32 x = firstX; x <= lastX; ++x)
        {
            const SBattleSquadSlot* slot = row[x].squad;
            if (slot == nullptr || slot->squad == nullptr ||
                (x == mCurrentTile.x && y == mCurrentTile.y))
            {
                continue;
            }
            visit(slot->squad);
        }
    }
}
