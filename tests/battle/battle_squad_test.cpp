// Battle squads: made from army squads and laid out by their formation grids, the facing
// convention, the order queue, and the melee bookkeeping of the attacker slots.
#include "battle/facing.h"
#include "combat_fixture.h"
#include "kernel/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using BattleSquadTest = test::CombatTest;

// Packs a man's slot offset into a pair, so that one EXPECT_EQ can check both coordinates against
// a slot written as {x, y}.
std::pair<float, float> Offset(const CBattleSquad* squad, u32 man)
{
    return {squad->mUnits[man].mSlotOffset[0], squad->mUnits[man].mSlotOffset[1]};
}

TEST_F(BattleSquadTest, SixMenInThreeByTwoStandOneSquareApartRoundThePosition)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 6, 0, test::eTwoRowFormation);
    ASSERT_EQ(squad->mNumUnits, 6u);
    // Slots run row by row in man order. x is centred on the squad's position and y counts up from
    // 0, so man 4 stands at (0, 1). At facing 0 nothing is turned, which is why the offsets below
    // can be compared exactly with the grid cells.
    const std::vector<std::pair<float, float>> slots = {{-1, 0}, {0, 0}, {1, 0},
                                                        {-1, 1}, {0, 1}, {1, 1}};
    for (u32 i = 0; i < 6; ++i)
    {
        const CUnit& man = squad->mUnits[i];
        EXPECT_EQ(std::make_pair(man.mFormationCell[0], man.mFormationCell[1]), slots[i]) << i;
        EXPECT_EQ(Offset(squad, i), slots[i]) << i;
        EXPECT_EQ(man.mPosition[0], squad->mPosition[0] + slots[i].first) << i;
        EXPECT_EQ(man.mIndex, i);
        EXPECT_EQ(man.mSquad, squad);
        EXPECT_EQ(man.mRadius, DEFAULT_MAN_RADIUS);
    }
}

TEST_F(BattleSquadTest, TheLayoutTurnsWithTheFacing)
{
    // Same squad and formation as in the test above, but with facing 90. Man 0 goes from (-1, 0)
    // to (0, 1) and man 5 from (1, 1) to (1, -1). The turned offsets are checked with a small
    // tolerance for rounding.
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 6, 90, test::eTwoRowFormation);
    // Facing 90 turns the slot (x, y) to (y, -x).
    EXPECT_NEAR(Offset(squad, 0).first, 0, 1e-5);
    EXPECT_NEAR(Offset(squad, 0).second, 1, 1e-5);
    EXPECT_NEAR(Offset(squad, 5).first, 1, 1e-5);
    EXPECT_NEAR(Offset(squad, 5).second, -1, 1e-5);
    // The men start already turned: current and wanted facing both equal the squad's, so none of
    // them has a turn left to make.
    EXPECT_EQ(squad->mUnits[3].mFacing, 90.0f);
    EXPECT_EQ(squad->mUnits[3].mWantedFacing, 90.0f);
}

TEST_F(BattleSquadTest, EachManDrawsTwoJitterBytesInManOrder)
{
    // A copy of the battle's seed from before the squad is made. The loop replays the generator on
    // it, so it has to be read ahead of AddSquad, which moves the real seed on.
    u32 seed = mCombat->mSeed;
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eJitterTemplate, 6, 0, test::eTwoRowFormation);
    for (u32 i = 0; i < 6; ++i)
    {
        const CUnit& man = squad->mUnits[i];
        // Each jitter value is the low byte of its own draw, [0] before [1], one man after
        // another. A change in this order would give the men other offsets for the same seed.
        EXPECT_EQ(man.mJitter[0], RandomValue(RandomStep(&seed)) & 0xff) << i;
        EXPECT_EQ(man.mJitter[1], RandomValue(RandomStep(&seed)) & 0xff) << i;
        // Half a square of jitter at most, either way.
        EXPECT_LE(std::fabs(man.mSlotOffset[0] - man.mFormationCell[0]), 0.5f) << i;
        EXPECT_LE(std::fabs(man.mSlotOffset[1] - man.mFormationCell[1]), 0.5f) << i;
    }
    // Equal seeds show that making this squad took just the twelve draws replayed above, two for
    // each of six men.
    EXPECT_EQ(mCombat->mSeed, seed);
}

