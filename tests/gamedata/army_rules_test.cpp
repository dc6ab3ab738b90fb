// The rules of army squads on a table of cases: effective stats over the skills that count,
// skill tag totals, experience and levels, costs, the two-player limits and sound samples.
#include "army_fixture.h"
#include "kernel/game_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using ArmyTest = test::ArmyTest;
using ArmyDeathTest = test::ArmyTest;

// Skill indices in the order of the rows of the fixture's skills.csv; moving a row there means
// moving the name here.
enum
{
    STRONG,
    TOUGHER,
    RIDER,
    FOOTMAN,
    SHIELDED,
    SPEARWORK,
    MASKED,
    BRACED
};
// Template indices in the order of the rows of the fixture's squads.csv.
enum
{
    FOOT,
    HORSE,
    ARCHER
};
// Addons + 1 as a squad holds them.
enum
{
    // The order is that of the fixture's AddAddon calls for weapons, shifted by one so that 0 is
    // left for none.
    NO_ADDON,
    SPEAR,
    PIKE,
    BOW
};
// Shields are numbered apart from weapons: ROUND is shield 0 and is therefore held as 1.
constexpr u32 ROUND = 1;

struct TStatCase
{
    const char* name;
    u32 templateIndex;
    u32 weapon;
    u32 shield;
    std::vector<u32> skills;
    u32 stat;
    s32 expected;
};

class StatTest : public ArmyTest, public ::testing::WithParamInterface<TStatCase>
{
};

TEST_P(StatTest, EffectiveStat)
{
    const TStatCase& c = GetParam();
    // Skills are set one by one below because Squad takes an initializer list, which cannot be
    // made from a vector.
    CArmySquad squad = Squad(c.templateIndex, c.weapon, c.shield);
    for (u32 skill : c.skills)
    {
        squad.SetBonus(skill);
    }
    EXPECT_EQ(squad.GetStat(c.stat), c.expected);
}

// The templates start from an attack of 50, so STRONG (+5) gives 55; with TOUGHER (+2) replacing
// it the result is 52, not 57. Missile defence falls from 25 by 3 to 22. Weapon masks are combined
// bit by bit: 5 with 4 stays 5, where a sum would give 9. PIKE is of the spear type but
// two-handed, so SPEARWORK, which needs spear and shield together, does not count, while SHIELDED,
// which asks for the shield alone, still adds 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, StatTest,
    ::testing::Values(
        TStatCase{"TemplateValue", FOOT, NO_ADDON, 0, {}, eStatAttack, 50},
        TStatCase{"OwnedModifierAdds", FOOT, NO_ADDON, 0, {STRONG}, eStatAttack, 55},
        TStatCase{"NegativeModifier", FOOT, NO_ADDON, 0, {STRONG}, eStatMissileDefence, 22},
        TStatCase{
            "ReplacedSkillDoesNotCount", FOOT, NO_ADDON, 0, {STRONG, TOUGHER}, eStatAttack, 52},
        TStatCase{"MaskIsOred", FOOT, NO_ADDON, 0, {MASKED}, eStatWeaponMask, 5},
        TStatCase{"MaskOnZero", HORSE, NO_ADDON, 0, {MASKED}, eStatWeaponMask, 4},
        TStatCase{"CavalryOnlyOnFoot", FOOT, NO_ADDON, 0, {RIDER}, eStatAttack, 50},
        TStatCase{"CavalryOnlyOnHorse", HORSE, NO_ADDON, 0, {RIDER}, eStatAttack, 60},
        TStatCase{"NonCavalryOnHorse", HORSE, NO_ADDON, 0, {FOOTMAN}, eStatAttack, 50},
        TStatCase{"NonCavalryOnFoot", FOOT, NO_ADDON, 0, {FOOTMAN}, eStatAttack, 70},
        TStatCase{"ShieldSkillWithoutShield", FOOT, SPEAR, 0, {SHIELDED}, eStatAttack, 50},
        TStatCase{"ShieldSkillWithShield", FOOT, SPEAR, ROUND, {SHIELDED}, eStatAttack, 51},
        TStatCase{"BothKindsNeeded", FOOT, SPEAR, 0, {SPEARWORK}, eStatAttack, 50},
        TStatCase{"BothKindsHeld", FOOT, SPEAR, ROUND, {SPEARWORK}, eStatAttack, 53},
        TStatCase{"WrongWeaponType", FOOT, BOW, ROUND, {SPEARWORK}, eStatAttack, 50},
        TStatCase{"TwoHandedWeaponLeavesNoShield", FOOT, PIKE, ROUND, {SPEARWORK}, eStatAttack, 50},
        TStatCase{"TwoHandedOnlyMattersWithTheWeaponKind",
                  FOOT,
                  PIKE,
                  ROUND,
                  {SHIELDED},
                  eStatAttack,
                  51}),
    [](const ::testing::TestParamInfo<TStatCase>& info) { return std::string(info.param.name); });

