// A man's action step: his timers, his flight when thrown, his animation clock and the end of his
// dying, his enemy man, his part of the squad's volley and the animation he plays.
#include "combat_fixture.h"

#include "battle/battle_view_hooks.h"
#include "battle/facing.h"

#include <gtest/gtest.h>

namespace
{
class UnitActionTest : public test::CombatTest
{
public:
    CBattleSquad* Squad(u32 men = 1, u32 side = 0, STilePoint tile = {4, 4})
    {
        CBattleSquad* squad = AddSquad(side, tile, test::eFootTemplate, men);
        Settle(squad);
        return squad;
    }
    static u32 Kind(const CUnit& man) { return man.mAnim / MAX_ANIM_VARIANTS; }
};

TEST_F(UnitActionTest, TheTimersCountDownAndTheKillMarkKeepsItsNewBit)
{
    CUnit& man = Squad()->mUnits[0];
    man.mRegroupDelay = 2;
    man.mKillMark = 0x81;
    man.Update();
    EXPECT_EQ(man.mRegroupDelay, 1);
    EXPECT_EQ(man.mKillMark, 0x80u);
    man.Update();
    EXPECT_EQ(man.mKillMark, 0x80u);
}

TEST_F(UnitActionTest, AnAnimationEndsIntoANewVariantExceptTheOnesThatLoop)
{
    CBattleSquad* squad = Squad();
    CUnit& man = squad->mUnits[0];
    man.mAnim = eAnimWait * MAX_ANIM_VARIANTS;
    man.mFrame = test::CombatTest::TEST_FRAMES - 1;
    man.mBlend = 30;
    man.Update();
    EXPECT_EQ(man.mFrame, 0u);
    EXPECT_EQ(man.mPrevAnim, eAnimWait * MAX_ANIM_VARIANTS);
    EXPECT_EQ(man.mBlend, ANIM_BLEND_FULL);
    // A walk loops without a blend; the blend runs down by 50 a tick and stops at 0.
    man.mAnim = eAnimWalk * MAX_ANIM_VARIANTS;
    man.mMoving = 1;
    man.mDestination[0] += 5;
    man.mFrame = test::CombatTest::TEST_FRAMES - 1;
    man.mBlend = 40;
    man.Update();
    EXPECT_EQ(man.mFrame, 0u);
    EXPECT_EQ(man.mBlend, 0);
    EXPECT_EQ(Kind(man), u32(eAnimWalk));
}

TEST_F(UnitActionTest, ADyingManDiesOnTheLastFrameAndFliesUntilHeLands)
{
    CUnit& man = Squad()->mUnits[0];
    man.Kill(nullptr, 0, 0, false);
    const float direction[2] = {1, 0};
    man.Throw(direction, true);
    const float start = man.mPosition[0];
    u32 ticks = 0;
    while (man.mState == eUnitDying && ticks < 100)
    {
        man.Update();
        ++ticks;
    }
    EXPECT_EQ(man.mState, eUnitDead);
    EXPECT_EQ(ticks, u32(test::CombatTest::TEST_DYING_FRAMES));
    EXPECT_EQ(man.mFrame, test::CombatTest::TEST_DYING_FRAMES - 1u);
    // Dead, he still lands; on flat ground at height 0.
    while (man.mThrown && ticks < 200)
    {
        man.Update();
        ++ticks;
    }
    EXPECT_EQ(man.mThrown, 0);
    EXPECT_EQ(man.mHeight, 0.0f);
    EXPECT_GT(man.mPosition[0], start);
    EXPECT_EQ(man.mFrame, test::CombatTest::TEST_DYING_FRAMES - 1u);
}

TEST_F(UnitActionTest, ADyingAnimationWithoutFramesEndsOnItsFirstFrame)
{
    CBattleSquad* squad = Squad();
    for (CAnimSetEntry& entry : squad->mArmySquad->mAnimationSet.mEntries)
    {
        entry.mFrameCount = 0;
    }
    CUnit& man = squad->mUnits[0];
    man.Die();
    man.Update();
    EXPECT_EQ(man.mState, eUnitDead);
    EXPECT_EQ(man.mFrame, 0u);
}

TEST_F(UnitActionTest, AManWithoutAnEnemyGoesBackToHisPlace)
{
    CBattleSquad* squad = Squad(4);
    CUnit& man = squad->mUnits[2];
    man.mDestination[0] = 3;
    man.Update();
    EXPECT_FLOAT_EQ(man.mDestination[0], squad->mPosition[0] + man.mSlotOffset[0]);
    // Unless he is regrouping.
    man.mDestination[0] = 3;
    man.mRegroupDelay = 5;
    man.Update();
    EXPECT_EQ(man.mDestination[0], 3.0f);
}

TEST_F(UnitActionTest, AManCloseToHisEnemyEngagesAndStrikesOnTheActionFrame)
{
    CBattleSquad* own = Squad(1, 0, {4, 4});
    CBattleSquad* enemy = Squad(1, 1, {5, 4});
    CBattleSquad::Engage(enemy, own, false);
    CUnit& man = own->mUnits[0];
    CUnit& foe = enemy->mUnits[0];
    foe.mPosition[0] = man.mPosition[0] + 1.2f; // within 1.5 x (0.43 + 0.43)
    foe.mPosition[1] = man.mPosition[1];
    man.mTarget = &foe;
    man.Update();
    EXPECT_EQ(man.mEngaged, 1);
    EXPECT_EQ(foe.mTarget, &man);
    // Engaged, he plays the fight animation and strikes when it reaches its action frame.
    EXPECT_EQ(Kind(man), u32(eAnimFight));
    Template(test::eFootTemplate)->mStats[eStatAttack] = 50; // hits at the 95 % most
    for (u32 tick = 0; tick < 4 * test::CombatTest::TEST_FRAMES && foe.IsAlive(); ++tick)
    {
        const u32 before = man.mFrame;
        man.Update();
        if (!foe.IsAlive())
        {
            EXPECT_EQ(before + 1, u32(test::CombatTest::TEST_ACTION_FRAME));
        }
    }
    EXPECT_FALSE(foe.IsAlive());
}

// He engages when the table root of his distance from his enemy is below the reach, near it
// and on either side of twice the reach alike.
TEST_F(UnitActionTest, AManEngagesOnlyWithinTheReachOfHisEnemy)
{
    struct SCase
    {
        float factor; // of the reach
        bool engages;
    };
    const SCase cases[] = {{0.5f, true},    {0.999f, true}, {1.001f, false}, {1.5f, false},
                           {1.999f, false}, {2.0f, false},  {2.001f, false}, {3.0f, false}};
    CBattleSquad* own = Squad(1, 0, {4, 4});
    CBattleSquad* enemy = Squad(1, 1, {5, 4});
    CBattleSquad::Engage(enemy, own, false);
    CUnit& man = own->mUnits[0];
    CUnit& foe = enemy->mUnits[0];
    const float reach = 1.5f * (foe.mRadius + man.mRadius);
    for (const SCase& c : cases)
    {
        // Along a slant, so that the squared distance is no round number.
        foe.mPosition[0] = man.mPosition[0] + 0.6f * reach * c.factor;
        foe.mPosition[1] = man.mPosition[1] + 0.8f * reach * c.factor;
        man.mEngaged = 0;
        man.mTarget = &foe;
        foe.mTarget = nullptr;
        foe.mEngaged = 0;
        man.Update();
        EXPECT_EQ(man.mEngaged, c.engages ? 1 : 0) << c.factor;
        EXPECT_EQ(foe.mTarget, c.engages ? &man : nullptr) << c.factor;
    }
}

class VolleyTest : public UnitActionTest
{
public:
    void SetUp() override
    {
        mArchers = AddSquad(0, {4, 2}, test::eArcherTemplate, 2);
        Settle(mArchers);
        mTarget = AddSquad(1, {4, 7}, test::eFootTemplate, 4);
        Settle(mTarget);
        mArchers->mFireTarget = mTarget;
        Template(test::eArcherTemplate)->mStats[eStatReload] = 3;
    }
    // Ticks of the first man's step until he shoots, at most limit.
    u32 TicksToShoot(u32 limit)
    {
        for (u32 tick = 1; tick <= limit; ++tick)
        {
            const u32 events = mCombat->mEventCount;
            Man().Update();
            if (mCombat->mEventCount > events)
            {
                return tick;
            }
        }
        return limit + 1;
    }
    CUnit& Man() { return mArchers->mUnits[0]; }