TEST_F(BattleSquadTest, TheWoundedStayOutAndTheManListRunsSideBySide)
{
    CArmySquad& army = mArmySquads.emplace_back();
    army.mTemplate = test::eFootTemplate;
    army.mMen = 10;
    army.mWounded = 4;
    // 10 men less 4 wounded leaves 6 fit to fight, and that is also the number of units the battle
    // squad gets below.
    EXPECT_EQ(army.GetCurrentNumberOfMen(), 6u);
    const float at[2] = {100, 100};
    // Side 1 joins the battle first on purpose: the man list must still put side 0's men ahead of
    // it.
    CBattleSquad* enemy =
        mCombat->AddSquad(1, true, &army, 0.43f, at, 0, test::eBlockFormation, test::eFootTemplate);
    CBattleSquad* first = AddSquad(0, {1, 1}, test::eFootTemplate, 3);
    CBattleSquad* second = AddSquad(0, {2, 1}, test::eFootTemplate, 2);
    EXPECT_EQ(enemy->mNumUnits, 6u);
    EXPECT_TRUE(enemy->mComputerControlled);
    ASSERT_EQ(mCombat->mManCount, 11u);
    // The list holds first at 0 to 2, second at 3 and 4 and enemy at 5 to 10, 3 + 2 + 6 = 11 men.
    // Entry 4 is therefore the second man of second.
    EXPECT_EQ(first->mFirstManIndex, 0u);
    EXPECT_EQ(second->mFirstManIndex, 3u);
    EXPECT_EQ(enemy->mFirstManIndex, 5u);
    EXPECT_EQ(mCombat->mMen[4], &second->mUnits[1]);
    mCombat->LeaveTileIfOwner(first);
    mCombat->RemoveSquad(first);
    // Removal closes the gaps. second moves down to squad slot 0, its first man index falls from 3
    // to 0, and 11 - 3 = 8 men remain. Squad slots and man indices kept from before a removal no
    // longer hold.
    EXPECT_EQ(mCombat->mSquadCount[0], 1u);
    EXPECT_EQ(mCombat->mSquad[0][0], second);
    EXPECT_EQ(second->mFirstManIndex, 0u);
    EXPECT_EQ(mCombat->mManCount, 8u);
}

TEST_F(BattleSquadTest, AShooterHidesItsMenWeapons)
{
    CBattleSquad* archers = AddSquad(0, {1, 1}, test::eArcherTemplate, 4);
    CBattleSquad* foot = AddSquad(0, {2, 1}, test::eFootTemplate, 4);
    EXPECT_EQ(archers->mUnits[3].mHiddenAddons, 1);
    EXPECT_EQ(foot->mUnits[3].mHiddenAddons, 0);
}

using BattleSquadDeathTest = test::CombatTest;

// Each pattern is a regular expression matched against the failing assertion's output, hence the
// escaped brackets. The statement runs in a child process, so squads added there do not exist for
// the next check.
TEST_F(BattleSquadDeathTest, BadFormationsAndTooManyMenStop)
{
    EXPECT_DEATH(AddSquad(0, {1, 1}, test::eFootTemplate, 6, 0, test::eTwiceFormation),
                 "formationOffsets\\[man\\+2\\]\\[0\\] == 0xff");
    EXPECT_DEATH(AddSquad(0, {1, 1}, test::eFootTemplate, 6, 0, test::eGapFormation),
                 "form\\[0\\] != 0xff");
    EXPECT_DEATH(AddSquad(0, {1, 1}, test::eFootTemplate, 6, 0, 9), "num < mNumFormations");
    EXPECT_DEATH(AddSquad(0, {1, 1}, test::eFootTemplate, 81),
                 "armySquad->GetCurrentNumberOfMen\\(\\) <= MAX_UNITS_IN_SQUAD");
    // Sides are numbered from 0, so 2 is the first number past the two sides.
    EXPECT_DEATH(AddSquad(2, {1, 1}), "side<MAX_COMBAT_SIDES");
    // 33 squads of one man, each on its own tile (i = 32 goes to {2, 3}), so an occupied tile or a
    // crowded squad cannot be what stops the loop.
    EXPECT_DEATH(
        {
            for (s32 i = 0; i < 33; ++i)
            {
                AddSquad(0, {i % 10, i / 10}, test::eFootTemplate, 1);
            }
        },
        "mSquadCount\\[side\\] < MAX_COMBAT_SQUADS");
}

