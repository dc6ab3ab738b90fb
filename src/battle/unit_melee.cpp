// Men fighting and falling: the choice of an enemy man among the squads attacking a man's squad,
// the start of the exchange, the trample of a charging man, the blow with its hit and kill
// chances, the outcome of a missile that reaches a man, a death with its bookkeeping and event,
// and the throw that sends trampled, shot and blasted men flying.
//
// Chances are integer percentages rolled with CCombat::RandomPercent (0 to 100), so a test that
// succeeds when the roll is at most the chance succeeds 1 time in 101 even at a chance of 0. The
// tweaks are read at the moment of use. Every roll is drawn in the order below, whatever the
// outcome of an earlier one, since both machines of a two-player battle must draw alike.
#include "battle/unit.h"

#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/melee_view.h"
#include "battle/terrain_types.h"
#include "gamedata/army.h"
#include "gamedata/bonus_def.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

TDifficultyPercentHook gDifficultyPercentHook = nullptr;

namespace
{
constexpr float THROW_STRENGTH = 0.7f;
constexpr u32 THROW_SPEED_MASK = 127;
constexpr float THROW_SPEED_SCALE = 512.0f;
constexpr float THROW_BASE_SPEED = 0.15f; // squares a tick
constexpr u32 THROW_LIFT_MASK = 511;
constexpr float THROW_LIFT_SCALE = 128.0f;
constexpr float THROW_BASE_LIFT = 3.0f; // world units a tick
constexpr u32 HIGH_THROW_MASK = 7;      // one throw in eight, unless quiet, flies twice as high
constexpr float THROW_START_HEIGHT = 2.0f;
constexpr u32 DEATH_DUST_SPRITES = 7;
constexpr u32 TRAMPLE_DEATH_MASK = 1; // the dying animations of a man knocked down
constexpr u32 TRAMPLE_EVENT_VALUE = 1;
constexpr s32 PERCENT = 100;
constexpr float PERCENT_SCALE = 0.01f;
constexpr u32 CASUALTY_QUARTER = 25;

// The squad type of a squad's template, as the skills' per-type tags count it; -1 when the
// template has a type the tags cannot name.
s32 SquadType(const CBattleSquad* squad)
{
    const s32 type = squad->GetTemplate()->mSquadType;
    return type >= 0 && u32(type) < SKILL_SQUAD_TYPES ? type : -1;
}

// A squad's skill bonus of the per-type tags starting at firstTag against a squad type.
s32 TypeBonus(const CBattleSquad* squad, u32 firstTag, s32 type)
{
    return type >= 0 ? squad->mArmySquad->GetBonusTagTotal(firstTag + u32(type)) : 0;
}

const STerrainType& TerrainOf(const CBattleSquad* squad)
{
    return gTerrainTypes[gCombat->GetTileTerrain(squad->mCurrentTile)];
}

// How well a squad fights on a terrain: the terrain's percentage for its type and its skills'
// bonus there. A type the terrain table cannot name fights as on open ground.
s32 TerrainValue(const CBattleSquad* squad, u32 terrain)
{
    const s32 type = squad->GetTemplate()->mSquadType;
    const s32 base = type >= 0 && u32(type) < MAX_SQUAD_TYPE_NAMES
                         ? gTerrainTypes[terrain].mTypeValues[type]
                         : TERRAIN_FACTOR_NEUTRAL;
    return base + squad->mArmySquad->GetBonusTagTotal(esdBonusTerrain0 + terrain);
}

s32 DifficultyPercent(const CBattleSquad* attacker)
{
    return gDifficultyPercentHook != nullptr ? gDifficultyPercentHook(attacker->mSide != 0)
                                             : PERCENT;
}

s32 Stat(const CBattleSquad* squad, u32 stat)
{
    return squad->mArmySquad->GetStat(stat);
}

s32 Roll()
{
    return s32(CCombat::RandomPercent());
}

// The unit vector from one man to another, times a strength: the way a struck man flies.
void AwayFrom(const CUnit& from, const CUnit& man, float strength, float direction[2])
{
    direction[0] = man.mPosition[0] - from.mPosition[0];
    direction[1] = man.mPosition[1] - from.mPosition[1];
    Normalise2(direction);
    direction[0] *= strength;
    direction[1] *= strength;
}
} // namespace