TEST_F(ArmyTest, ReplacementHoldsEvenWhenTheReplacingSkillDoesNotCount)
{
    // TOUGHER is owned and replaces STRONG; its own conditions do not matter for that.
    CArmySquad squad = Squad(HORSE, NO_ADDON, 0, {STRONG, TOUGHER});
    EXPECT_FALSE(squad.IsBonusAllowed(STRONG));
    EXPECT_TRUE(squad.IsBonusAllowed(TOUGHER));
    // Once the replacing skill is gone STRONG counts again, so the answer follows the skills owned
    // at the time of the call.
    squad.ClearBonus(TOUGHER);
    EXPECT_TRUE(squad.IsBonusAllowed(STRONG));
}

TEST_F(ArmyTest, TagTotalsSumTheCountingSkills)
{
    CArmySquad squad = Squad(FOOT, SPEAR, ROUND, {BRACED, STRONG});
    // BRACED has "HORSE 7" against attack and "HORSE 4" for defence, and both land at offset 1 of
    // their tag groups. Offset 0 must stay at 0.
    EXPECT_EQ(squad.GetBonusTagTotal(esdBonusAttack0 + 1), 7);
    EXPECT_EQ(squad.GetBonusTagTotal(esdBonusDefend0 + 1), 4);
    // The last terrain of the name: "Forest", terrain 2.
    EXPECT_EQ(squad.GetBonusTagTotal(esdBonusTerrain0 + 2), 12);
    EXPECT_EQ(squad.GetBonusTagTotal(esdBonusAttack0), 0);
    // BRACED's 20 is added to the template's 100.
    EXPECT_EQ(squad.GetStat(eStatTrampleFactor), 120);
}

// Skills past the first byte of the skill set count as the first ones do, and skills a squad
// owns that the rules do not know count for nothing.
struct TLaterSkillCase
{
    const char* name;
    std::vector<u32> skills;
    s32 attack;
    s32 forest;
};

class LaterSkillTest : public ArmyTest, public ::testing::WithParamInterface<TLaterSkillCase>
{
};

// Copies of STRONG at 17 and of BRACED at 15 (the last skill of the second byte) and 31 (the
// last the rules know); 32 to the end of the set are unknown.
constexpr u32 LATER_STRONG = 17;
// With eight skills to a byte, 15 is the top bit of the second byte, 17 lies in the third, and 31
// is the top bit of the fourth.
constexpr u32 LATER_BRACED = 15;
constexpr u32 LAST_BRACED = 31;
constexpr u32 KNOWN_SKILLS = 32;

