// Men fighting and falling: the choice of an enemy man, the exchange, trampling, the blow's hit
// and kill chances and a missile hit's outcome against the rules with fixed seeds (a seed whose
// rolls lie just on either side of a chance shows the chance exactly), a death's bookkeeping and
// event, and thrown men.
#include "combat_fixture.h"

#include "battle/battle_view_hooks.h"
#include "battle/facing.h"
#include "battle/melee_view.h"
#include "kernel/fast_math.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
class MeleeTest : public test::CombatTest
{
public:
    // Two squads of four men in melee, the attacker's first man engaged with the enemy's first.
    void Duel(u32 ownSide = 0)
    {
        mOwn = AddSquad(ownSide, {4, 4}, test::eFootTemplate, 4);
        mEnemy = AddSquad(1 - ownSide, {5, 4}, test::eTargetTemplate, 4);
        CBattleSquad::Engage(mEnemy, mOwn, false);
        Attacker().mTarget = &Target();
        Attacker().mEngaged = 1;
    }
    CUnit& Attacker() { return mOwn->mUnits[0]; }
    CUnit& Target() { return mEnemy->mUnits[0]; }
    void SetStats(s32 attack, s32 defence)
    {
        Template(test::eFootTemplate)->mStats[eStatAttack] = attack;
        Template(test::eTargetTemplate)->mStats[eStatDefence] = defence;
    }
    // Whether one blow drawn from the seed kills the target.
    bool BlowKills(u32 seed)
    {
        mCombat->mSeed = seed;
        Attacker().mTarget = &Target();
        Attacker().mEngaged = 1;
        Attacker().Fight();
        return !Target().IsAlive();
    }

    CBattleSquad* mOwn = nullptr;
    CBattleSquad* mEnemy = nullptr;
};

// One case of the blow's hit chance: the stats, what else holds, and the chance by the rules.
struct THitCase
{
    const char* name;
    s32 attack;
    s32 defence;
    std::function<void(MeleeTest&)> setUp;
    s32 chance;
};

class HitChanceTest : public MeleeTest, public ::testing::WithParamInterface<THitCase>
{
};

s32 gDifficulty = 100;
s32 TestDifficulty(bool forced)
{
    return forced ? 100 : gDifficulty;
}

TEST_P(HitChanceTest, TheBlowHitsOnRollsUpToItsChance)
{
    const THitCase& rules = GetParam();
    Duel();
    SetStats(rules.attack, rules.defence);
    gDifficulty = 100;
    gDifficultyPercentHook = TestDifficulty;
    if (rules.setUp)
    {
        rules.setUp(*this);
    }
    // Without armour every hit kills, unless the second kill roll is 100.
    const u32 miss = test::SeedWhoseRolls(3, [&](const test::TRolls& r)
                                          { return r[0] == rules.chance + 1 && r[2] != 100; });
    EXPECT_FALSE(BlowKills(miss)) << rules.name;
    const u32 hit = test::SeedWhoseRolls(3, [&](const test::TRolls& r)
                                         { return r[0] == rules.chance && r[2] != 100; });
    EXPECT_TRUE(BlowKills(hit)) << rules.name;
    gDifficultyPercentHook = nullptr;
}

