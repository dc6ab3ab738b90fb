// A man's action step, the last part of his squad's update: his small timers, his flight while
// thrown, his animation clock and the end of his dying, the enemy man he goes for and fights, his
// part of his squad's volley, and the animation that shows what he does. The squad renderer of
// the battle view draws him from what this leaves: the animation and its frame, the animation
// being blended out with its weight, his facing and height, the hidden addons and the kill mark.
//
// Animations come from his army squad's animation set, kind x 8 + variant. Every random variant
// below is drawn whenever its line is reached, even when the animation of that kind already runs
// and the draw changes nothing: those draws are part of the battle generator's sequence.
#include "battle/unit.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/melee_view.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/tweak.h"

TSpawnDustHook gSpawnDustHook = nullptr;

namespace
{
constexpr float FLIGHT_DRAG = 0.98f;   // of the horizontal flight speed, each tick
constexpr float FLIGHT_GRAVITY = 0.8f; // world units a tick, each tick
constexpr float FLIGHT_SPIN = 25.0f;   // degrees a tick
constexpr float ENGAGE_REACH = 1.5f;   // of the two bodies' radii: close enough to fight
constexpr u32 RETARGET_MASK = 15;      // a man looks for a better enemy every 16th tick
constexpr u32 UNDER_FIRE_TICKS = 150;  // a missile this recent keeps a squad under fire
constexpr u32 SHOOT_START_RANGE = 3;   // a volley man's first shot starts at a random frame
constexpr u32 REST_START_RANGE = 3;
constexpr u32 RUN_START_RANGE = 4;
constexpr u32 WAIT_START_RANGE = 5;
constexpr u32 BUSY_DUST_MASK = 3; // a running or fighting man raises dust every fourth tick
constexpr u32 IDLE_DUST_MASK = 7;
constexpr u32 FIGHT_DUST_MASK = 1;
constexpr u32 START_FRAMES_MASK = 3;
// Twice the reach to engage, squared.
constexpr float OUT_OF_REACH_SQUARED = 4.0f;

bool LoopsAtItsEnd(u32 kind)
{
    return kind == eAnimWalk || kind == eAnimRouting || kind == eAnimCharging;
}
} // namespace

namespace
{
u32 FrameCount(const CAnimationSet& animations, u32 anim)
{
    return animations.mEntries[anim].mFrameCount;
}

s32 ActionFrame(const CAnimationSet& animations, u32 anim)
{
    return animations.mEntries[anim].mActionFrame;
}

// CUnit::RandomAnim of the set.
u32 RandomAnimOf(const CAnimationSet& animations, u32 kind)
{
    const u32 count = animations.mCounts[kind];
    return count == 0 ? 0 : kind * MAX_ANIM_VARIANTS + CCombat::Random() % count;
}
} // namespace

u32 CUnit::RandomAnim(u32 kind) const
{
    return RandomAnimOf(mSquad->mArmySquad->mAnimationSet, kind);
}

void CUnit::SpawnDust() const
{
    if (gSpawnDustHook != nullptr)
    {
        gSpawnDustHook(mPosition);
    }
}

void CUnit::PlaySound(u32 kind) const
{
    mSquad->PlaySampleAt(kind, mPosition);
}

void CUnit::BlendOut()
{
    mPrevFrame = mFrame;
    mPrevAnim = mAnim;
    mBlend = ANIM_BLEND_FULL;
}

void CUnit::SetAnimation(u32 anim, u32 startRange)
{
    if (!IsAlive() || anim / MAX_ANIM_VARIANTS == mAnim / MAX_ANIM_VARIANTS)
    {
        return;
    }
    if (mAnim / MAX_ANIM_VARIANTS != eAnimWait)
    {
        BlendOut();
    }
    mFrame = startRange != 0 ? CCombat::Random() % startRange : 0;
    mAnim = anim;
}

