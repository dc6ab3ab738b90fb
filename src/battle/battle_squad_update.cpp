// The squad update of every tick, in its fixed order: the squad is destroyed once none of its men
// lives; cavalry is held aggressive until it wavers; skirmishers start running; the waits count
// down; morale recovers and is tested, so that the squad shakes, routs or rallies; its melee and
// its advance are kept in order; the attackers and the enemies close by are counted; the squad
// turns, walks and tires; its fire target is kept or chosen; and every man takes his own step.
#include "battle/battle_squad.h"

#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/melee_view.h"
#include "gamedata/squad_template.h"
#include "kernel/tweak.h"

void CBattleSquad::Update()
{
    if (IsFixed())
    {
        ClearOrders();
    }
    CheckDestroyed();
    if (!mDestroyed && !mRemoved)
    {
        HoldAggression();
        UpdateAutoRun();
        mAimFacing = WrapAngle360(mAimFacing);
        mFacing = WrapAngle360(mFacing);
        if (mWaiting > 0 && CountMovingMen() == 0)
        {
            --mWaiting;
        }
        if (mReformCountdown > 0)
        {
            --mReformCountdown;
        }
        RecoverMorale();
        const s32 percent = GetMoralePercent();
        TestMorale(percent);
        const u32 attackers = GetAttackerCount();
        if (attackers == 0)
        {
            Rally(percent);
        }
        else
        {
            mRallyCounter = 0;
        }
        if (IsRouted() && mPathCount == 0)
        {
            Rout();
        }
        KeepMeleeInOrder(attackers);
        const u32 now = GetAttackerCount();
        if (mPrevAttackerCount == 0 && now > 0)
        {
            mClashTrigger = true;
        }
        mPrevAttackerCount = now;
        CountNearbyEnemies();
        const bool stepped = TurnAndStep();
        UpdateStamina(now == 0 && stepped);
    }
    KeepFireTarget();
    // The men's choices of enemy men share one view of the candidates while they step.
    gMeleeView.Begin(this);
    CUnit::UpdateMen(mUnits, mNumUnits, CanShoot());
    gMeleeView.End();
}

u32 CBattleSquad::CountLivingMen() const
{
    u32 count = 0;
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        count += mUnits[i].IsAlive() ? 1 : 0;
    }
    return count;
}

bool CBattleSquad::HasLivingMan() const
{
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        if (mUnits[i].IsAlive())
        {
            return true;
        }
    }
    return false;
}

void CBattleSquad::CheckDestroyed()
{
    if (mDestroyed || mRemoved || HasLivingMan())
    {
        return;
    }
    mDestroyed = true;
    gCombat->LeaveTile(mCurrentTile, this);
    gCombat->RemoveAttackerFromAll(this);
    gCombat->AddEvent(eEventSquadDestroyed, this, nullptr, 0);
    if (GetTemplate()->mIsGeneral)
    {
        ApplyMoraleImpact(u32(gTweaks[eTweakMoraleGeneralDeadImpactDistance]),
                          gTweaks[eTweakMoraleGeneralDeadImpact]);
    }
}

void CBattleSquad::HoldAggression()
{
    if (GetTemplate()->mIsCavalry && !mHasWavered)
    {
        mAggression = eAggressionAggressive;
    }
    if (mHasWavered && mAggression >= eAggressionAggressive)
    {
        mAggression = eAggressionReactive;
    }
}

void CBattleSquad::KeepMeleeInOrder(u32 attackers)
{
    if (attackers > 0)
    {
        if (IsRouted())
        {
            Rout();
        }
        else
        {
            ClearOrders();
        }
        return;
    }
    if (mAdvancePending && mPathCount == 0)
    {
        const CBattleSquad* holder = gCombat->GetSquadHolding(mAdvanceTile);
        if (holder == nullptr || holder->mSide != mSide)
        {
            AddAdvanceOrder(mAdvanceTile, false);
        }
    }
    mAdvancePending = false;
}

void CBattleSquad::CountNearbyEnemies()
{
    mNearbyEnemies = 0;
    VisitNeighbours(NEARBY_ENEMY_DISTANCE,
                    [this](const CBattleSquad* holder)
                    {
                        if (holder->mSide != mSide && !holder->IsRouted())
                        {
                            ++mNearbyEnemies;
                        }
                    });
}