TEST(Facing, FollowsTheConventionOfTheBattleModel)
{
    const struct
    {
        // Facing 0 looks along +y and grows through -x, -y and +x. The result stays in the range
        // from 0 to 360, so +x gives 270 and not -90.
        float direction[2];
        float facing;
    } cases[] = {{{0, 1}, 0}, {{-1, 0}, 90}, {{0, -1}, 180}, {{1, 0}, 270}};
    for (const auto& item : cases)
    {
        EXPECT_NEAR(FacingFromDirection(item.direction), item.facing, 0.05) << item.facing;
    }
    // The direction of a facing is mirrored in y: facing 0 gives (0, -1).
    float direction[2];
    // The two functions are therefore not inverses: direction (0, 1) gives facing 0, which gives
    // back (0, -1). Along x they do agree, as (-1, 0) gives 90 and 90 gives (-1, 0).
    DirectionFromFacing(0, direction);
    EXPECT_NEAR(direction[0], 0, 1e-4);
    EXPECT_NEAR(direction[1], -1, 1e-4);
    DirectionFromFacing(90, direction);
    EXPECT_NEAR(direction[0], -1, 1e-4);
    EXPECT_NEAR(direction[1], 0, 1e-4);
    // WrapAngle180 keeps its upper end: 180 stays 180, while 190 becomes 190 - 360 = -170 and -181
    // becomes -181 + 360 = 179.
    EXPECT_EQ(WrapAngle180(190), -170);
    EXPECT_EQ(WrapAngle180(-181), 179);
    EXPECT_EQ(WrapAngle180(180), 180);
    // WrapAngle360 leaves its upper end out: 360 becomes 0, and -10 becomes 350.
    EXPECT_EQ(WrapAngle360(-10), 350);
    EXPECT_EQ(WrapAngle360(360), 0);
}

TEST_F(BattleSquadTest, FacingTowardsItsOwnPositionSetsOnlyTheAimPoint)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 4, 30);
    float here[2] = {squad->mPosition[0], squad->mPosition[1]};
    // A point at the squad's own position gives a zero vector, which has no angle. The aim facing
    // keeps its 30 degrees while the aim point is still stored.
    squad->FaceTowards(here);
    EXPECT_EQ(squad->mAimFacing, 30.0f);
    EXPECT_EQ(squad->mAimPoint[0], here[0]);
    const float left[2] = {here[0] - 5, here[1]};
    squad->FaceTowards(left);
    // The vector to the point is (-5, 0), the -x direction, which is facing 90 whatever its
    // length.
    EXPECT_NEAR(squad->mAimFacing, 90, 0.05);
    EXPECT_EQ(squad->mAimPoint[0], left[0]);
}

TEST_F(BattleSquadTest, OrdersQueueUpToThirtyTwoAndRunFromOrderOne)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    // 39 orders are offered, more than fit. Order 0 is already taken by the squad's own tile, so
    // the first move order lands at index 1. Only the last call, i = 39, asks for priority.
    for (s32 i = 1; i < 40; ++i)
    {
        squad->AddMoveOrder({i % 10, 1}, i == 39);
    }
    EXPECT_EQ(squad->GetOrderCount(), MAX_ORDERS_IN_SQUAD);
    EXPECT_TRUE(squad->mPriorityMove); // the ignored order still set the priority
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, (STilePoint{1, 1}));
    // Removal shifts the later orders down by one, so the order to {2, 1} moves from index 2 to
    // index 1.
    squad->RemoveOrder(1);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, (STilePoint{2, 1}));
    EXPECT_EQ(squad->GetOrderCount(), MAX_ORDERS_IN_SQUAD - 1);
    // An index past the end is ignored by RemoveOrder, while GetOrder stops on one, as the last
    // check of this test shows.
    squad->RemoveOrder(40);
    EXPECT_EQ(squad->GetOrderCount(), MAX_ORDERS_IN_SQUAD - 1);
    // Leftover path and automatic flag, set by hand so that ClearOrders has something to reset.
    squad->mPathCount = 3;
    squad->mAutomaticOrder = true;
    squad->ClearOrders();
    // A cleared queue is not empty: order 0 stays and holds the tile the squad stands on.
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_EQ(squad->GetOrder(0).mEndPoint, (STilePoint{4, 4}));
    EXPECT_EQ(squad->mPathCount, 0u);
    EXPECT_FALSE(squad->mPriorityMove);
    EXPECT_FALSE(squad->mAutomaticOrder);
    squad->AddAdvanceOrder({5, 5}, false);
    EXPECT_EQ(squad->GetOrder(1).mAdvance, 1);
    EXPECT_EQ(squad->GetOrder(1).mLineShape, 0u);
    EXPECT_EQ(squad->GetOrder(1).mTarget, NO_SQUAD_REF);
    EXPECT_DEATH(squad->GetOrder(MAX_ORDERS_IN_SQUAD), "index<MAX_ORDERS_IN_SQUAD");
}

