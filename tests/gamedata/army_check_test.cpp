// The check of a whole army record: each fault it finds, on a record that is otherwise good.
#include "army_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
// One row of the fault table: spoil changes a good army in place, and problem is the exact text
// the check must then give.
struct TArmyFault
{
    const char* name;
    std::function<void(CArmy&)> spoil;
    std::string problem;
};

class ArmyCheckTest : public test::ArmyTest, public ::testing::WithParamInterface<TArmyFault>
{
protected:
    ArmyCheckTest()
    {
        // Two cards give the indices 0 and 1. ArmyTest reads no card table, so it is added here.
        Write("data/cards.txt", "[A]\n[B]\n");
        Sides().LoadCards(DEFAULT_CARDS_FILE);
    }
    // Many values sit on their last allowed step, so a limit drawn one too tight would fail the
    // good army: size 2 of 0 to 2, card 1 of two, template 2 of three, shield 1 of one, skill 7 of
    // eight. Side 1 is SOUTH, which fields both ARCHER (squad 0) and HORSE (squad 1).
    std::unique_ptr<CArmy> GoodArmy()
    {
        std::unique_ptr<CArmy> army(new CArmy());
        army->mSide = 1;
        army->mArmySize = 2;
        army->mCards[1] = 3;
        // Deck slots count cards from 1, unlike mCards, which is indexed from 0: with two cards a
        // 2 passes and a 3 is a fault.
        army->mDeck[0] = 2;
        army->mSquads[0] = Squad(2, 2, 1, {7});
        army->mSquads[1] = Squad(1, 0, 0);
        // All 20 men are wounded, the most that passes; 21 wounded is a fault below.
        army->mSquads[1].mWounded = 20;
        army->mSquadCount = 2;
        // Squads past the count are not looked at.
        memset(static_cast<void*>(&army->mSquads[2]), 0xFF, SQUAD_HEAD_BYTES);
        return army;
    }
};

TEST_F(ArmyCheckTest, AGoodArmyHasNoProblem)
{
    // The buffer starts with text to show that a good army empties it rather than leaving it
    // alone.
    char problem[ARMY_PROBLEM_SIZE] = "untouched";
    EXPECT_FALSE(FindArmyProblem(Sides(), *GoodArmy(), problem, sizeof(problem)));
    EXPECT_STREQ(problem, "");
}

TEST_P(ArmyCheckTest, EachFaultIsNamed)
{
    // The army is built anew for each fault, so no change carries over to another.
    std::unique_ptr<CArmy> army = GoodArmy();
    GetParam().spoil(*army);
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_TRUE(FindArmyProblem(Sides(), *army, problem, sizeof(problem)));
    EXPECT_EQ(std::string(problem), GetParam().problem);
}

// Most rows go one step past a limit. Addons are held as index + 1 with 0 for none, so with three
// weapons 3 passes and 4 fails. Levels and experience are unsigned: 0xFFFFFFFF must be reported as
// 4294967295, not slip through as -1. With 129 men the record's limit of 128 is named before the
// template's own. The FOOT row keeps the archers' 30 men, fewer than FOOT's 40, so the side is the
// sole fault.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArmyCheckTest,
    ::testing::Values(
        TArmyFault{"SquadCount", [](CArmy& a) { a.mSquadCount = 21; }, "21 squads, at most 20"},
        TArmyFault{"Side", [](CArmy& a) { a.mSide = 2; }, "side 2 of 2"},
        TArmyFault{"NegativeSize", [](CArmy& a) { a.mArmySize = -1; },
                   "army size -1 is none of the 3"},
        TArmyFault{"SizeThree", [](CArmy& a) { a.mArmySize = 3; }, "army size 3 is none of the 3"},
        TArmyFault{"CardBeyondTheTable", [](CArmy& a) { a.mCards[2] = 1; },
                   "1 copies of card 2, of 2 cards"},
        TArmyFault{"DeckBeyondTheTable", [](CArmy& a) { a.mDeck[7] = 3; },
                   "deck slot 7 holds card 3, of 2 cards"},
        TArmyFault{"UnendedName",
                   [](CArmy& a)
                   {
                       // The whole array is filled, since a single zero left anywhere in it would
                       // end the name.
                       for (char16_t& c : a.mSquads[1].mName)
                       {
                           c = u'x';
                       }
                   },
                   "squad 1 has a name without an end"},
        TArmyFault{"Template", [](CArmy& a) { a.mSquads[0].mTemplate = 3; },
                   "squad 0 names template 3 of 3"},
        TArmyFault{"NoMen", [](CArmy& a) { a.mSquads[0].mMen = 0; },
                   "squad 0 has 0 men and 0 wounded"},
        TArmyFault{"TooManyMen", [](CArmy& a) { a.mSquads[0].mMen = 129; },
                   "squad 0 has 129 men and 0 wounded"},
        TArmyFault{"MoreWoundedThanMen", [](CArmy& a) { a.mSquads[1].mWounded = 21; },
                   "squad 1 has 20 men and 21 wounded"},
        TArmyFault{"LevelPastTheLast", [](CArmy& a) { a.mSquads[1].mLevel = 1001; },
                   "squad 1 is at level 1001, at most 1000"},
        TArmyFault{"LevelAsASignedMinusOne", [](CArmy& a) { a.mSquads[0].mLevel = 0xFFFFFFFFu; },
                   "squad 0 is at level 4294967295, at most 1000"},
        TArmyFault{"ExperiencePastTheCeiling",
                   [](CArmy& a) { a.mSquads[0].mExperience = 0xFFFFFFF0u; },
                   "squad 0 has 4294967280 experience, at most 2147483647"},
        TArmyFault{"Weapon", [](CArmy& a) { a.mSquads[1].mAddons[eatWeapon] = 4; },
                   "squad 1 carries addon 4 of kind 0, of 3"},
        TArmyFault{"Shield", [](CArmy& a) { a.mSquads[0].mAddons[eatShield] = 2; },
                   "squad 0 carries addon 2 of kind 1, of 1"},
        TArmyFault{"Skill", [](CArmy& a) { a.mSquads[0].SetBonus(8); },
                   "squad 0 owns skill 8 of 8"},
        TArmyFault{"TemplateTheSideDoesNotField", [](CArmy& a) { a.mSquads[0].mTemplate = 0; },
                   "squad 0 is a FOOT squad, which the side SOUTH does not field"},
        // A peer's general of 128 men, or riders one more than their squads hold.
        TArmyFault{"MoreMenThanTheTemplateHas", [](CArmy& a) { a.mSquads[1].mMen = 21; },
                   "squad 1 has 21 men, more than HORSE squads have (20)"},
        TArmyFault{"TheMostMenARecordHolds", [](CArmy& a) { a.mSquads[1].mMen = 128; },
                   "squad 1 has 128 men, more than HORSE squads have (20)"},
        // The south recruits archers but has no spearmen to convert into forty of them.
        TArmyFault{"MenOfAConversionTheSideCannotMake", [](CArmy& a) { a.mSquads[0].mMen = 40; },
                   "squad 0 has 40 men, more than ARCHER squads have (30)"}),
    [](const ::testing::TestParamInfo<TArmyFault>& info) { return std::string(info.param.name); });