TEST_P(LaterSkillTest, CountsAsTheFirstSkills)
{
    const TLaterSkillCase& c = GetParam();
    CSideData& sides = Sides();
    sides.mBonuses[LATER_STRONG] = sides.mBonuses[STRONG];
    sides.mBonuses[LATER_BRACED] = sides.mBonuses[BRACED];
    sides.mBonuses[LAST_BRACED] = sides.mBonuses[BRACED];
    // The remaining places are filled with copies of MASKED, whose weapon mask changes neither the
    // attack nor the forest total tested here.
    for (u32 b = BRACED + 1; b < KNOWN_SKILLS; ++b)
    {
        if (b != LATER_STRONG && b != LATER_BRACED && b != LAST_BRACED)
        {
            sides.mBonuses[b] = sides.mBonuses[MASKED];
        }
    }
    // The count is what makes the copies known; skills from 32 on can be owned but have no rule
    // behind them.
    sides.mBonusCount = KNOWN_SKILLS;
    CArmySquad squad = Squad(FOOT, SPEAR, ROUND);
    for (u32 skill : c.skills)
    {
        squad.SetBonus(skill);
    }
    EXPECT_EQ(squad.GetStat(eStatAttack), c.attack);
    EXPECT_EQ(squad.GetBonusTagTotal(esdBonusTerrain0 + 2), c.forest);
}

// Every copy counts on its own: STRONG at 0 and 17 gives 50 + 5 + 5 = 60, and BRACED at 7 and 31
// gives 12 + 12 = 24. In the last case 40 and 200 are unknown and add nothing to 55 and 12.
INSTANTIATE_TEST_SUITE_P(
    Rules, LaterSkillTest,
    ::testing::Values(
        TLaterSkillCase{"None", {}, 50, 0}, TLaterSkillCase{"SecondByte", {LATER_BRACED}, 50, 12},
        TLaterSkillCase{"ThirdByte", {LATER_STRONG}, 55, 0},
        TLaterSkillCase{"FirstAndLater", {STRONG, LATER_STRONG}, 60, 0},
        TLaterSkillCase{"LastKnown", {LAST_BRACED, BRACED}, 50, 24},
        TLaterSkillCase{"UnknownOnly", {KNOWN_SKILLS, MAX_KALDER_BONUSES - 1}, 50, 0},
        TLaterSkillCase{
            "KnownAndUnknown", {LATER_STRONG, LATER_BRACED, KNOWN_SKILLS + 8, 200}, 55, 12}),
    [](const ::testing::TestParamInfo<TLaterSkillCase>& info)
    { return std::string(info.param.name); });

TEST_F(ArmyDeathTest, TagTotalChecksTheTag)
{
    CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
    // Both ends of the tag range are excluded. The patterns repeat the text of the failed
    // assertions, spacing included, so rewording an assertion breaks this test.
    EXPECT_DEATH(squad.GetBonusTagTotal(esdBonusStringID),
                 test::LiteralRegex("bonus>esdBonusStringID"));
    EXPECT_DEATH(squad.GetBonusTagTotal(esdNumberOfBonusTags),
                 test::LiteralRegex("bonus<esdNumberOfBonusTags"));
    EXPECT_DEATH(squad.GetStat(eStatMaxStats), test::LiteralRegex("stat < eStatMaxStats"));
    EXPECT_DEATH(squad.SetBonus(MAX_KALDER_BONUSES),
                 test::LiteralRegex("bonus < MAX_KALDER_BONUSES"));
}

TEST_F(ArmyTest, SkillBitsSitInTheHead)
{
    CArmySquad squad;
    squad.SetBonus(9);
    // Skill 9 is bit 1 of the set's second byte, hence the value 2. Finding it at offset 121 fixes
    // the start of the set at byte 120 of the record.
    EXPECT_EQ(reinterpret_cast<const u8*>(&squad)[121], 2);
    squad.ClearBonus(9);
    EXPECT_EQ(reinterpret_cast<const u8*>(&squad)[121], 0);
}