void Flanked(MeleeTest& test)
{
    CBattleSquad* third = test.AddSquad(1, {4, 5}, test::eTargetTemplate, 4);
    test.mOwn->AddAttacker(third);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HitChanceTest,
    ::testing::Values(
        THitCase{"plain", 9, 5, nullptr, 40},
        THitCase{"defence above attack gives the least", 5, 9, nullptr, 5},
        THitCase{"a defence of 0 counts as 1", 10, 0, nullptr, 90},
        THitCase{"above the most", 20, 5, nullptr, 95}, THitCase{"flanked", 9, 5, Flanked, 30},
        THitCase{"flanking", 9, 5,
                 [](MeleeTest& test)
                 {
                     CBattleSquad* other = test.AddSquad(0, {5, 5});
                     test.mEnemy->mAttackers[test.mEnemy->mPrimaryAttacker] = other;
                     test.mEnemy->mAttackers[3] = test.mOwn;
                 },
                 60},
        THitCase{"cavalry flanking", 9, 5,
                 [](MeleeTest& test)
                 {
                     test.Template(test::eFootTemplate)->mIsCavalry = true;
                     test.mEnemy->mPrimaryAttacker = NO_PRIMARY_ATTACKER;
                 },
                 80},
        THitCase{"shaken", 9, 5, [](MeleeTest& test) { test.mOwn->mState = eSquadShaken; }, 20},
        THitCase{"a quarter of the squad fallen", 9, 5,
                 [](MeleeTest& test) { test.mOwn->mDead = 1; }, 36},
        THitCase{"half of it fallen", 9, 5, [](MeleeTest& test) { test.mOwn->mDead = 2; }, 32},
        THitCase{"cavalry against a shaken squad", 9, 5,
                 [](MeleeTest& test)
                 {
                     test.Template(test::eFootTemplate)->mIsCavalry = true;
                     test.mEnemy->mState = eSquadShaken;
                 },
                 80},
        THitCase{"a tired attacker", 18, 5, [](MeleeTest& test) { test.mOwn->mExhausted = true; },
                 40},
        THitCase{"a tired defender", 12, 10,
                 [](MeleeTest& test) { test.mEnemy->mExhausted = true; }, 40},
        THitCase{"the enemy on rough ground", 9, 5,
                 [](MeleeTest& test)
                 { test.SetTerrain(test.mEnemy->mCurrentTile, test::eRoughTerrain); },
                 20},
        THitCase{"the player's side on a hard campaign", 9, 5, [](MeleeTest&) { gDifficulty = 75; },
                 30}),
    [](const ::testing::TestParamInfo<THitCase>& info)
    {
        std::string name = info.param.name;
        for (char& c : name)
        {
            c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(MeleeTest, TheEnemySideFightsAtFullChanceWhateverTheDifficulty)
{
    Duel(1);
    SetStats(9, 5);
    gDifficulty = 75;
    gDifficultyPercentHook = TestDifficulty;
    const u32 hit =
        test::SeedWhoseRolls(3, [](const test::TRolls& r) { return r[0] == 40 && r[2] != 100; });
    EXPECT_TRUE(BlowKills(hit));
    gDifficultyPercentHook = nullptr;
}

TEST_F(MeleeTest, AHitKillsOnRollsWithinTheKillChance)
{
    Duel();
    SetStats(20, 0); // every blow hits at the 95 % most on rolls of 0
    // Armour 10 against piercing 2 takes (10 - 2) x 5 = 40 off the basic death chance of 100.
    Template(test::eTargetTemplate)->mStats[eStatMeleeArmour] = 10;
    Template(test::eFootTemplate)->mStats[eStatArmourPenetration] = 2;
    const u32 kills = test::SeedWhoseRolls(3, [](const test::TRolls& r)
                                           { return r[0] == 0 && r[1] == 60 && r[2] < 100; });
    const u32 survives = test::SeedWhoseRolls(3, [](const test::TRolls& r)
                                              { return r[0] == 0 && r[1] == 61 && r[2] < 100; });
    const u32 lucky = test::SeedWhoseRolls(3, [](const test::TRolls& r)
                                           { return r[0] <= 95 && r[1] <= 60 && r[2] == 100; });
    EXPECT_FALSE(BlowKills(survives));
    EXPECT_FALSE(BlowKills(lucky));
    EXPECT_TRUE(BlowKills(kills));
    // The blow drew its three rolls and no more.
    u32 seed = kills;
    for (int i = 0; i < 3; ++i)
    {
        RandomStep(&seed);
    }
    EXPECT_NE(mCombat->mSeed, seed); // the death drew its animation too
    EXPECT_EQ(Attacker().mTarget, nullptr);
    EXPECT_EQ(Attacker().mEngaged, 0);
}

TEST_F(MeleeTest, EveryBlowAtARoutedSquadHitsAndKillsAfterThreeRolls)
{
    Duel();
    SetStats(0, 50);
    Template(test::eTargetTemplate)->mStats[eStatMeleeArmour] = 100;
    mEnemy->mState = eSquadRouted;
    // The roll would miss and the kill rolls spare him, were the squad not routed.
    const u32 seed =
        test::SeedWhoseRolls(3, [](const test::TRolls& r) { return r[0] == 100 && r[2] == 100; });
    EXPECT_TRUE(BlowKills(seed));
}

TEST_F(MeleeTest, FightingWithoutATargetIsABrokenInvariant)
{
    Duel();
    Attacker().mTarget = nullptr;
    EXPECT_DEATH(Attacker().Fight(), "Trying to fight a NULL target...");
}

TEST_F(MeleeTest, ADeathIsCountedForBothSquadsAndReported)
{
    Duel();
    mOwn->mArmySquad->mLevel = 1;
    mEnemy->mArmySquad->mLevel = 2;
    Template(test::eTargetTemplate)->mXPValue = 10;
    Template(test::eTargetTemplate)->mStats[eStatUnitDeathImpact] = 30;
    Template(test::eTargetTemplate)->mStats[eStatUnitDeathMaxImpact] = 20;
    const s32 morale = mEnemy->mMorale;
    Target().Kill(&Attacker(), 0, 0, false);
    EXPECT_EQ(Target().mState, eUnitDying);
    EXPECT_EQ(Target().mMoving, 0);
    EXPECT_EQ(Target().mTarget, nullptr);
    EXPECT_EQ(Attacker().mKillMark, 0x87u);
    EXPECT_EQ(mOwn->mKills, 1u);
    EXPECT_EQ(mOwn->mExperience, (2u + 1) * 10 / (1 + 1));
    EXPECT_EQ(mOwn->mKillsAgainst[mOwn->mPrimaryAttacker], 1u);
    EXPECT_EQ(mEnemy->mDead, 1u);
    EXPECT_EQ(mEnemy->mLossesAgainst[mEnemy->mPrimaryAttacker], 1u);
    EXPECT_EQ(mEnemy->mMorale, morale - 30);
    EXPECT_EQ(mEnemy->mMaxMorale, morale - 20);
    ASSERT_EQ(mCombat->mEventCount, 1u);
    EXPECT_EQ(mCombat->mEvents[0].mType, u32(eEventManKilled));
    EXPECT_EQ(mCombat->mEvents[0].mSquad, mEnemy);
    EXPECT_EQ(mCombat->mEvents[0].mMan, &Target());
    // Without a killer nobody is credited; morale never falls below 0.
    Template(test::eTargetTemplate)->mStats[eStatUnitDeathImpact] = 100000;
    mEnemy->mUnits[1].Die();
    EXPECT_EQ(mOwn->mKills, 1u);
    EXPECT_EQ(mEnemy->mDead, 2u);
    EXPECT_EQ(mEnemy->mMorale, 0);
    // A full queue drops the event; the death still counts.
    mCombat->mEventCount = MAX_COMBAT_EVENTS;
    mEnemy->mUnits[2].Die();
    EXPECT_EQ(mEnemy->mDead, 3u);
    EXPECT_EQ(mCombat->mEventCount, MAX_COMBAT_EVENTS);
    // Only the living die.
    mEnemy->mUnits[2].Die();
    EXPECT_EQ(mEnemy->mDead, 3u);
}

TEST_F(MeleeTest, TheDeathAnimationMatchesTheDeathKindAndBlendsOutTheLastOne)
{
    Duel();
    Target().mAnim = eAnimFight * MAX_ANIM_VARIANTS;
    Target().mFrame = 3;
    Target().Kill(nullptr, 0, 2, false); // shot: only the second dying animation qualifies
    EXPECT_EQ(Target().mAnim, eAnimDying * MAX_ANIM_VARIANTS + 1);
    EXPECT_EQ(Target().mFrame, 0u);
    EXPECT_EQ(Target().mPrevAnim, eAnimFight * MAX_ANIM_VARIANTS);
    EXPECT_EQ(Target().mPrevFrame, 3u);
    EXPECT_EQ(Target().mBlend, ANIM_BLEND_FULL);
    // A man at rest hands nothing to the blend; without a mask any dying animation is drawn.
    CUnit& other = mEnemy->mUnits[1];
    const u32 seed = mCombat->mSeed;
    other.Kill(nullptr, 0, 0, false);
    EXPECT_EQ(other.mAnim, eAnimDying * MAX_ANIM_VARIANTS + test::Draws(seed, 1)[0] % 2);
    EXPECT_EQ(other.mBlend, 0);
}

TEST_F(MeleeTest, ThrownMenFlyByTheFourDrawsAndOneInEightTwiceAsHigh)
{
    Duel();
    CUnit& man = Target();
    const float direction[2] = {0.6f, -0.8f};
    const u32 seed = mCombat->mSeed;
    const std::vector<u32> r = test::Draws(seed, 5);
    man.mHeight = 10;
    man.Throw(direction, false);
    const float vx = (float(r[0] & 127) / 512 + 0.15f) * direction[0];
    const float vz = (float(r[1] & 127) / 512 + 0.15f) * direction[1];
    float vy = float(r[2] & 511) / 128 + 3.0f;
    vy = (r[4] & 7) == 7 ? 2 * vy : vy;
    EXPECT_FLOAT_EQ(man.mFlightVelocity[0], vx);
    EXPECT_FLOAT_EQ(man.mFlightVelocity[2], vz);
    EXPECT_FLOAT_EQ(man.mFlightVelocity[1], vy * Length2(direction));
    EXPECT_EQ(man.mHeight, 12.0f);
    EXPECT_EQ(man.mThrown, 1);
    // A quiet throw draws four numbers; a fixed man is never thrown.
    u32 after = mCombat->mSeed;
    mEnemy->mUnits[1].Throw(direction, true);
    EXPECT_EQ(mCombat->mSeed, test::DrawSeed(after, 4));
    mEnemy->mTemplate = test::eFixedTemplate;
    after = mCombat->mSeed;
    mEnemy->mUnits[2].Throw(direction, false);
    EXPECT_EQ(mCombat->mSeed, after);
    EXPECT_EQ(mEnemy->mUnits[2].mThrown, 0);
    // A loud throw whose fifth draw ends in three set bits flies twice as high.
    for (const bool twice : {false, true})
    {
        u32 loud = 1;
        while (((test::Draws(loud, 5)[4] & 7) == 7) != twice)
        {
            ++loud;
        }
        mCombat->mSeed = loud;
        mEnemy->mTemplate = test::eTargetTemplate;
        mEnemy->mUnits[3].Throw(direction, false);
        const float lift = float(test::Draws(loud, 3)[2] & 511) / 128 + 3.0f;
        EXPECT_FLOAT_EQ(mEnemy->mUnits[3].mFlightVelocity[1],
                        (twice ? 2 * lift : lift) * Length2(direction));
    }
}

class TrampleTest : public MeleeTest
{
protected:
    void SetUp() override
    {
        Duel();
        mOwn->mRunning = true;
        for (u32 i = 0; i < TRAMPLE_STATE_COUNT; ++i)
        {
            mOwn->mTrample[i] = 40 - s32(10 * i); // 40, 30, 20, 10
            mEnemy->mTrampleAvoid[i] = 20;
        }
        Attacker().mEngaged = 0;
    }
    bool Tramples(u32 seed)
    {
        mCombat->mSeed = seed;
        Attacker().mTarget = &Target();
        return Attacker().Trample();
    }
};

TEST_F(TrampleTest, ARunningChargerTramplesBelowItsValueForTheTargetsState)
{
    // (state of the target, its threshold): ordered 40, flanked 30, shaken 20, routed 10.
    const std::pair<std::function<void()>, s32> cases[] = {
        {[] {}, 40},
        {[this] {
             mEnemy->AddAttacker(AddSquad(0, {5, 5}));
         },
         30},
        {[this] { mEnemy->mState = eSquadShaken; }, 20},
        {[this] { mEnemy->mState = eSquadRouted; }, 10},
    };
    for (const auto& [setUp, threshold] : cases)
    {
        setUp();
        Target().mState = eUnitAlive;
        // The bound name is copied into the lambdas: clang 14 takes no captures of it.
        const u32 under = test::SeedWhoseRolls(2, [threshold = threshold](const test::TRolls& r)
                                               { return r[0] == threshold - 1 && r[1] == 21; });
        const u32 at = test::SeedWhoseRolls(2, [threshold = threshold](const test::TRolls& r)
                                            { return r[0] == threshold && r[1] == 21; });
        const u32 avoided =
            test::SeedWhoseRolls(2, [&](const test::TRolls& r) { return r[0] == 0 && r[1] == 20; });
        EXPECT_FALSE(Tramples(at)) << threshold;
        EXPECT_FALSE(Tramples(avoided)) << threshold;
        EXPECT_TRUE(Tramples(under)) << threshold;
        EXPECT_EQ(Target().mState, eUnitDying);
        EXPECT_EQ(Target().mThrown, 1);
        EXPECT_EQ(Attacker().mTarget, nullptr);
        EXPECT_EQ(mCombat->mEvents[mCombat->mEventCount - 1].mValue, 1u); // a trample
    }
}

TEST_F(TrampleTest, OnlyARunningFreshSquadTramplesAndRoughGroundHalvesIt)
{
    mOwn->mExhausted = true;
    u32 seed = mCombat->mSeed;
    EXPECT_FALSE(Tramples(seed));
    EXPECT_EQ(mCombat->mSeed, seed); // nothing drawn
    mOwn->mExhausted = false;
    mOwn->mTrample[0] = 0; // a trample value of 0 never tramples, not even on a roll of 0
    EXPECT_FALSE(Tramples(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 0 && r[1] == 100; })));
    mOwn->mTrample[0] = 40;
    SetTerrain(mEnemy->mCurrentTile, test::eRoughTerrain); // 50 % of 40
    EXPECT_FALSE(Tramples(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 20 && r[1] == 100; })));
    EXPECT_TRUE(Tramples(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 19 && r[1] == 100; })));
}

