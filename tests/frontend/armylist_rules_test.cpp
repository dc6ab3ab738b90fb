// The army list's editing rules: heal costs and healing against the gold, disbanding with its
// refund and the selection after it, the budget level-up of the army editor and the undo
// history of eight copies.
#include "armylist_fixture.h"

#include "kernel/tweak.h"

namespace test
{
namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ArmyListRulesTest : public ArmyListTest
{
};

// One squad and the price of healing it. The wounded are counted among the men, so wounded / men
// is the share that is paid for.
struct THealCostCase
{
    u32 men;
    u32 wounded;
    u32 level;
    s32 cost; // FOOT's Cost is changed to this
    s32 expected;
};

// The full price is (10 x level + 50) percent of the template's cost, and the wounded share of
// that is charged. Both steps are integer divisions, so a small share can round to 0; the minimum
// of 1 applies only when somebody is wounded.
TEST_F(ArmyListRulesTest, HealCostFollowsLevelWoundedShareAndNeverFallsBelowOne)
{
    const THealCostCase cases[] = {
        {100, 1, 0, 100, 1},    // 50 x 1 / 100 rounds to 0, and is lifted to 1
        {100, 100, 0, 100, 50}, // all wounded at level 0: half the cost
        {100, 100, 1, 100, 60}, // a level adds a tenth
        {40, 10, 2, 200, 35},   // (2 x 10 + 50) x 200 / 100 = 140; 140 x 10 / 40
        {40, 0, 3, 200, 0},     // nobody wounded
    };
    for (const THealCostCase& c : cases)
    {
        // Each case starts from an empty army, so its squad is the only one and the price for all
        // squads must equal the price for squad 0.
        Army() = CArmy();
        gSideData->GetSquadTemplate(0)->mCost = c.cost;
        CArmySquad& squad = AddSquad(Squad(0, 1, 1));
        squad.mMen = c.men;
        squad.mWounded = static_cast<u8>(c.wounded);
        squad.mLevel = c.level;
        EXPECT_EQ(mList->GetHealCost(0), c.expected) << c.men << " " << c.wounded << " " << c.level;
        EXPECT_EQ(mList->GetHealCost(ALL_SQUADS), c.expected);
        EXPECT_EQ(mList->GetHealCost(1), 0) << "outside the army";
    }
}

TEST_F(ArmyListRulesTest, HealingAllSkipsWhatTheGoldCannotCoverAndTriesLaterSquads)
{
    // 40 men of FOOT (100 gold) all wounded cost 50; 30 ARCHER (150) all wounded 75; 10 of 40
    // FOOT cost 12.
    AddSquad(Squad(0, 1, 1)).mWounded = 40;
    AddSquad(Squad(2, 3, 0)).mWounded = 30;
    AddSquad(Squad(0, 1, 1)).mWounded = 10;
    Army().mGold = 70;
    // Squads are paid for in army order: 70 - 50 leaves 20, the 75 is skipped, and 50 x 10 / 40 =
    // 12.5, cut to 12, still fits and leaves 8.
    mList->HealSquads(ALL_SQUADS);
    EXPECT_EQ(Army().mSquads[0].mWounded, 0);
    EXPECT_EQ(Army().mSquads[1].mWounded, 30) << "75 no longer fits the 20 left";
    EXPECT_EQ(Army().mSquads[2].mWounded, 0) << "the cheaper later squad fits";
    EXPECT_EQ(Army().mGold, 70 - 50 - 12);
    EXPECT_EQ(mList->mUndoCount, 0u) << "healing pushes no undo copy";
}

TEST_F(ArmyListRulesTest, HealingTheSelectedSquadNeedsASelectionAndTheGold)
{
    AddSquad(Squad(0, 1, 1)).mWounded = 40;
    AddSquad(Squad(0, 1, 1)).mWounded = 40;
    mList->mSelectedSquad = 1;
    // One gold less than the price refuses the healing; exactly 50, tried next, is enough and
    // leaves 0.
    Army().mGold = 49;
    mList->HealSquads(SELECTED_SQUAD);
    EXPECT_EQ(Army().mSquads[1].mWounded, 40) << "50 is more than the gold";
    Army().mGold = 50;
    mList->HealSquads(SELECTED_SQUAD);
    EXPECT_EQ(Army().mSquads[1].mWounded, 0);
    EXPECT_EQ(Army().mSquads[0].mWounded, 40);
    EXPECT_EQ(Army().mGold, 0);
    mList->mSelectedSquad = NONE_SELECTED;
    // 100 gold would pay for the wounded squad 0, so the two calls below do nothing because of
    // their index and not for lack of gold.
    Army().mGold = 100;
    mList->HealSquads(SELECTED_SQUAD);
    mList->HealSquads(7);
    EXPECT_EQ(Army().mSquads[0].mWounded, 40) << "no selection, and an index outside the army";
    EXPECT_EQ(Army().mGold, 100);
}

TEST_F(ArmyListRulesTest, DisbandingMovesTheLaterSquadsUpAndRefundsTheFullPrice)
{
    for (u32 i = 0; i < 5; ++i)
    {
        // Squad 2 is FOOT with the pike and the shield, the others are ARCHER with the bow. The
        // different price shows which squad was refunded, and the experience records each squad's
        // original position.
        CArmySquad& squad = AddSquad(Squad(i == 2 ? 0 : 2, i == 2 ? 2 : 3, i == 2 ? 1 : 0));
        squad.mExperience = i;
    }
    Army().mGold = 0;
    mList->mSelectedSquad = 0;
    mList->DisbandSquad(2);
    ASSERT_EQ(Army().mSquadCount, 4u);
    EXPECT_EQ(Army().mSquads[2].mExperience, 3u);
    EXPECT_EQ(Army().mSquads[3].mExperience, 4u);
    EXPECT_EQ(Army().mSquads[4].mTemplate, 0u) << "the freed record is cleared";
    // Template 0 is also FOOT, so only the count of men tells a cleared record from a real squad.
    EXPECT_EQ(Army().mSquads[4].mMen, 0u);
    // FOOT's 100 with the pike (25) and the round shield (5).
    EXPECT_EQ(Army().mGold, 130);
    EXPECT_EQ(mList->mUndoCount, 1u);

    // Index 3 is the last of the four squads left. Once it is disbanded that index lies outside
    // the army, so the selection must drop to 2.
    mList->mSelectedSquad = 3;
    mList->DisbandSquad(SELECTED_SQUAD);
    EXPECT_EQ(Army().mSquadCount, 3u);
    EXPECT_EQ(mList->mSelectedSquad, 2) << "the selection moves to the new last squad";
}

TEST_F(ArmyListRulesTest, ASquadThatCannotBeDisbandedStays)
{
    gSideData->GetSquadTemplate(0)->mCannotDisband = true;
    AddSquad(Squad(0, 1, 1));
    mList->DisbandSquad(0);
    EXPECT_EQ(Army().mSquadCount, 1u);
    EXPECT_EQ(Army().mGold, 1000);
    // A refused disbanding leaves no undo copy, just as it gives no refund.
    EXPECT_EQ(mList->mUndoCount, 0u);
}

TEST_F(ArmyListRulesTest, DisbandingOutsideTheArmyStops)
{
    AddSquad(Squad(0, 1, 1));
    // With one squad, index 1 is the first one past the end. Each bound has its own assertion, and
    // each call runs in a child process, so the army is unchanged for the second check.
    EXPECT_DEATH(mList->DisbandSquad(1), "index < \\(s4\\)army->mSquadCount");
    EXPECT_DEATH(mList->DisbandSquad(-3), "index >=0");
}

TEST_F(ArmyListRulesTest, TheUndoHistoryKeepsTheNewestEightCopiesWithTheirGold)
{
    AddSquad(Squad(0, 1, 1));
    // Nine pushes into eight places lose the oldest copy, the one with 1 gold. The undos then
    // return 9 down to 2.
    for (s32 i = 1; i <= 9; ++i)
    {
        Army().mGold = i;
        mList->PushArmyUndo();
    }
    EXPECT_EQ(mList->mUndoCount, 8u);
    // No copy holds 100 gold, so the first undo has to change the value to pass.
    Army().mGold = 100;
    for (s32 expected = 9; expected >= 2; --expected)
    {
        mList->UndoArmyEdit();
        EXPECT_EQ(Army().mGold, expected);
    }
    EXPECT_EQ(mList->mUndoCount, 0u);
    mList->UndoArmyEdit();
    EXPECT_EQ(Army().mGold, 2) << "the ninth undo does nothing";
}

TEST_F(ArmyListRulesTest, UndoClampsTheSelectionToTheRestoredArmy)
{
    AddSquad(Squad(0, 1, 1));
    mList->PushArmyUndo();
    // The two squads are added after the copy without a push of their own, so a single undo takes
    // the army from three squads back to one and leaves selection 2 out of range.
    AddSquad(Squad(2, 3, 0));
    AddSquad(Squad(2, 3, 0));
    mList->mSelectedSquad = 2;
    mList->UndoArmyEdit();
    EXPECT_EQ(Army().mSquadCount, 1u);
    EXPECT_EQ(mList->mSelectedSquad, 0);
}

TEST_F(ArmyListRulesTest, TheBudgetLevelUpActsOnlyInTheEditorWithLevelsLeft)
{
    AddSquad(Squad(0, 1, 1));
    mList->mSelectedSquad = 0;
    // There are levels to spend and a squad is selected, so only the editor mode being off can
    // stop the first call. The next block turns the editor on and removes the levels instead.
    Army().mSkirmishLevels = 50;
    mList->LevelUpFromBudget();
    EXPECT_EQ(Army().mSquads[0].mLevel, 0u) << "outside the editor";
    mList->mEditorMode = 1;
    mList->mDesignSize = 1; // a medium army is on the list
    Army().mSkirmishLevels = 0;
    mList->LevelUpFromBudget();
    EXPECT_EQ(Army().mSquads[0].mLevel, 0u) << "no levels left";
    EXPECT_EQ(mList->mUndoCount, 0u);

    Army().mSkirmishLevels = 50;
    // Each call moves one level from the budget to the selected squad and pushes one undo copy:
    // five calls give level 5, 50 - 5 = 45 levels left and five copies.
    for (int i = 0; i < 5; ++i)
    {
        mList->LevelUpFromBudget();
    }
    EXPECT_EQ(Army().mSquads[0].mLevel, 5u);
    EXPECT_EQ(Army().mSkirmishLevels, 45u);
    EXPECT_EQ(Army().mGold, 1000) << "the gold is not touched";
    EXPECT_EQ(mList->mUndoCount, 5u);
    mList->DisbandSquad(0);
    EXPECT_EQ(Army().mSkirmishLevels, 50u) << "disbanding returns the squad's levels";
}
} // namespace
} // namespace test