void CUnit::ChooseMeleeTarget()
{
    // The enemy man of the lowest score, the first in the attackers' order of those alike.
    if (!mSquad->IsInMelee())
    {
        mTarget = nullptr;
        return;
    }
    CMeleeView& view = gMeleeView;
    view.Prepare(mSquad);
    alignas(16) float distances[MAX_MELEE_CANDIDATES + MELEE_PADDING];
    const s32 nearest = view.MeasureCandidates(mPosition, distances);
    if (nearest < 0)
    {
        mTarget = nullptr;
        return;
    }
    const s32 previous = mTarget != nullptr && mTarget->IsAlive() ? view.EntryOf(*mTarget) : -1;
    CUnit* best = view.Candidate(u32(view.ChooseEntry(*this, distances, nearest, previous)));
    mTarget = best;
    float d[2] = {best->mPosition[0] - mPosition[0], best->mPosition[1] - mPosition[1]};
    const float length = Length2(d);
    Normalise2(d);
    const float reach = length - (best->mRadius + mRadius);
    const float approach[2] = {mPosition[0] + d[0] * reach, mPosition[1] + d[1] * reach};
    mRegroupDelay = 0;
    if (!PointsEqual(approach, mDestination))
    {
        mDestination[0] = approach[0];
        mDestination[1] = approach[1];
        mMoving = 1;
    }
}

void CUnit::EngageTarget()
{
    if (!IsAlive() || mTarget == nullptr)
    {
        return;
    }
    if (Trample())
    {
        return;
    }
    mRegroupDelay = 0;
    if (!IsOnDestination())
    {
        // He stops where he stands; the next first pass ends his walk.
        mDestination[0] = mPosition[0];
        mDestination[1] = mPosition[1];
        mMoving = 1;
    }
    mEngaged = 1;
    CUnit* target = mTarget;
    if (target->mTarget != nullptr)
    {
        return;
    }
    target->mTarget = this;
    if (target->IsAlive())
    {
        target->EngageTarget();
    }
}

bool CUnit::Trample()
{
    if (!mSquad->IsRunning())
    {
        return false;
    }
    CUnit* target = mTarget;
    const CBattleSquad* victim = target->mSquad;
    const u32 state = victim->IsRouted()
                          ? 3
                          : (victim->mState == eSquadShaken ? 2 : (victim->IsFlanked() ? 1 : 0));
    const s32 threshold = TerrainOf(victim).mTrampleFactor * mSquad->mTrample[state] / PERCENT;
    if (Roll() >= threshold)
    {
        return false;
    }
    if (Roll() <= victim->mTrampleAvoid[state])
    {
        return false;
    }
    target->Kill(this, TRAMPLE_EVENT_VALUE, TRAMPLE_DEATH_MASK, false);
    float direction[2];
    AwayFrom(*this, *target, THROW_STRENGTH, direction);
    target->Throw(direction, false);
    mTarget = nullptr;
    return true;
}

