// The bundled card scripts: every card of the data set's card file has one that compiles with
// the variables the battle view hands a card, and cards played on a running battle change it as
// their texts say, tick by tick as the battle view runs them.
#include "script_function_fixture.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string DATA = VANDRE_DATA_DIR;

// A test compiles a card with Play and drives it with Run. The card is told its tick from outside,
// so successive runs must carry the count on: Run(card, 0, 1) is followed by Run(card, 1, 149).
class CardScriptTest : public test::ScriptFunctionTest
{
public:
    // Compiles the card's script as the battle view does when side plays it on the tile, with
    // the squad (or 0) that stands there.
    std::unique_ptr<CScript> Play(const std::string& card, s32 squad, s32 x, s32 y, s32 side)
    {
        // The script gets sides as multiples of SCRIPT_SIDE_ID_STEP, not as 0 and 1. With side 1,
        // gCardSide is one step and gCardEnemySide is 0.
        const TScriptPredefined variables[] = {{"gCardSquad", squad},
                                               {"gCardX", x},
                                               {"gCardY", y},
                                               {"gCardSide", side * SCRIPT_SIDE_ID_STEP},
                                               {"gCardEnemySide", (1 - side) * SCRIPT_SIDE_ID_STEP},
                                               {"", 0}};
        const std::string path = DATA + "/data/cards/" + card + ".CSF";
        // The caller owns the script and must check it for null before handing it to Run, which
        // takes a reference.
        return std::unique_ptr<CScript>(LoadScriptFile(path.c_str(), &mHandler, variables, true));
    }

    // Model ticks, the card script after each with its own tick count from first on.
    void Run(CScript& card, s32 first, s32 ticks)
    {
        for (s32 t = first; t < first + ticks; ++t)
        {
            // The battle moves first, so at tick 0 the card already sees the result of one update.
            mCombat->Update();
            RunAt(card, t);
        }
    }
};

// Takes the names from lines that open with a bracket: "[RALLY]" has its closing bracket at 6 and
// gives the 5 characters between. Lines without a closing bracket are passed over.
std::vector<std::string> CardNames()
{
    std::istringstream file(test::ReadWholeFile(DATA + "/data/CARDS.TXT"));
    std::vector<std::string> names;
    for (std::string line; std::getline(file, line);)
    {
        const size_t close = line.find(']');
        if (line.rfind("[", 0) == 0 && close != std::string::npos)
        {
            names.push_back(line.substr(1, close - 1));
        }
    }
    return names;
}

TEST_F(CardScriptTest, EveryBundledCardHasAScriptThatCompiles)
{
    SetUpBattle();
    const std::vector<std::string> names = CardNames();
    // Without this, an empty list would let the loop below pass having compiled nothing.
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names)
    {
        std::unique_ptr<CScript> card = Play(name, 0, 2, 2, 0);
        ASSERT_NE(card, nullptr) << name;
        // Two ticks cover both the card's first tick and a later one. The cards share one battle,
        // so each starts from what the ones before it left.
        Run(*card, 0, 2);
    }
}

TEST_F(CardScriptTest, RallySteadiesARoutedSquadForTheCardsTime)
{
    SetUpBattle();
    InstallViewHooks();
    mOwn->mMorale = 100;
    mOwn->SetCombatState(eSquadRouted);
    ASSERT_EQ(Call("GetSquadState(0)"), 2);
    std::unique_ptr<CScript> card = Play("RALLY", 0, 2, 2, 0);
    ASSERT_NE(card, nullptr);
    // Drops calls made during the setup, so the exact comparison below sees only the card's.
    mHookCalls.clear();
    Run(*card, 0, 1);
    EXPECT_EQ(mOwn->mState, u32(eSquadOrdered));
    EXPECT_GE(mOwn->mMorale, 1500);
    EXPECT_EQ(mHookCalls, (std::vector<std::string>{"AddTempSquadSkill 0 RALLYING_CRY",
                                                    "ShowEffect GLOW 0 0 0 squad 0"}));
    mHookCalls.clear();
    // The squad is shaken by hand in mid-card. Ticks 1 to 298 must steady it without any further
    // hook call, and tick 299, the last of 300, takes the skill away.
    mOwn->mState = eSquadShaken;
    Run(*card, 1, 298);
    EXPECT_EQ(mOwn->mState, u32(eSquadOrdered)) << "steadied again while the card lasts";
    EXPECT_TRUE(mHookCalls.empty());
    Run(*card, 299, 1);
    EXPECT_EQ(mHookCalls, (std::vector<std::string>{"RemoveTempSquadSkill 0 RALLYING_CRY"}));
}