    CBattleSquad* mArchers = nullptr;
    CBattleSquad* mTarget = nullptr;
};

TEST_F(VolleyTest, AManOnHisSpotFacingTheAimShootsOnTheActionFrameThenReloads)
{
    const u32 first = TicksToShoot(50);
    ASSERT_LE(first, 50u);
    EXPECT_EQ(Kind(Man()), u32(eAnimShoot));
    EXPECT_EQ(s32(Man().mFrame), test::CombatTest::TEST_ACTION_FRAME);
    EXPECT_EQ(Man().mShotWait, SHOT_JUST_FIRED);
    EXPECT_EQ(Man().mAiming, 1);
    EXPECT_TRUE(mArchers->mShotFlag);
    const SCombatEvent& shot = mCombat->mEvents[mCombat->mEventCount - 1];
    EXPECT_EQ(shot.mType, u32(eEventShot));
    EXPECT_EQ(shot.mMan, &Man());
    EXPECT_EQ(shot.mValue, 0u);
    ASSERT_EQ(mCombat->mMissileCount, 1u);
    const CMissile& missile = mCombat->mMissiles[0];
    EXPECT_EQ(missile.mShooter, &Man());
    EXPECT_EQ(missile.mTarget, mTarget);
    EXPECT_GT(missile.mVelocity[2], 0);   // toward the target
    EXPECT_GT(missile.mFlightTime, 0.0f); // its first step flew at once
    // The shoot animation ends, the reload of 3 ticks is waited out, and the next shot comes
    // one shoot animation later.
    const u32 second = TicksToShoot(50);
    EXPECT_EQ(second, test::CombatTest::TEST_FRAMES + 3u);
}

TEST_F(VolleyTest, AManWhoMustTurnFirstOrWhoHasAnEnemyManDoesNotShoot)
{
    Man().mFacing = WrapAngle360(mArchers->mAimFacing + 90);
    Man().Update();
    EXPECT_EQ(Man().mAiming, 0);
    EXPECT_EQ(Man().mWantedFacing, mArchers->mAimFacing);
    EXPECT_EQ(Man().mShotWait, 0);
    Man().mFacing = mArchers->mAimFacing;
    mArchers->mAttackers[0] = mTarget;
    Man().mTarget = &mTarget->mUnits[0];
    EXPECT_EQ(TicksToShoot(30), 31u);
    EXPECT_EQ(Man().mAiming, 0);
}

TEST_F(VolleyTest, WithEveryMissileInFlightTheShotIsPlayedButNoMissileAdded)
{
    mCombat->mMissileCount = MAX_MISSILES;
    ASSERT_LE(TicksToShoot(50), 50u);
    EXPECT_EQ(mCombat->mMissileCount, MAX_MISSILES);
    EXPECT_EQ(Man().mShotWait, SHOT_JUST_FIRED);
}

TEST_F(UnitActionTest, AManUnderFireOrNearEnemiesStandsOnGuard)
{
    CBattleSquad* squad = Squad(1);
    CUnit& man = squad->mUnits[0];
    man.Update();
    EXPECT_EQ(Kind(man), u32(eAnimWait));
    squad->mLastFiredOnTick = mCombat->mTick;
    ++mCombat->mTick;
    man.Update();
    EXPECT_EQ(Kind(man), u32(eAnimH2HWait));
    // 150 ticks later he is no longer under fire.
    mCombat->mTick += 150;
    man.Update();
    EXPECT_EQ(Kind(man), u32(eAnimWait));
    squad->mNearbyEnemies = 1;
    man.Update();
    EXPECT_EQ(Kind(man), u32(eAnimH2HWait));
}

TEST_F(UnitActionTest, AWalkingManRaisesDustNowAndThen)
{
    static u32 sDust = 0;
    gSpawnDustHook = [](const float*) { ++sDust; };
    CBattleSquad* squad = Squad(1);
    CUnit& man = squad->mUnits[0];
    man.mMoving = 1;
    man.mDestination[0] += 10;
    sDust = 0;
    for (u32 i = 0; i < 64; ++i)
    {
        man.Update();
        ++mCombat->mTick;
    }
    EXPECT_EQ(Kind(man), u32(eAnimWalk));
    EXPECT_EQ(sDust, 8u); // one tick in eight when walking at ease
    squad->mRunning = true;
    sDust = 0;
    for (u32 i = 0; i < 64; ++i)
    {
        man.Update();
        ++mCombat->mTick;
    }
    EXPECT_EQ(Kind(man), u32(eAnimCharging));
    EXPECT_EQ(sDust, 16u);
    gSpawnDustHook = nullptr;
}

TEST_F(UnitActionTest, PickVariantDrawsARestAnimationAndAStartFrame)
{
    CUnit& man = Squad()->mUnits[0];
    const u32 seed = mCombat->mSeed;
    man.PickVariant();
    const std::vector<u32> draws = test::Draws(seed, 2);
    EXPECT_EQ(man.mAnim, eAnimWait * MAX_ANIM_VARIANTS + draws[0] % 1);
    EXPECT_EQ(man.mFrame, draws[1] & 3);
}
} // namespace