TEST_F(BattleSquadTest, AFixedSquadTakesNoMoveOrders)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFixedTemplate);
    // Both calls ask for priority, yet the flag stays unset. This differs from a full queue, where
    // the order is dropped but its priority still counts.
    squad->AddMoveOrder({5, 5}, true);
    squad->AddAdvanceOrder({5, 5}, true);
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_FALSE(squad->mPriorityMove);
}

TEST_F(BattleSquadTest, EveryAttackerAfterTheFirstFlanksAndCostsMorale)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    squad->mMorale = 500;
    CBattleSquad* attackers[5];
    for (s32 i = 0; i < 5; ++i)
    {
        attackers[i] = AddSquad(1, {i, 6});
    }
    squad->AddAttacker(attackers[0]);
    // The first attacker takes slot 0, becomes primary and costs no morale.
    EXPECT_EQ(squad->mPrimaryAttacker, 0);
    EXPECT_EQ(squad->mMorale, 500);
    EXPECT_FALSE(squad->mFlanked);
    // Adding the same attacker twice neither takes a second slot nor costs morale, so the 100 lost
    // below comes from attackers[1] alone.
    squad->AddAttacker(attackers[0]); // already there
    squad->AddAttacker(attackers[1]);
    EXPECT_TRUE(squad->mFlanked);
    EXPECT_EQ(squad->mMorale, 400);
    squad->AddAttacker(attackers[2]);
    squad->AddAttacker(attackers[3]);
    squad->AddAttacker(attackers[4]); // no slot left
    // Three flankers at 100 each take 500 down to 200. The fifth attacker finds all four slots
    // full and costs nothing.
    EXPECT_EQ(squad->mMorale, 200);
    EXPECT_EQ(squad->GetAttackerCount(), 4u);
    EXPECT_TRUE(squad->IsFlanked());
    // The primary leaves: the lowest occupied slot becomes primary.
    squad->RemoveAttacker(attackers[0], false);
    // Slots do not move up when one empties: attackers[1] is still in slot 1, so the primary index
    // changes from 0 to 1.
    EXPECT_EQ(squad->mPrimaryAttacker, 1);
    // Slot 2 is not the primary, so emptying it changes nothing there. Once slot 1 is empty too,
    // only slot 3 is left to become primary.
    squad->RemoveAttacker(attackers[2], false);
    squad->RemoveAttacker(attackers[1], false);
    EXPECT_EQ(squad->mPrimaryAttacker, 3);
    EXPECT_EQ(squad->mReformCountdown, 0u);
    squad->RemoveAttacker(attackers[3], false);
    EXPECT_FALSE(squad->IsInMelee());
    EXPECT_EQ(squad->mPrimaryAttacker, NO_PRIMARY_ATTACKER);
    // The countdown starts only when the last attacker has gone; it was still 0 with one attacker
    // left.
    EXPECT_EQ(squad->mReformCountdown, 60u);
}

TEST_F(BattleSquadTest, RemovingAnAttackerWithRetargetGivesItsFoesRegroupDelays)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 3);
    CBattleSquad* attacker = AddSquad(1, {4, 5}, test::eFootTemplate, 3);
    CBattleSquad* third = AddSquad(1, {5, 4}, test::eFootTemplate, 3);
    CBattleSquad::Engage(squad, attacker, false);
    squad->AddAttacker(third);
    // The three men cover the three cases: man 0 fights the squad that leaves, man 1 fights the
    // one that stays, and man 2 has no target at all.
    squad->mUnits[0].mTarget = &attacker->mUnits[1];
    squad->mUnits[0].mEngaged = 1;
    squad->mUnits[1].mTarget = &third->mUnits[0]; // keeps his foe: no delay
    // Read right before the removal, since any draw made in between would put the replay out of
    // step.
    u32 seed = mCombat->mSeed;
    squad->RemoveAttacker(attacker, true);
    EXPECT_EQ(squad->mUnits[0].mTarget, nullptr);
    EXPECT_EQ(squad->mUnits[0].mEngaged, 0);
    // The low four bits give 0 to 15, so a delay lies between 10 and 25.
    EXPECT_EQ(squad->mUnits[0].mRegroupDelay, (RandomValue(RandomStep(&seed)) & 15) + 10);
    EXPECT_EQ(squad->mUnits[1].mRegroupDelay, 0);
    // A man without a target is delayed as well. Man 1 made no draw, so the second draw belongs to
    // man 2.
    EXPECT_EQ(squad->mUnits[2].mRegroupDelay, (RandomValue(RandomStep(&seed)) & 15) + 10);
    EXPECT_EQ(mCombat->mSeed, seed);
}