void CUnit::Fight()
{
    // The log shows the condition's source text; tools match it.
    // clang-format off
    VASSERT(mTarget != nullptr && "Trying to fight a NULL target...");
    // clang-format on
    CUnit* target = mTarget;
    const CBattleSquad* own = mSquad;
    const CBattleSquad* victim = target->mSquad;
    s32 attack = Stat(own, eStatAttack) + TypeBonus(own, esdBonusAttack0, SquadType(victim));
    if (own->mExhausted)
    {
        attack = attack * gTweaks[eTweakFatigueAttackFactor] / PERCENT;
    }
    s32 defence = Stat(victim, eStatDefence) + TypeBonus(victim, esdBonusDefend0, SquadType(own));
    if (victim->mExhausted)
    {
        defence = defence * gTweaks[eTweakFatigueDefenceFactor] / PERCENT;
    }
    defence = defence < 1 ? 1 : defence;
    const s32 hit =
        (attack - defence) * gTweaks[eTweakHitChanceMult] + gTweaks[eTweakHitChanceBase];
    const s32 ownTerrain = TerrainValue(own, gCombat->GetTileTerrain(own->mCurrentTile));
    const s32 theirTerrain = TerrainValue(own, gCombat->GetTileTerrain(victim->mCurrentTile));
    const s32 terrain = ownTerrain < theirTerrain ? ownTerrain : theirTerrain;

    float m = 1.0f;
    if (own->IsFlanked())
    {
        m = float(gTweaks[eTweakCombatFlanked]) * PERCENT_SCALE;
    }
    const bool cavalry = own->GetTemplate()->mIsCavalry;
    if (own->IsFlanking(victim))
    {
        const s32 flanking = gTweaks[cavalry ? eTweakCombatCavFlanking : eTweakCombatFlanking];
        m = float(flanking) * m * PERCENT_SCALE;
    }
    if (own->mState == eSquadShaken)
    {
        m = float(gTweaks[eTweakCombatShaken]) * m * PERCENT_SCALE;
    }
    const u32 quarters = own->mDead * u32(PERCENT) / own->mNumUnits / CASUALTY_QUARTER;
    m = (1.0f - float(s32(quarters) * gTweaks[eTweakCombat25PercCasualties]) * PERCENT_SCALE) * m;
    if (cavalry && (victim->mState == eSquadShaken || victim->IsRouted()))
    {
        m = float(gTweaks[eTweakCombatCavAttackingRoutedShaken]) * m * PERCENT_SCALE;
    }
    s32 chance = s32(float(hit) * m);
    chance = chance * terrain / PERCENT;
    chance = chance * DifficultyPercent(own) / PERCENT;
    chance = chance < gTweaks[eTweakMinHitChance] ? gTweaks[eTweakMinHitChance] : chance;
    chance = chance > gTweaks[eTweakMaxHitChance] ? gTweaks[eTweakMaxHitChance] : chance;
    // Every blow at a routed squad hits, but the roll is drawn all the same.
    if (Roll() > chance && !victim->IsRouted())
    {
        return;
    }
    target->PlaySound(eSoundHit);
    s32 kill = (Stat(victim, eStatMeleeArmour) - Stat(own, eStatArmourPenetration)) *
               gTweaks[eTweakKillChanceMult];
    kill = kill < 0 ? 0 : kill;
    const s32 first = Roll();
    const s32 second = Roll();
    if (!victim->IsRouted() &&
        !(first <= gTweaks[eTweakBasicDeathChance] - kill && second < gTweaks[eTweakKillChance]))
    {
        return;
    }
    target->Kill(this, 0, 0, false);
    mTarget = nullptr;
    mEngaged = 0;
}

void CUnit::ResolveMissileHit(CUnit* shooter, float rangeFactor)
{
    CBattleSquad* victim = mSquad;
    const CBattleSquad* own = shooter->mSquad;
    victim->mLastFiredOnTick = gCombat->mTick;
    s32 attack = Stat(own, eStatMissileAttack) + TypeBonus(own, esdBonusAttack0, SquadType(victim));
    if (own->mExhausted)
    {
        attack = attack * gTweaks[eTweakFatigueAttackFactor] / PERCENT;
    }
    const s32 damage = s32(float(Stat(own, eStatMissileDamage)) * rangeFactor);
    const s32 armour = Stat(victim, eStatMissileArmour);
    s32 defence =
        Stat(victim, eStatMissileDefence) + TypeBonus(victim, esdBonusDefend0, SquadType(own));
    defence = defence < 1 ? 1 : defence;
    s32 chance = ((attack - defence) * gTweaks[eTweakMissileHitChanceMult] +
                  gTweaks[eTweakMissileHitChanceBase]) *
                 TerrainOf(victim).mMissileFactor;
    chance = s32(float(chance) * rangeFactor) / PERCENT;
    chance = chance * DifficultyPercent(own) / PERCENT;
    chance = chance < 0 ? 1 : (chance > PERCENT ? PERCENT : chance);
    if (Roll() > chance)
    {
        return;
    }
    PlaySound(eSoundMissileHit);
    s32 k = (armour - damage) * gTweaks[eTweakMissileKillChanceMult] / PERCENT;
    k = k < 0 ? 0 : k;
    s32 kill = gTweaks[eTweakMissileKillChanceBase] - k;
    if (victim->mPrevAttackerCount != 0)
    {
        kill = gTweaks[eTweakMissileMeleePenalty] * kill / PERCENT;
    }
    if (Roll() > kill)
    {
        return;
    }
    Kill(shooter, 0, 0, true);
    float direction[2];
    AwayFrom(*shooter, *this, THROW_STRENGTH, direction);
    Throw(direction, true);
}