void CUnit::PickVariant()
{
    mAnim = RandomAnim(eAnimWait);
    mFrame = CCombat::Random() & START_FRAMES_MASK;
}

void CUnit::LaunchMissile()
{
    CCombat* combat = gCombat;
    if (combat->mMissileCount >= MAX_MISSILES)
    {
        return;
    }
    CMissile& missile = combat->mMissiles[combat->mMissileCount++];
    const float ground = combat->mBattleMap->GetSquareHeight(mPosition[0], mPosition[1]);
    missile.mPosition[0] = mPosition[0];
    missile.mPosition[1] = ground + MISSILE_GROUND_MARGIN;
    missile.mPosition[2] = mPosition[1];
    for (u32 i = 0; i < 3; ++i)
    {
        missile.mVelocity[i] = mSquad->mVolleyVelocity[i];
        missile.mStart[i] = missile.mPosition[i];
        missile.mDirection[i] = 0;
    }
    missile.mFlightTime = 0;
    missile.mShooter = this;
    missile.mTarget = mSquad->mFireTarget;
    const u32 shield = mSquad->mArmySquad->mAddons[eatShield];
    missile.mFlags =
        shield != 0 && gSideData->GetAddon(eatShield, shield - 1)->mFireFx != -1 ? MISSILE_FAST : 0;
    // A missile that starts below the ground finishes here and leaves the array in the next
    // missile pass, as every finished one does.
    missile.Update(combat, true);
}

void CUnit::Fly()
{
    mPosition[0] += mFlightVelocity[0];
    mPosition[1] += mFlightVelocity[2];
    mHeight += mFlightVelocity[1];
    const float ground = gCombat->mBattleMap->GetSquareHeight(mPosition[0], mPosition[1]);
    if (ground >= mHeight)
    {
        mHeight = ground;
        mFlightVelocity[0] = 0;
        mFlightVelocity[1] = 0;
        mFlightVelocity[2] = 0;
        mThrown = 0;
        return;
    }
    mFlightVelocity[0] *= FLIGHT_DRAG;
    mFlightVelocity[2] *= FLIGHT_DRAG;
    mFlightVelocity[1] -= FLIGHT_GRAVITY;
    mFacing += FLIGHT_SPIN;
    mWantedFacing += FLIGHT_SPIN;
}

// Inline in the action step, which takes it for every man.
__attribute__((always_inline)) inline void CUnit::AdvanceAnimation(const CAnimationSet& animations)
{
    ++mFrame;
    ++mPrevFrame;
    // Stepped down without a branch: a weight of 0 stays 0, and men blending and men not lie
    // mixed in a squad.
    const s32 blend = mBlend;
    mBlend = blend > ANIM_BLEND_STEP ? blend - ANIM_BLEND_STEP : 0;
    const u32 frames = FrameCount(animations, mAnim);
    if (mFrame < frames)
    {
        return;
    }
    if (mState == eUnitDying)
    {
        // The last frame stays shown; an animation without frames shows its first.
        mFrame = frames > 0 ? frames - 1 : 0;
        mState = eUnitDead;
        mMoving = 0;
        mEngaged = 0;
        return;
    }
    if (mShotWait == SHOT_JUST_FIRED)
    {
        mShotWait = mSquad->mArmySquad->GetStat(eStatReload);
    }
    const u32 kind = mAnim / MAX_ANIM_VARIANTS;
    if (!LoopsAtItsEnd(kind))
    {
        BlendOut();
        mAnim = RandomAnimOf(animations, kind);
    }
    mFrame = 0;
}