TEST_F(BattleSquadTest, AChargeFillsBothSidesSlotsAndMarksTheAdvance)
{
    CBattleSquad* defender = AddSquad(0, {4, 4});
    CBattleSquad* attacker = AddSquad(1, {4, 5});
    CBattleSquad* second = AddSquad(1, {5, 4});
    // The last argument makes this a charge: the attacker is marked to advance onto the defender's
    // tile {4, 4}. The engagement without it, further down, leaves no advance pending.
    CBattleSquad::Engage(defender, attacker, true);
    EXPECT_EQ(defender->mAttackers[0], attacker);
    EXPECT_EQ(attacker->mAttackers[0], defender);
    EXPECT_FALSE(attacker->mFlanking);
    EXPECT_TRUE(attacker->mAdvancePending);
    EXPECT_EQ(attacker->mAdvanceTile, (STilePoint{4, 4}));
    // The defender's first slot is already taken, so the second squad comes in as a flanker.
    CBattleSquad::Engage(defender, second, false);
    EXPECT_TRUE(second->mFlanking);
    EXPECT_FALSE(second->mAdvancePending);
    EXPECT_TRUE(second->IsFlanking(defender));
    EXPECT_FALSE(attacker->IsFlanking(defender));
    // A routed squad is not charged.
    CBattleSquad* routed = AddSquad(0, {7, 7});
    routed->mState = eSquadRouted;
    CBattleSquad::Engage(routed, attacker, true);
    EXPECT_FALSE(routed->IsInMelee());
    // Breaking off empties both sides' slots.
    defender->BreakOffMelee();
    EXPECT_FALSE(defender->IsInMelee());
    EXPECT_FALSE(attacker->IsInMelee());
    EXPECT_FALSE(second->IsInMelee());
}

TEST_F(BattleSquadTest, AnAnimationVariantIsChosenFromTheKindsCount)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    squad->mArmySquad->mAnimationSet.mCounts[eAnimWalk] = 0;
    const u32 seed = mCombat->mSeed;
    // With no variants the answer is 0 for a fixed and for a random request, and no random number
    // is drawn.
    EXPECT_EQ(squad->PickAnim(eAnimWalk, 2), 0u); // the kind has no variant
    EXPECT_EQ(squad->PickAnim(eAnimWalk, -1), 0u);
    EXPECT_EQ(mCombat->mSeed, seed);
    squad->mArmySquad->mAnimationSet.mCounts[eAnimWalk] = 3;
    // The walk variants start at 8 here. Variant 5 gives 116 % 3 = 2 and so 10. A given variant is
    // worked out without a draw, as the unchanged seed shows.
    const std::pair<s32, u32> cases[] = {{0, 8}, {1, 9}, {5, 10}}; // (variant + 111) % 3
    for (const auto& [variant, anim] : cases)
    {
        EXPECT_EQ(squad->PickAnim(eAnimWalk, variant), anim) << variant;
    }
    EXPECT_EQ(mCombat->mSeed, seed);
    // A random variant is one draw of the battle generator.
    u32 replay = seed;
    const u32 drawn = RandomValue(RandomStep(&replay)) % 3;
    EXPECT_EQ(squad->PickAnim(eAnimWalk, -1), eAnimWalk * MAX_ANIM_VARIANTS + drawn);
    EXPECT_EQ(mCombat->mSeed, replay);
}