TEST_F(MeleeTest, MenMeetingInMeleeEngageEachOther)
{
    Duel();
    CUnit& a = Attacker();
    CUnit& b = Target();
    a.mEngaged = 0;
    b.mTarget = nullptr;
    a.mRegroupDelay = 9;
    a.mDestination[0] = a.mPosition[0] + 1;
    a.EngageTarget();
    EXPECT_EQ(a.mEngaged, 1);
    EXPECT_EQ(a.mRegroupDelay, 0);
    EXPECT_TRUE(PointsEqual(a.mDestination, a.mPosition)); // he stops where he stands
    // The enemy man, who had nobody, turns on him.
    EXPECT_EQ(b.mTarget, &a);
    EXPECT_EQ(b.mEngaged, 1);
    // One who already fights another keeps his own man.
    CUnit& c = mOwn->mUnits[1];
    c.mTarget = &b;
    c.EngageTarget();
    EXPECT_EQ(c.mEngaged, 1);
    EXPECT_EQ(b.mTarget, &a);
}

class MeleeTargetTest : public MeleeTest
{
protected:
    // The man's squad, alone, with men of its attackers placed by hand.
    void SetUp() override
    {
        mOwn = AddSquad(0, {4, 4}, test::eFootTemplate, 3);
        mFirst = AddSquad(1, {5, 4}, test::eTargetTemplate, 2);
        mSecond = AddSquad(1, {4, 5}, test::eTargetTemplate, 2);
        mOwn->AddAttacker(mFirst);
        mOwn->AddAttacker(mSecond);
        Place(mOwn->mUnits[0], 0, 0);
        Place(mOwn->mUnits[1], 50, 50);
        Place(mOwn->mUnits[2], 60, 50);
        for (CBattleSquad* squad : {mFirst, mSecond})
        {
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                Place(squad->mUnits[i], 70, 70 + float(i));
            }
        }
    }
    void Place(CUnit& man, float x, float y)
    {
        man.mPosition[0] = 100 + x;
        man.mPosition[1] = 100 + y;
    }
    CUnit& Man() { return mOwn->mUnits[0]; }

    CBattleSquad* mFirst = nullptr;
    CBattleSquad* mSecond = nullptr;
};