TEST_F(CardScriptTest, FireArrowsBurnWhoeverStandsOnThePlace)
{
    SetUpBattle();
    InstallViewHooks();
    CBattleSquad* target = AddSquad(1, {8, 2}, test::eFootTemplate, 40);
    std::unique_ptr<CScript> card = Play("FIRE_ARROWS", 0, 8, 2, 0);
    ASSERT_NE(card, nullptr);
    // Read before the first tick, so the fall includes the card's own blow and any loss of men in
    // that tick.
    const s32 morale = target->mMorale;
    Run(*card, 0, 1);
    EXPECT_LE(target->mMorale, morale - 150) << "and more for the men it lost";
    Run(*card, 1, 149);
    EXPECT_LT(target->CountLivingMen(), 40u) << "the squad on the burning tile loses men";
    EXPECT_EQ(mEnemy->CountLivingMen(), 8u);
    EXPECT_EQ(mOwn->CountLivingMen(), 8u);
    EXPECT_EQ(mHookCalls.front(), "ShowEffect FIRE 8 2 1 none");
    EXPECT_EQ(mHookCalls.back(), "RemoveEffect FIRE 8 2 1 none");
}

TEST_F(CardScriptTest, TerrorShakesTheEnemySquad)
{
    SetUpBattle();
    std::unique_ptr<CScript> card = Play("TERROR", 100, 7, 7, 0);
    ASSERT_NE(card, nullptr);
    const s32 morale = mEnemy->mMorale;
    Run(*card, 0, 1);
    // The update runs before the card and may raise morale, so the fall of 900 may come out up to
    // 20 short: from 1000, anything up to 120 passes.
    EXPECT_LE(mEnemy->mMorale, morale - 900 + 20) << "the morale recovery of a tick aside";
    EXPECT_EQ(mEnemy->mState, u32(eSquadShaken));
}

TEST_F(CardScriptTest, AmbushCatchesEachEnemySquadOnceInItsFirstMelee)
{
    SetUpBattle();
    // Side 1 plays the card, so here the player's squad is the one to be caught.
    std::unique_ptr<CScript> card = Play("AMBUSH", 0, 0, 0, 1);
    ASSERT_NE(card, nullptr);
    Run(*card, 0, 3);
    EXPECT_EQ(mOwn->mScriptValues[7], 0) << "not in a melee yet";
    mOwn->mUnits[0].mEngaged = 1;
    const s32 before = mOwn->mMorale;
    // RunAt runs the script without updating the battle. Nothing else can then touch morale or the
    // engaged mark set by hand, and the loss can be checked as exactly 600.
    RunAt(*card, 3);
    const s32 caught = mOwn->mMorale;
    EXPECT_EQ(caught, before - 600);
    // Script value 7 marks a squad as caught; the next tick finds it still engaged but takes no
    // more morale.
    EXPECT_EQ(mOwn->mScriptValues[7], 1);
    RunAt(*card, 4);
    EXPECT_EQ(mOwn->mMorale, caught) << "only once";
    EXPECT_EQ(mEnemy->mScriptValues[7], 0) << "the player's own squads are left alone";
}
} // namespace