void CUnit::Kill(CUnit* killer, u32 value, u32 deathMask, bool noMark)
{
    PlaySound(eSoundDie);
    gMeleeView.OnKilled(*this);
    if (IsAlive())
    {
        const CAnimationSet& set = mSquad->mArmySquad->mAnimationSet;
        const u32 first = eAnimDying * MAX_ANIM_VARIANTS;
        const u32 count = set.mCounts[eAnimDying];
        u32 anim = 0;
        u32 candidates[MAX_ANIM_VARIANTS];
        u32 candidateCount = 0;
        for (u32 v = 0; deathMask != 0 && v < count; ++v)
        {
            if ((u32(u16(set.mEntries[first + v].mDeathMask)) & deathMask) != 0)
            {
                candidates[candidateCount++] = first + v;
            }
        }
        if (candidateCount > 0)
        {
            anim = candidates[CCombat::Random() % candidateCount];
        }
        else if (count > 0)
        {
            anim = first + CCombat::Random() % count;
        }
        if (anim / MAX_ANIM_VARIANTS != mAnim / MAX_ANIM_VARIANTS)
        {
            if (mAnim / MAX_ANIM_VARIANTS != eAnimWait)
            {
                BlendOut();
            }
            mAnim = anim;
            mFrame = 0;
        }
    }
    mEngaged = 0;
    mMoving = 0;
    mTarget = nullptr;
    mState = eUnitDying;
    for (u32 i = 0; i < DEATH_DUST_SPRITES; ++i)
    {
        SpawnDust();
    }
    if (killer != nullptr)
    {
        if (!noMark)
        {
            killer->mKillMark = KILL_MARK_NEW | KILL_MARK_DEATH_TICKS;
        }
        killer->mSquad->CreditKill(mSquad);
    }
    mSquad->RecordCasualty(killer != nullptr ? killer->mSquad : nullptr);
    gCombat->AddEvent(eEventManKilled, mSquad, this, value);
}

void CUnit::Die()
{
    if (IsAlive())
    {
        Kill(nullptr, 0, 0, false);
    }
}

void CUnit::Throw(const float direction[2], bool quiet)
{
    if (mSquad->IsFixed())
    {
        return;
    }
    const u32 r1 = CCombat::Random();
    const u32 r2 = CCombat::Random();
    const u32 r3 = CCombat::Random();
    CCombat::Random(); // drawn and not used
    const float vx =
        (float(r1 & THROW_SPEED_MASK) / THROW_SPEED_SCALE + THROW_BASE_SPEED) * direction[0];
    const float vz =
        (float(r2 & THROW_SPEED_MASK) / THROW_SPEED_SCALE + THROW_BASE_SPEED) * direction[1];
    float vy = float(r3 & THROW_LIFT_MASK) / THROW_LIFT_SCALE + THROW_BASE_LIFT;
    if (!quiet && (CCombat::Random() & HIGH_THROW_MASK) == HIGH_THROW_MASK)
    {
        vy *= 2;
    }
    vy *= Length2(direction);
    mFlightVelocity[0] = vx;
    mFlightVelocity[1] = vy;
    mFlightVelocity[2] = vz;
    mHeight += THROW_START_HEIGHT;
    mThrown = 1;
}