TEST_F(MeleeTargetTest, TheNearestEnemyManIsChosenAndApproachedToTouching)
{
    Place(mSecond->mUnits[1], 3, 4);
    Place(mFirst->mUnits[0], 0, 6);
    Man().mRegroupDelay = 5;
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mSecond->mUnits[1]);
    EXPECT_EQ(Man().mRegroupDelay, 0);
    EXPECT_EQ(Man().mMoving, 1);
    // The approach point is where the two bodies touch: 5 squares off, less both radii.
    const float reach = 5 - 2 * DEFAULT_MAN_RADIUS;
    EXPECT_NEAR(Man().mDestination[0], 100 + 3 * reach / 5, 2e-3);
    EXPECT_NEAR(Man().mDestination[1], 100 + 4 * reach / 5, 2e-3);
}

TEST_F(MeleeTargetTest, FriendsInTheWayMakeAnEnemySeemFurther)
{
    // A friend on the way to the man 2 squares off: 4 x 1.3 = 5.2 against 2.2 squared = 4.84.
    Place(mFirst->mUnits[0], 2, 0);
    Place(mOwn->mUnits[1], 1, 0);
    Place(mSecond->mUnits[0], 0, 2.2f);
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mSecond->mUnits[0]);
    // At 2.4 squares (5.76) the blocked man is still the nearer.
    Place(mSecond->mUnits[0], 0, 2.4f);
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mFirst->mUnits[0]);
}