// Inline, as ChooseAnimation: the action step of every man takes both once.
__attribute__((always_inline)) inline void CUnit::FollowTarget(SSquadStep step)
{
    if (mTarget != nullptr && mTarget->IsAlive())
    {
        if (mEngaged)
        {
            if (s32(mFrame) == ActionFrame(*step.animations, mAnim))
            {
                Fight();
            }
            return;
        }
        const float d[2] = {mTarget->mPosition[0] - mPosition[0],
                            mTarget->mPosition[1] - mPosition[1]};
        const float reach = ENGAGE_REACH * (mTarget->mRadius + mRadius);
        // The table root of a squared length lies within a part in 4,000 of the true root: a
        // man at least twice the reach away is out of it without the root.
        if (Dot2(d, d) < OUT_OF_REACH_SQUARED * reach * reach && Length2(d) < reach)
        {
            EngageTarget();
        }
        else if (((step.tick ^ mIndex) & RETARGET_MASK) == 0)
        {
            ChooseMeleeTarget();
        }
        return;
    }
    mTarget = nullptr;
    mEngaged = 0;
    // Out of melee the choice finds nobody: most men of a battle are asked it without the call.
    if (mSquad->IsInMelee())
    {
        ChooseMeleeTarget();
    }
    if (mTarget == nullptr && mRegroupDelay == 0)
    {
        mDestination[0] = mSquad->mPosition[0] + mSlotOffset[0];
        mDestination[1] = mSquad->mPosition[1] + mSlotOffset[1];
    }
}

bool CUnit::FireVolley(const CAnimationSet& animations)
{
    CBattleSquad* squad = mSquad;
    CBattleSquad* target = squad->mFireTarget;
    // The arc is looked up only for a man who may fire: most men of a battle have no fire target.
    if (mTarget != nullptr || target == nullptr ||
        FloatAbs(WrapAngle180(squad->mAimFacing - squad->mFacing)) >= squad->GetVolleyArc() ||
        !IsOnDestination())
    {
        mShotWait = 0;
        mAiming = 0;
        return false;
    }
    const float arc = squad->GetVolleyArc();
    mWantedFacing = squad->mAimFacing;
    if (FloatAbs(WrapAngle180(mFacing - squad->mAimFacing)) >= arc)
    {
        mShotWait = 0;
        mAiming = 0;
        return false;
    }
    if (mShotWait > 0)
    {
        SetAnimation(RandomAnimOf(animations, eAnimWait), REST_START_RANGE);
        --mShotWait;
    }
    else
    {
        SetAnimation(RandomAnimOf(animations, eAnimShoot), mAiming ? 0 : SHOOT_START_RANGE);
        if (s32(mFrame) == ActionFrame(animations, mAnim))
        {
            if (squad->GetTemplate()->mBlastLength > 0)
            {
                gCombat->BlastLine(target, this);
            }
            else
            {
                squad->AimVolley(target);
                LaunchMissile();
            }
            squad->mShotFlag = true;
            gCombat->AddEvent(eEventShot, squad, this, 0);
            mShotWait = SHOT_JUST_FIRED;
        }
    }
    mAiming = 1;
    return true;
}