TEST_F(ArmyTest, ExperienceCurveOfTheDefaults)
{
    // From level 3 on, each step is the one before times 1.25, cut to a whole number: 150, 187,
    // 233, 291 and so on. Needs are totals, so level 3 asks for 250 + 187 = 437.
    const u32 expected[] = {0, 100, 250, 437, 670, 961, 1324, 1777, 2343};
    for (u32 level = 0; level < 9; ++level)
    {
        EXPECT_EQ(Sides().GetXPForLevel(FOOT, level), expected[level]) << level;
    }
    EXPECT_EQ(Sides().GetXPForLevel(FOOT, 16), 16340u);
    // The step into level 17 is 4202 and the next one is the same: growth ends here and the curve
    // goes on in a straight line.
    EXPECT_EQ(Sides().GetXPForLevel(FOOT, 17), 16340u + 4202u);
    EXPECT_EQ(Sides().GetXPForLevel(FOOT, 18), 16340u + 2 * 4202u);
}

TEST_F(ArmyTest, ExperienceRaisesSeveralLevelsAtOnce)
{
    CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
    // 700 lies between the needs of level 4 (670) and level 5 (961), so one call must climb four
    // levels. The experience is a running total and is not spent on the way.
    squad.AddExperience(700);
    EXPECT_EQ(squad.mLevel, 4u);
    EXPECT_EQ(squad.mExperience, 700u);
    // Skill points of levels 1 to 4: 1, 2, 3 and 0.
    EXPECT_EQ(squad.mSkillPoints, 6);
    EXPECT_EQ(squad.mFlags, SQUAD_FLAG_LEVELLED | SQUAD_FLAG_SKILL_POINTS);
}

TEST_F(ArmyTest, LevelsPastTheTableKeepTheLastPoints)
{
    CSquadTemplate* foot = Sides().GetSquadTemplate(FOOT);
    // The last entry of the points table, which the levels beyond it use as well.
    foot->mSkillPoints[32] = 2;
    CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
    squad.mLevel = 40;
    squad.mExperience = Sides().GetXPForLevel(FOOT, 40);
    // Levelling directly lifts the experience to the need of the new level, so the two stay in
    // step. Each such level adds the last entry again: 2, then 4.
    squad.GainLevel();
    EXPECT_EQ(squad.mLevel, 41u);
    EXPECT_EQ(squad.mExperience, Sides().GetXPForLevel(FOOT, 41));
    EXPECT_EQ(squad.mSkillPoints, 2);
    squad.GainLevel();
    EXPECT_EQ(squad.mLevel, 42u);
    EXPECT_EQ(squad.mSkillPoints, 4);
}

// A squad's experience stops at the ceiling and its level at the last, whatever it held before.
TEST_F(ArmyTest, LevellingStopsAtTheLastLevelAndTheExperienceCeiling)
{
    CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
    // The sum would pass the ceiling by 90 and is cut to it. That much experience also covers the
    // need of the last level.
    squad.mExperience = MAX_SQUAD_EXPERIENCE - 10;
    squad.AddExperience(100);
    EXPECT_EQ(squad.mExperience, MAX_SQUAD_EXPERIENCE);
    EXPECT_EQ(squad.mLevel, MAX_SQUAD_LEVEL);
    // At the last level a further call must change nothing.
    squad.GainLevel();
    EXPECT_EQ(squad.mLevel, MAX_SQUAD_LEVEL);
    // A count beyond the ceiling, as an unchecked record may hold, is not wrapped either.
    CArmySquad beyond = Squad(FOOT, NO_ADDON, 0);
    beyond.mExperience = 0xFFFFFFF0u;
    beyond.AddExperience(1);
    EXPECT_EQ(beyond.mExperience, 0xFFFFFFF0u);
    EXPECT_EQ(beyond.mLevel, MAX_SQUAD_LEVEL);
    // The level past the last asks for more than the experience ceiling, so it cannot be reached
    // by experience.
    EXPECT_EQ(Sides().GetXPForLevel(FOOT, MAX_SQUAD_LEVEL + 1), UINT32_MAX);
}