TEST_F(MeleeTargetTest, OfEquallyNearMenTheLowerSlotThenTheLowerIndexWinsAndTheFallenAreNot)
{
    Place(mFirst->mUnits[1], 0, 3);
    Place(mSecond->mUnits[0], 3, 0);
    Place(mFirst->mUnits[0], -3, 0);
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mFirst->mUnits[0]);
    // Going for a man as near in a later slot already does not make him the choice.
    Man().mTarget = &mSecond->mUnits[0];
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mFirst->mUnits[0]);
    mFirst->mUnits[0].mState = eUnitDying;
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, &mFirst->mUnits[1]);
    // Without attackers there is nobody to choose.
    mOwn->RemoveAttacker(mFirst, false);
    mOwn->RemoveAttacker(mSecond, false);
    Man().ChooseMeleeTarget();
    EXPECT_EQ(Man().mTarget, nullptr);
}

// Crowds of men placed from a seed: the man's full squad round him and two full attacking
// squads, a few of each fallen, every man's radius one of two. The men in the ways are counted
// eight at a time (where the processor has AVX2) and four at a time.
class MeleeCrowdTest : public MeleeTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        gMeleeWideLanes = GetParam();
        mOwn = AddSquad(0, {4, 4}, test::eFootTemplate, MAX_UNITS_IN_SQUAD);
        mFirst = AddSquad(1, {5, 4}, test::eTargetTemplate, MAX_UNITS_IN_SQUAD);
        mSecond = AddSquad(1, {4, 5}, test::eTargetTemplate, MAX_UNITS_IN_SQUAD);
        mOwn->AddAttacker(mFirst);
        mOwn->AddAttacker(mSecond);
    }
    u32 Next(u32 range) { return RandomValue(RandomStep(&mSeed)) % range; }
    // A crowd of the squad's men within the square of the side round the centre, on a grid of
    // eighths of a square (so that equal distances happen), some dying or dead; every man of
    // the given radius, or (0) each of one of two.
    void Scatter(CBattleSquad* squad, float x, float y, u32 side, float radius = 0)
    {
        for (u32 i = 0; i < squad->mNumUnits; ++i)
        {
            CUnit& man = squad->mUnits[i];
            man.mPosition[0] = x + float(Next(side * 8)) / 8;
            man.mPosition[1] = y + float(Next(side * 8)) / 8;
            // Bodies of radius 0.5 touch exactly at whole squares.
            const float either = Next(2) == 0 ? 0.5f : DEFAULT_MAN_RADIUS;
            man.mRadius = radius != 0 ? radius : either;
            const u32 fate = Next(12);
            man.mState = fate == 0 ? eUnitDead : (fate == 1 ? eUnitDying : eUnitAlive);
            man.mTarget = nullptr;
        }
    }
    // The choice by the rules, every candidate scored with every man in the way counted.
    CUnit* ChosenByTheRules(const CUnit& man)
    {
        CUnit* best = nullptr;
        float bestScore = 0;
        for (CBattleSquad* attacker : mOwn->mAttackers)
        {
            for (u32 m = 0; attacker != nullptr && m < attacker->mNumUnits; ++m)
            {
                CUnit& other = attacker->mUnits[m];
                if (!other.IsAlive())
                {
                    continue;
                }
                s32 blockers = 0;
                for (const CUnit& friendly : mOwn->mUnits)
                {
                    blockers +=
                        &friendly != &man && !friendly.IsDead() &&
                                LiesOnPath(man.mPosition, other.mPosition, friendly.mPosition,
                                           friendly.mRadius + man.mRadius)
                            ? 1
                            : 0;
                }
                const float d[2] = {other.mPosition[0] - man.mPosition[0],
                                    other.mPosition[1] - man.mPosition[1]};
                const float score = Dot2(d, d) * (1.0f + 0.3f * float(blockers * blockers));
                if (best == nullptr || score < bestScore)
                {
                    best = &other;
                    bestScore = score;
                }
            }
        }
        return best;
    }

    void TearDown() override { gMeleeWideLanes = true; }

    u32 mSeed = 1;
    CBattleSquad* mFirst = nullptr;
    CBattleSquad* mSecond = nullptr;
};