__attribute__((always_inline)) inline void CUnit::ChooseAnimation(bool inVolley, SSquadStep step)
{
    CBattleSquad* squad = mSquad;
    const u32 tick = step.tick;
    const bool shoots = step.shoots;
    const u32 sinceFired = tick - squad->mLastFiredOnTick;
    const bool underFire = squad->mLastFiredOnTick != NEVER_FIRED_ON && sinceFired >= 1 &&
                           sinceFired < UNDER_FIRE_TICKS;
    const bool hasTarget = mTarget != nullptr;
    const bool enemiesNear = squad->mNearbyEnemies != 0;
    if (mMoving && !mColliding)
    {
        const bool busy = hasTarget || enemiesNear || squad->IsRunning() || squad->IsRouted();
        const u32 mask = busy ? BUSY_DUST_MASK : IDLE_DUST_MASK;
        if ((tick & mask) == (mIndex & mask) || step.cavalry)
        {
            SpawnDust();
        }
        if (squad->IsRouted())
        {
            if (squad->mRalliesUsed >= u32(gTweaks[eTweakRallyChances]))
            {
                mHiddenAddons = HIDE_WEAPON_AND_SHIELD;
            }
            SetAnimation(squad->PickAnim(eAnimRouting, squad->mAnimVariant), RUN_START_RANGE);
        }
        else if (!hasTarget && !enemiesNear && !squad->IsRunning())
        {
            SetAnimation(squad->PickAnim(eAnimWalk, squad->mAnimVariant),
                         u32(squad->mWalkStartRange));
        }
        else
        {
            if (hasTarget && shoots)
            {
                mHiddenAddons = 0;
            }
            SetAnimation(squad->PickAnim(eAnimCharging, squad->mAnimVariant), RUN_START_RANGE);
        }
        return;
    }
    if (mMoving)
    {
        if (!hasTarget && !enemiesNear && !underFire)
        {
            SetAnimation(RandomAnimOf(*step.animations, eAnimWait), WAIT_START_RANGE);
            return;
        }
        if (shoots)
        {
            mHiddenAddons = 0;
        }
        SetAnimation(RandomAnimOf(*step.animations, eAnimH2HWait), WAIT_START_RANGE);
        return;
    }
    if (inVolley)
    {
        return;
    }
    if (mEngaged)
    {
        if (shoots)
        {
            mHiddenAddons = 0;
        }
        if (((mIndex ^ tick) & FIGHT_DUST_MASK) == 0)
        {
            SpawnDust();
        }
        SetAnimation(RandomAnimOf(*step.animations, eAnimFight), 0);
        return;
    }
    if (hasTarget || enemiesNear || underFire)
    {
        if (shoots)
        {
            mHiddenAddons = 0;
        }
        SetAnimation(RandomAnimOf(*step.animations, eAnimH2HWait), WAIT_START_RANGE);
        return;
    }
    SetAnimation(RandomAnimOf(*step.animations, eAnimWait), WAIT_START_RANGE);
}

void CUnit::Update()
{
    Update(mSquad->CanShoot());
}

__attribute__((always_inline)) inline void CUnit::TakeActionStep(SSquadStep step)
{
    if (mRegroupDelay > 0)
    {
        --mRegroupDelay;
    }
    if ((mKillMark & KILL_MARK_TICKS) != 0)
    {
        --mKillMark;
    }
    if (mThrown)
    {
        Fly();
    }
    if (IsDead())
    {
        return;
    }
    AdvanceAnimation(*step.animations);
    if (!IsAlive())
    {
        return;
    }
    FollowTarget(step);
    if (step.shoots)
    {
        mHiddenAddons = HIDE_WEAPON;
    }
    // Most men of a battle have an enemy man or no fire target: they hold their fire without
    // the call.
    bool inVolley = false;
    if (mTarget == nullptr && mSquad->mFireTarget != nullptr)
    {
        inVolley = FireVolley(*step.animations);
    }
    else
    {
        mShotWait = 0;
        mAiming = 0;
    }
    ChooseAnimation(inVolley, step);
}

CUnit::SSquadStep CUnit::SquadStepOf(const CBattleSquad* squad, bool shoots)
{
    return {gCombat->mTick, shoots, squad->GetTemplate()->mIsCavalry,
            &squad->mArmySquad->mAnimationSet};
}

void CUnit::Update(bool shoots)
{
    TakeActionStep(SquadStepOf(mSquad, shoots));
}

void CUnit::UpdateMen(CUnit* men, u32 count, bool shoots)
{
    if (count == 0)
    {
        return;
    }
    const CBattleSquad* squad = men[0].mSquad;
    const SSquadStep step = SquadStepOf(squad, shoots);
    for (u32 i = 0; i < count; ++i)
    {
        men[i].TakeActionStep(step);
        if (gMeleeView.IsKeptFor(squad))
        {
            gMeleeView.ReplaceKept(men[i], i);
        }
    }
}