// A step that shrinks to nothing leaves every later level at the same need, and a steep one
// outgrows 32 bits: the levelling still ends and the curve never falls.
TEST_F(ArmyTest, CurvesThatFlattenOrOutgrowTheCountStayInOrder)
{
    CSquadTemplate* foot = Sides().GetSquadTemplate(FOOT);
    // A delta of 50 makes the steps shrink until they are nothing, and 1000 makes them grow until
    // the total no longer fits.
    for (u32 delta : {50u, 1000u})
    {
        foot->mLevelStepDelta = delta;
        u32 previous = 0;
        for (u32 level = 1; level <= MAX_SQUAD_LEVEL; ++level)
        {
            u32 need = Sides().GetXPForLevel(FOOT, level);
            // Equal neighbours are allowed, since a flattened curve repeats its need. The
            // assertion leaves the test at the first fall instead of reporting up to a thousand.
            ASSERT_GE(need, previous) << delta << " " << level;
            previous = need;
        }
        CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
        squad.AddExperience(1000);
        // On the flattened curve 1000 experience covers all levels, so the climb must stop at the
        // last one; on the steep curve it ends at level 2.
        EXPECT_EQ(squad.mLevel, delta == 50u ? MAX_SQUAD_LEVEL : 2u) << delta;
    }
    // The template still has the delta of the last round, 1000, so the need is held at the largest
    // 32-bit value instead of wrapping to a small one.
    EXPECT_EQ(Sides().GetXPForLevel(FOOT, MAX_SQUAD_LEVEL), UINT32_MAX);
}

TEST_F(ArmyTest, LevelWithoutPointsSetsOnlyTheLevelFlag)
{
    CArmySquad squad = Squad(FOOT, NO_ADDON, 0);
    // The template's points are 0, 1, 2 and 3 for levels 0 to 3 and nothing for level 4, so this
    // step raises the level alone.
    squad.mLevel = 3;
    squad.mExperience = Sides().GetXPForLevel(FOOT, 3) + 10;
    squad.GainLevel();
    EXPECT_EQ(squad.mLevel, 4u);
    EXPECT_EQ(squad.mSkillPoints, 0);
    EXPECT_EQ(squad.mFlags, SQUAD_FLAG_LEVELLED);
}

TEST_F(ArmyTest, CostIsTheTemplateAndItsAddons)
{
    EXPECT_EQ(Squad(FOOT, NO_ADDON, 0).GetCost(), 100);
    // 100 for the template, 25 for PIKE and 5 for ROUND. The cost of an addon is added whether or
    // not the squad's type uses it, as HORSE with BOW shows: 300 + 15.
    EXPECT_EQ(Squad(FOOT, PIKE, ROUND).GetCost(), 130);
    EXPECT_EQ(Squad(HORSE, BOW, 0).GetCost(), 315);
}

struct TLimitCase
{
    const char* name;
    // A 0 in the first value frees side 0 from the limits. The second picks the size, 1 small and
    // 2 medium; 0 or an unknown number such as 9 falls back to the army's own mArmySize, which
    // counts from 0.
    s32 skirmishData[2];
    u32 side;
    s32 armySize;
    u32 squads;
    // Six squads of level 4 make 24, within 25, and of level 5 make 30, over it. Two squads of
    // 0x7FFFFFFF would add up to -2 in signed 32-bit arithmetic and seem to be within the limit.
    u32 levelEach;
    u8 expected;
};

class LimitTest : public ArmyTest, public ::testing::WithParamInterface<TLimitCase>
{
};