TEST_P(MeleeCrowdTest, EveryManOfACrowdChoosesTheEnemyManTheRulesChoose)
{
    // The last rounds give every man of his squad one radius, as most squads have.
    constexpr u32 MIXED_ROUNDS = 60;
    constexpr u32 ROUNDS = 90;
    for (u32 round = 0; round < ROUNDS; ++round)
    {
        // Tight and loose crowds, the enemies beside, across or among the man's squad.
        const u32 side = 6 + round % 5;
        const float radius =
            round < MIXED_ROUNDS ? 0 : (round % 2 == 0 ? 0.5f : DEFAULT_MAN_RADIUS);
        Scatter(mOwn, 100, 100, side, radius);
        Scatter(mFirst, 100 + float(round % 4) * 2, 100 + float(side), side);
        Scatter(mSecond, 100 + float(side), 100 - float(round % 3), side);
        for (CUnit& man : mOwn->mUnits)
        {
            if (!man.IsAlive())
            {
                continue;
            }
            man.ChooseMeleeTarget();
            ASSERT_EQ(man.mTarget, ChosenByTheRules(man))
                << "round " << round << " man " << man.mIndex;
            // Going for some other man already does not change the choice.
            CBattleSquad* squad = Next(2) == 0 ? mFirst : mSecond;
            man.mTarget = &squad->mUnits[Next(MAX_UNITS_IN_SQUAD)];
            man.ChooseMeleeTarget();
            ASSERT_EQ(man.mTarget, ChosenByTheRules(man))
                << "round " << round << " man " << man.mIndex << " again";
        }
    }
}

TEST_P(MeleeCrowdTest, ChoicesDuringTheSquadsStepsSeeTheFallenAndTheMovedMen)
{
    Scatter(mOwn, 100, 100, 8);
    Scatter(mFirst, 102, 108, 8);
    Scatter(mSecond, 108, 99, 8);
    std::vector<CUnit*> living;
    for (CUnit& man : mOwn->mUnits)
    {
        if (man.IsAlive())
        {
            living.push_back(&man);
        }
    }
    ASSERT_GE(living.size(), 20u);
    // The view the squad update keeps for its men's choices.
    gMeleeView.Begin(mOwn);
    for (u32 i = 0; i + 1 < living.size(); ++i)
    {
        CUnit& man = *living[i];
        man.ChooseMeleeTarget();
        ASSERT_NE(man.mTarget, nullptr);
        ASSERT_EQ(man.mTarget, ChosenByTheRules(man)) << "man " << man.mIndex;
        // His enemy falls, and he is thrown a square off or dies.
        man.mTarget->Kill(&man, 0, 0, false);
        man.mPosition[0] += 1.0f;
        if (i % 5 == 4)
        {
            man.mState = eUnitDead;
        }
        gMeleeView.Replace(man);
    }
    // An attacker taken out of his slots is seen at once.
    mOwn->RemoveAttacker(mSecond, false);
    CUnit& last = *living.back();
    last.ChooseMeleeTarget();
    EXPECT_EQ(last.mTarget, ChosenByTheRules(last));
    EXPECT_EQ(last.mTarget->mSquad, mFirst);
    gMeleeView.End();
}

// A man ringed by twenty enemy men all as far from him (on eighths of a square, so that their
// squared distances are exactly equal), with none, a few, about a group of eight or many of his
// own men left standing round him: every enemy man of the ring is left to score after the first
// two, counted with no man of his squad at all that could stand in the way, with fewer than a
// group of eight of them or with more.
TEST_P(MeleeCrowdTest, AManRingedByEnemiesAllAsFarAwayChoosesTheEnemyManTheRulesChoose)
{
    constexpr u32 RING_MEN = 20;
    constexpr float RING[RING_MEN][2] = {{25, 0},    {-25, 0},  {0, 25},   {0, -25},  {7, 24},
                                         {-7, 24},   {7, -24},  {-7, -24}, {24, 7},   {-24, 7},
                                         {24, -7},   {-24, -7}, {15, 20},  {-15, 20}, {15, -20},
                                         {-15, -20}, {20, 15},  {-20, 15}, {20, -15}, {-20, -15}};
    constexpr float EIGHTHS = 8;
    constexpr u32 STANDING[] = {0, 1, 3, 7, 8, 9, 30};
    for (const u32 standing : STANDING)
    {
        for (u32 round = 0; round < 12; ++round)
        {
            for (u32 i = 0; i < MAX_UNITS_IN_SQUAD; ++i)
            {
                CUnit& enemy = mFirst->mUnits[i];
                const float* place = RING[(i + round) % RING_MEN];
                const bool inRing = i < RING_MEN;
                enemy.mState = eUnitAlive;
                enemy.mRadius = DEFAULT_MAN_RADIUS;
                enemy.mPosition[0] = inRing ? 100 + place[0] / EIGHTHS : 200 + float(i);
                enemy.mPosition[1] = inRing ? 100 + place[1] / EIGHTHS : 200;
                CUnit& far = mSecond->mUnits[i];
                far.mState = eUnitAlive;
                far.mPosition[0] = 300 + float(i);
                far.mPosition[1] = 300;
            }
            CUnit& man = mOwn->mUnits[0];
            man.mState = eUnitAlive;
            man.mPosition[0] = 100;
            man.mPosition[1] = 100;
            man.mTarget = nullptr;
            for (u32 i = 1; i < MAX_UNITS_IN_SQUAD; ++i)
            {
                // Within a square and a half of him, a few of them touching him.
                CUnit& friendly = mOwn->mUnits[i];
                friendly.mState = i <= standing ? eUnitAlive : eUnitDead;
                friendly.mRadius = Next(2) == 0 ? 0.5f : DEFAULT_MAN_RADIUS;
                friendly.mPosition[0] = 100 + (float(Next(25)) - 12) / EIGHTHS;
                friendly.mPosition[1] = 100 + (float(Next(25)) - 12) / EIGHTHS;
            }
            man.ChooseMeleeTarget();
            ASSERT_EQ(man.mTarget, ChosenByTheRules(man))
                << standing << " standing, round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, MeleeCrowdTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Wide" : "Four"); });