TEST_F(BattleSquadTest, TheNearestEnemySquadIsTheFirstOfEquallyNearOnesAndNeverADestroyedOne)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    EXPECT_EQ(squad->FindNearestEnemySquad(), nullptr);
    CBattleSquad* left = AddSquad(1, {2, 4});
    AddSquad(1, {6, 4});
    // Both enemies stand two tiles away, so the one added first wins the tie.
    EXPECT_EQ(squad->FindNearestEnemySquad(), left);
    CBattleSquad* close = AddSquad(1, {5, 4});
    EXPECT_EQ(squad->FindNearestEnemySquad(), close);
    close->mState = eSquadRouted; // routed squads count
    EXPECT_EQ(squad->FindNearestEnemySquad(), close);
    close->mDestroyed = true;
    // With the destroyed squad skipped, the search falls back to the tie between the other two,
    // and again the first one wins.
    EXPECT_EQ(squad->FindNearestEnemySquad(), left);
}

TEST_F(BattleSquadTest, KillsAndCasualtiesCountPerAttackerSlot)
{
    CBattleSquad* killer = AddSquad(0, {4, 4});
    CBattleSquad* victim = AddSquad(1, {4, 5});
    killer->mArmySquad->mLevel = 1;
    victim->mArmySquad->mLevel = 2;
    mRules->mSquadTemplates[test::eFootTemplate]->mXPValue = 10;
    mRules->mSquadTemplates[test::eFootTemplate]->mStats[eStatUnitDeathImpact] = 30;
    mRules->mSquadTemplates[test::eFootTemplate]->mStats[eStatUnitDeathMaxImpact] = 20;
    victim->mMorale = 50;
    victim->mMaxMorale = 10;
    // Engaging puts each squad in the other's slot 0, and the per-attacker kills and losses below
    // are counted under that slot.
    CBattleSquad::Engage(victim, killer, false);
    killer->CreditKill(victim);
    victim->RecordCasualty(killer);
    EXPECT_EQ(killer->mKills, 1u);
    EXPECT_EQ(killer->mExperience, 15u); // (2 + 1) x 10 / (1 + 1)
    EXPECT_EQ(killer->mKillsAgainst[0], 1u);
    EXPECT_EQ(victim->mLossesAgainst[0], 1u);
    EXPECT_EQ(victim->mDead, 1u);
    // The maximum falls by 20 from 10 and stops at 0 instead of going negative. Morale falls by
    // its own amount, 50 - 30 = 20, and is not cut down to the new maximum.
    EXPECT_EQ(victim->mMaxMorale, 0);
    EXPECT_EQ(victim->mMorale, 20);
}

// A squad stays in the battle while any one of its men lives, the first, a middle one or the
// last; a dying man lives no more.
TEST_F(BattleSquadTest, ASquadIsDestroyedOnceNoneOfItsMenLives)
{
    struct SCase
    {
        s32 living; // the one man left alive, or -1 for none
        bool destroyed;
    };
    const SCase cases[] = {{0, false}, {2, false}, {5, false}, {-1, true}};
    for (const SCase& c : cases)
    {
        CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 6);
        for (u32 i = 0; i < squad->mNumUnits; ++i)
        {
            // The living man's index is compared as signed, so -1 matches nobody. The others are a
            // mix, odd ones dead and even ones dying, so both states are shown to count as not
            // living.
            squad->mUnits[i].mState =
                s32(i) == c.living ? eUnitAlive : (i % 2 ? eUnitDead : eUnitDying);
        }
        // Events of the earlier cases are dropped, so that the first event seen below can only
        // come from this Update.
        mCombat->ClearEvents();
        squad->Update();
        EXPECT_EQ(squad->mDestroyed, c.destroyed) << c.living;
        EXPECT_EQ(mCombat->mEventCount > 0 && mCombat->mEvents[0].mType == eEventSquadDestroyed,
                  c.destroyed)
            << c.living;
        // Takes the squad off tile {4, 4}, where the next case puts its own.
        squad->Eliminate();
    }
}

TEST_F(BattleSquadTest, EliminationTakesASquadOutWithoutAnEvent)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    CBattleSquad* enemy = AddSquad(1, {4, 5});
    // The squad is put into melee first, so that its elimination also has to free the enemy's
    // attacker slot.
    CBattleSquad::Engage(enemy, squad, false);
    squad->Eliminate();
    EXPECT_TRUE(squad->mDestroyed);
    EXPECT_TRUE(squad->mRemoved);
    EXPECT_TRUE(mCombat->IsTileClear({4, 4}));
    EXPECT_FALSE(enemy->IsInMelee());
    EXPECT_TRUE(squad->mUnits[0].IsDead());
    // Update reports a squad whose men have all fallen with an eEventSquadDestroyed event;
    // Eliminate sets mDestroyed without one.
    EXPECT_EQ(mCombat->mEventCount, 0u);
}
} // namespace