TEST_P(LimitTest, OverTheLimitsSetsTheFlag)
{
    const TLimitCase& c = GetParam();
    CArmy armies[2];
    // The side tested gets the squads and the other army stays as constructed, so a check that
    // looked at the wrong side would miss the excess.
    CArmy& army = armies[c.side];
    army.mArmySize = c.armySize;
    for (u32 s = 0; s < c.squads; ++s)
    {
        army.mSquads[s] = Squad(HORSE, NO_ADDON, 0);
        army.mSquads[s].mLevel = c.levelEach;
    }
    army.mSquadCount = c.squads;
    TBattleSetup battle = {
        {&armies[0], &armies[1]}, {c.skirmishData[0], c.skirmishData[1]}, nullptr, 0, nullptr};
    // The result comes back through this global, so it is cleared first to keep a flag raised by
    // an earlier case from passing as this one's.
    gArmyOverLimits = 0;
    Sides().CheckArmyLimits(c.side, battle);
    EXPECT_EQ(gArmyOverLimits, c.expected);
}

// Six horse squads cost 1800; limits 2000, 5000, 10000 gold and 25, 50, 100 levels.
INSTANTIATE_TEST_SUITE_P(
    Rules, LimitTest,
    ::testing::Values(TLimitCase{"WithinSmall", {1, 1}, 0, 0, 6, 4, 0},
                      TLimitCase{"GoldOverSmall", {1, 1}, 0, 0, 7, 0, 1},
                      TLimitCase{"LevelsOverSmall", {1, 1}, 0, 0, 6, 5, 1},
                      TLimitCase{"MediumAllowsMore", {1, 2}, 0, 0, 7, 7, 0},
                      TLimitCase{"NoLimitForTheSide", {0, 1}, 0, 0, 7, 9, 0},
                      TLimitCase{"EnemySideUsesItsValue", {0, 1}, 1, 0, 7, 0, 1},
                      TLimitCase{"NoScenarioSizeTakesTheArmysOwn", {1, 0}, 0, 1, 7, 7, 0},
                      TLimitCase{"NoScenarioSizeOwnSmall", {1, 0}, 0, 0, 7, 0, 1},
                      TLimitCase{"SizeOutOfRangeTakesTheArmysOwn", {1, 9}, 0, 0, 7, 0, 1},
                      // Levels of a record nobody checked: no signed wrap hides them.
                      TLimitCase{
                          "LevelsAsSignedMinusOneStillCount", {1, 1}, 0, 0, 6, 0xFFFFFFFFu, 1},
                      TLimitCase{"LevelsBeyondASignedSum", {1, 1}, 0, 0, 2, 0x7FFFFFFFu, 1}),
    [](const ::testing::TestParamInfo<TLimitCase>& info) { return std::string(info.param.name); });

TEST_F(ArmyTest, RandomSamplesComeFromTheGameWideGenerator)
{
    CSquadTemplate* foot = Sides().GetSquadTemplate(FOOT);
    foot->mSampleCounts[eSoundSelect] = 3;
    foot->mSampleIds[eSoundSelect][0] = 1;
    foot->mSampleIds[eSoundSelect][1] = 2;
    foot->mSampleIds[eSoundSelect][2] = 3;
    gRandomSeed = 12345;
    // HORSE has no samples: the result is -1 and the generator must not advance, or later random
    // numbers would shift.
    EXPECT_EQ(Sides().GetRandomSample(HORSE, eSoundSelect), -1);
    EXPECT_EQ(gRandomSeed, 12345u);
    // The expected draw is worked out by hand. From 12345 the seed becomes 2644521496, its upper
    // part masked to 15 bits is 7584, and 7584 % 3 = 0 picks the first sample, id 1.
    u32 seed = 12345u * 214013u + 2531011u;
    u32 value = (seed >> 16) & 0x7fff;
    EXPECT_EQ(Sides().GetRandomSample(FOOT, eSoundSelect), static_cast<s32>(1 + value % 3));
    // The seed equals one step of the generator, so a pick uses exactly one draw.
    EXPECT_EQ(gRandomSeed, seed);
}
} // namespace