// The eight-lane count leaves out the test of a body's distance from the start of a way of
// normal length for the bodies beside it, which that test never refuses: bodies placed along
// ways of lengths from the shortest normal ones up, just inside and just outside the ends and
// the reach across, with the path test's own arithmetic.
TEST(WayNearTest, ABodyBesideAWayOfNormalLengthIsAlwaysNearItsStart)
{
    constexpr float LENGTHS[] = {1.1e-19f, 3e-9f, 0.01f, 0.7f, 1, 13.5f, 480, 6e7f, 1e18f};
    constexpr float REACHES[] = {0, 1e-3f, 0.35f, 1, 4};
    constexpr float EDGES[] = {1e-6f, 1e-3f, 0.02f, 0.5f, 0.98f, 0.999f, 0.999999f, 1, 1.0001f};
    u32 seed = 7;
    const auto unit = [&seed] { return float(RandomValue(RandomStep(&seed)) % 10000) / 10000; };
    u32 beside = 0;
    for (const float wanted : LENGTHS)
    {
        for (u32 round = 0; round < 200; ++round)
        {
            const float angle = unit() * 6.2831853f;
            const float a[2] = {unit() * wanted, unit() * wanted};
            const float b[2] = {a[0] + FastCos(angle) * wanted, a[1] + FastSin(angle) * wanted};
            const SWay way(a, b);
            ASSERT_GE(way.lengthSquared, std::numeric_limits<float>::min());
            for (const float reach : REACHES)
            {
                const float r = reach * wanted;
                for (const float along : EDGES)
                {
                    for (const float across : EDGES)
                    {
                        const float side = (round & 1) != 0 ? -across : across;
                        const float c[2] = {
                            a[0] + way.along[0] * along * way.length - way.along[1] * side * r,
                            a[1] + way.along[1] * along * way.length + way.along[0] * side * r};
                        const float ca[2] = {c[0] - a[0], c[1] - a[1]};
                        const float t = ca[0] * way.along[0] + ca[1] * way.along[1];
                        const float s = ca[0] * -way.along[1] + ca[1] * way.along[0];
                        if (!(t > 0 && t < way.length && s > -r && s < r))
                        {
                            continue;
                        }
                        ++beside;
                        const float ca2 = ca[0] * ca[0] + ca[1] * ca[1];
                        ASSERT_LE(ca2, SWay::PATH_REACH_ROOM * (way.lengthSquared + r * r))
                            << "length " << wanted << " round " << round;
                    }
                }
            }
        }
    }
    // Most of the placed bodies fall beside their ways.
    EXPECT_GT(beside, 100000u);
}

class MissileHitTest : public MeleeTest
{
protected:
    void SetUp() override
    {
        Duel();
        Template(test::eFootTemplate)->mStats[eStatMissileAttack] = 14;
        Template(test::eTargetTemplate)->mStats[eStatMissileDefence] = 10;
    }
    // Whether a missile of the attacker drawn from the seed kills the target.
    bool MissileKills(u32 seed, float range)
    {
        mCombat->mSeed = seed;
        Target().mState = eUnitAlive;
        Target().mThrown = 0;
        Target().ResolveMissileHit(&Attacker(), range);
        return !Target().IsAlive();
    }
};

TEST_F(MissileHitTest, AMissileHitsOnRollsUpToItsChanceWhichTheRangeRaises)
{
    // Without armour or damage the kill chance is 50: kill rolls of 0 always kill.
    // (14 - 10) x 10 x 100 / 100 = 40 at the range factor 1, 60 at 1.5.
    const std::pair<float, s32> cases[] = {{1.0f, 40}, {1.5f, 60}};
    for (const auto& [range, chance] : cases)
    {
        // The bound name is copied into the lambdas: clang 14 takes no captures of it.
        EXPECT_FALSE(MissileKills(test::SeedWhoseRolls(2, [chance = chance](const test::TRolls& r)
                                                       { return r[0] == chance + 1 && r[1] == 0; }),
                                  range));
        EXPECT_TRUE(MissileKills(test::SeedWhoseRolls(2, [chance = chance](const test::TRolls& r)
                                                      { return r[0] == chance && r[1] == 0; }),
                                 range));
    }
    EXPECT_EQ(mEnemy->mLastFiredOnTick, mCombat->mTick);
    // The struck man flies quietly: four draws after the rolls.
    EXPECT_EQ(Target().mThrown, 1);
    // Rough ground halves the chance.
    SetTerrain(mEnemy->mCurrentTile, test::eRoughTerrain);
    EXPECT_FALSE(MissileKills(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 21 && r[1] == 0; }),
        1.0f));
}

