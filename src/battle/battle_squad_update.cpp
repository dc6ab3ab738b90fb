// The squad update of every tick, in its fixed order. The movement steps are here in full: the
// automatic run of skirmishers, the waits, the count of attackers and of enemies close by, the
// turn and the walk of the reference point, and stamina; the update ends with every man's own
// step. The morale rules (recovery, shaking, routing and rallying, the squad's destruction and
// the melee upkeep) and the fire target's upkeep take their places between these steps, where
// the comments say.
#include "battle/battle_squad.h"

#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/facing.h"

void CBattleSquad::Update()
{
    if (IsFixed())
    {
        ClearOrders();
    }
    // Here a squad whose men have all fallen is destroyed.
    if (!mDestroyed && !mRemoved)
    {
        // Here cavalry that has not wavered is held aggressive.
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
        // Here morale recovers and is tested, the squad rallies, and its melee and its advance
        // are kept in order.
        const u32 attackers = GetAttackerCount();
        if (mPrevAttackerCount == 0 && attackers > 0)
        {
            mClashTrigger = true;
        }
        mPrevAttackerCount = attackers;
        CountNearbyEnemies();
        const bool stepped = TurnAndStep();
        UpdateStamina(attackers == 0 && stepped);
    }
    // Here the fire target is kept or chosen.
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        mUnits[i].Update();
    }
}

void CBattleSquad::CountNearbyEnemies()
{
    mNearbyEnemies = 0;
    const s32 d = s32(NEARBY_ENEMY_DISTANCE);
    for (s32 y = mCurrentTile.y - d; y <= mCurrentTile.y + d; ++y)
    {
        for (s32 x = mCurrentTile.x - d; x <= mCurrentTile.x + d; ++x)
        {
            const STilePoint tile = {x, y};
            if (tile == mCurrentTile || !gCombat->IsValidTile(tile))
            {
                continue;
            }
            const CBattleSquad* holder = gCombat->GetSquadHolding(tile);
            if (holder != nullptr && holder->mSide != mSide && !holder->IsRouted())
            {
                ++mNearbyEnemies;
            }
        }
    }
}