TEST_F(ArmyCheckTest, TheLastLevelAndTheExperienceCeilingPass)
{
    std::unique_ptr<CArmy> army = GoodArmy();
    // Both limits are inclusive; the table above holds the values beyond them.
    army->mSquads[1].mLevel = MAX_SQUAD_LEVEL;
    army->mSquads[1].mExperience = MAX_SQUAD_EXPERIENCE;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(FindArmyProblem(Sides(), *army, problem, sizeof(problem))) << problem;
}

// A squad converted to another template keeps its men: archers of the north may be as many as
// the spearmen they were.
TEST_F(ArmyCheckTest, AConvertedSquadKeepsItsMen)
{
    // ARCHER squads have 30 men of their own, but the north fields FOOT with 40, which upgrades to
    // ARCHER. So 40 passes here and 41 does not, while the same 40 men are a fault for the south.
    std::unique_ptr<CArmy> army = GoodArmy();
    army->mSide = 0;
    // The second squad is dropped because HORSE is made by the south alone and would be a fault of
    // its own on side 0.
    army->mSquadCount = 1;
    army->mSquads[0].mMen = 40;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(FindArmyProblem(Sides(), *army, problem, sizeof(problem))) << problem;
    army->mSquads[0].mMen = 41;
    EXPECT_TRUE(FindArmyProblem(Sides(), *army, problem, sizeof(problem)));
    EXPECT_STREQ(problem, "squad 0 has 41 men, more than ARCHER squads have (40)");
}

// The armies the data set's author lays out (a scenario's, whose allies may be of another side,
// the skirmish builder's templates) need only fit the record and the tables.
TEST_F(ArmyCheckTest, AnAuthoredArmyMayHoldAnySideAndSize)
{
    std::unique_ptr<CArmy> army = GoodArmy();
    // Two faults under the default check: SOUTH does not field FOOT, and 128 men exceed the 20 of
    // HORSE.
    army->mSquads[0].mTemplate = 0;
    army->mSquads[1].mMen = 128;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_TRUE(FindArmyProblem(Sides(), *army, problem, sizeof(problem)));
    // eArmyAsAuthored leaves out the rules of side and template size.
    EXPECT_FALSE(FindArmyProblem(Sides(), *army, problem, sizeof(problem), eArmyAsAuthored))
        << problem;
    // The record's limit of 128 men still holds for an authored army.
    army->mSquads[1].mMen = 129;
    EXPECT_TRUE(FindArmyProblem(Sides(), *army, problem, sizeof(problem), eArmyAsAuthored));
    EXPECT_STREQ(problem, "squad 1 has 129 men and 20 wounded");
}

TEST_F(ArmyCheckTest, WithoutACardTableNoCardMayBeOwned)
{
    delete Sides().mCardTable;
    // The pointer is cleared because the check reads it next and must find no table, which it
    // treats as a table of 0 cards.
    Sides().mCardTable = nullptr;
    std::unique_ptr<CArmy> army = GoodArmy();
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_TRUE(FindArmyProblem(Sides(), *army, problem, sizeof(problem)));
    // The deck holds a card too, but the owned copies are checked first and give the message.
    EXPECT_STREQ(problem, "3 copies of card 1, of 0 cards");
    // Owned cards and deck must both be empty to pass without a table.
    memset(army->mCards, 0, sizeof(army->mCards));
    memset(army->mDeck, 0, sizeof(army->mDeck));
    EXPECT_FALSE(FindArmyProblem(Sides(), *army, problem, sizeof(problem)));
}
} // namespace