TEST_F(MissileHitTest, ANegativeChanceStillHitsOnANoughtOrAOne)
{
    Template(test::eTargetTemplate)->mStats[eStatMissileDefence] = 50;
    EXPECT_TRUE(MissileKills(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 1 && r[1] == 0; }),
        1.0f));
    EXPECT_FALSE(MissileKills(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 2 && r[1] == 0; }),
        1.0f));
}

TEST_F(MissileHitTest, TheKillChanceFallsWithArmourAndIsHalvedInMelee)
{
    // Armour 30 against damage 10: (30 - 10) x 100 / 100 = 20 off the base 50.
    Template(test::eTargetTemplate)->mStats[eStatMissileArmour] = 30;
    Template(test::eFootTemplate)->mStats[eStatMissileDamage] = 10;
    mEnemy->mPrevAttackerCount = 0;
    const auto withKillRoll = [](s32 roll)
    {
        return test::SeedWhoseRolls(2, [=](const test::TRolls& r)
                                    { return r[0] == 0 && r[1] == roll; });
    };
    EXPECT_TRUE(MissileKills(withKillRoll(30), 1.0f));
    EXPECT_FALSE(MissileKills(withKillRoll(31), 1.0f));
    // Point blank doubles the damage: 10 x 2 = 20 leaves 40.
    EXPECT_TRUE(MissileKills(withKillRoll(40), 2.0f));
    // In melee half of 30 is left.
    mEnemy->mPrevAttackerCount = 1;
    EXPECT_TRUE(MissileKills(withKillRoll(15), 1.0f));
    EXPECT_FALSE(MissileKills(withKillRoll(16), 1.0f));
}

TEST_F(MissileHitTest, AFixedManIsKilledButNotThrown)
{
    mEnemy->mTemplate = test::eFixedTemplate;
    Template(test::eFixedTemplate)->mStats[eStatMissileDefence] = 10;
    EXPECT_TRUE(MissileKills(
        test::SeedWhoseRolls(2, [](const test::TRolls& r) { return r[0] == 0 && r[1] == 0; }),
        1.0f));
    EXPECT_EQ(Target().mThrown, 0);
}
} // namespace

// Two squads of eight on a flat map left to fight it out tick by tick: men find each other,
// engage and strike at their fight animation's action frame until men fall on both sides. Nobody
// shoots here, so every death is a blow's (or a charger's trample).
struct TMeleeCase
{
    const char* name;
    s32 gap;   // tiles between the squads
    bool walk; // the attacker walks to the enemy by an attack order; else both are thrown in
};

class FoughtOutTest : public MeleeTest, public ::testing::WithParamInterface<TMeleeCase>
{
};

TEST_P(FoughtOutTest, SquadsInMeleeLoseMenToBlowsOnBothSides)
{
    const TMeleeCase& c = GetParam();
    SetStats(9, 5);
    Template(test::eTargetTemplate)->mStats[eStatAttack] = 9;
    Template(test::eFootTemplate)->mStats[eStatDefence] = 5;
    mOwn = AddSquad(0, {4, 4}, test::eFootTemplate, 8, 0);
    mEnemy = AddSquad(1, {4 + c.gap, 4}, test::eTargetTemplate, 8, 180);
    Settle(mOwn);
    Settle(mEnemy);
    if (c.walk)
    {
        mOwn->AddMoveOrder(mEnemy->mCurrentTile, false);
        mOwn->GetOrder(1).mAttack = 1;
        mOwn->GetOrder(1).mTarget = mCombat->GetSquadRef(mEnemy);
    }
    else
    {
        CBattleSquad::Engage(mEnemy, mOwn, false);
    }
    u32 fightingTicks = 0;
    u32 killEvents = 0;
    constexpr u32 MOST_TICKS = 3000;
    for (u32 tick = 0; tick < MOST_TICKS && (mOwn->mDead == 0 || mEnemy->mDead == 0); ++tick)
    {
        mCombat->ClearEvents();
        Tick();
        fightingTicks += mOwn->IsAnyManFighting() ? 1 : 0;
        for (u32 e = 0; e < mCombat->mEventCount; ++e)
        {
            killEvents += mCombat->mEvents[e].mType == eEventManKilled ? 1 : 0;
        }
    }
    EXPECT_TRUE(mOwn->IsInMelee());
    EXPECT_GT(fightingTicks, 0u);
    EXPECT_GT(mOwn->mDead, 0u);
    EXPECT_GT(mEnemy->mDead, 0u);
    EXPECT_EQ(mOwn->mKills, mEnemy->mDead);
    EXPECT_EQ(mEnemy->mKills, mOwn->mDead);
    EXPECT_EQ(killEvents, mOwn->mDead + mEnemy->mDead);
}

INSTANTIATE_TEST_SUITE_P(Melee, FoughtOutTest,
                         ::testing::Values(TMeleeCase{"ThrownIn", 1, false},
                                           TMeleeCase{"AnAttackOrder", 4, true}),
                         [](const ::testing::TestParamInfo<TMeleeCase>& info)
                         { return info.param.name; });
