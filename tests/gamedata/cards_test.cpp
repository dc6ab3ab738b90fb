// Card files: the tags and defaults of a card, the table's limits, the lookups, and taking the
// cards that two-player battles do not allow out of an army.
#include "army_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test writes a small card file and reads it through the same LoadCards call and default path
// that the bundled data uses, so the parsing, the limits and the lookups are tested on text that
// stands in the test itself.
class CardTest : public test::ArmyTest
{
protected:
    // The reference points into the table that the side data holds. The next Load replaces that
    // table, so a result must be used up before Load is called again.
    const CCardTable& Load(const std::string& text)
    {
        Write("data/cards.txt", text);
        Sides().LoadCards(DEFAULT_CARDS_FILE);
        return *Sides().mCardTable;
    }
};

using CardDeathTest = CardTest;

TEST_F(CardTest, CardsReadTheirTagsWithDefaults)
{
    // The first card sets nearly every tag, some with a value and PLACED without one, which counts
    // as true. The second leaves most of them out to show the defaults, and its UNITPLACEMENT 0
    // shows that a deployment card may name the tag as long as it asks for no placement.
    const CCardTable& table = Load("[Volley]\n"
                                   "STRING 12\n"
                                   "DURATION 90\n"
                                   "SFX 4\n"
                                   "UNITPLACEMENT 3\n"
                                   "PLACED\n"
                                   "MULTIPLAYER true\n"
                                   "UNITTYPE bow\n"
                                   "UNITTYPE SPEAR\n"
                                   "[AMBUSH]\n"
                                   "DEPLOYMENT 1\n"
                                   "UNITPLACEMENT 0\n");
    ASSERT_EQ(table.mCardCount, 2u);
    const TCardDef* volley = table.GetCard(0);
    EXPECT_STREQ(volley->mName, "Volley");
    EXPECT_EQ(volley->mIndex, 0);
    EXPECT_EQ(volley->mStringId, 12u);
    EXPECT_EQ(volley->mDuration, 90);
    EXPECT_EQ(volley->mSound, 4);
    EXPECT_EQ(volley->mUnitPlacement, 3);
    EXPECT_TRUE(volley->mPlaced);
    EXPECT_TRUE(volley->mMultiplayer);
    EXPECT_FALSE(volley->mDeployment);
    // Each UNITTYPE line adds its bit instead of replacing the last: bow is type 2 and SPEAR type
    // 0, which gives 4 + 1 = 5. The lower-case bow shows that case does not matter.
    EXPECT_EQ(volley->mSquadTypes, (1u << 2) | (1u << 0));
    const TCardDef* ambush = table.GetCard(1);
    EXPECT_EQ(ambush->mIndex, 1);
    EXPECT_TRUE(ambush->mDeployment);
    // Zero means no sound. It comes only from leaving the tag out, since an SFX line with 0 is
    // refused.
    EXPECT_EQ(ambush->mSound, 0);
    EXPECT_EQ(ambush->mDuration, 0);
    EXPECT_EQ(ambush->mSquadTypes, 0u);
}

TEST_F(CardTest, LookupIgnoresCaseAndALoadReplacesTheTable)
{
    EXPECT_EQ(Sides().mCardTable, nullptr);
    const CCardTable& first = Load("[A]\n[Rally]\n[rally]\n");
    // Rally is card 1 and rally card 2, and the name fits both: the earlier one is found. FindSide
    // settles a shared name the other way.
    EXPECT_EQ(first.FindCard("RALLY"), 1);
    EXPECT_EQ(first.FindCard("b"), -1);
    // An empty file gives a table of no cards, not a null table, and nothing of the first file is
    // left in it.
    const CCardTable& second = Load("");
    EXPECT_EQ(second.mCardCount, 0u);
    EXPECT_EQ(second.FindCard("A"), -1);
}

// A card file of count cards.
std::string Cards(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += "[C" + std::to_string(i) + "]\n";
    }
    return text;
}

// 127 is the most a file may hold. The fault list below has the other side of the limit, 128
// cards.
TEST_F(CardTest, ACardFileHoldsAHundredAndTwentySeven)
{
    EXPECT_EQ(Load(Cards(127)).mCardCount, 127u);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The message need only be a part of what the program prints.
struct TCardFault
{
    const char* name;
    std::string text;
    std::string message;
};

class CardFaultDeathTest : public CardTest, public ::testing::WithParamInterface<TCardFault>
{
};

TEST_P(CardFaultDeathTest, StopsWithTheMessage)
{
    // The load runs in a child process that is expected to end, so the side data of the test
    // itself is untouched. The message is matched literally because brackets and full stops would
    // mean something else in a pattern.
    EXPECT_DEATH(Load(GetParam().text), test::LiteralRegex(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CardFaultDeathTest,
    ::testing::Values(
        TCardFault{"HundredAndTwentyEightCards", Cards(128),
                   "Too many cards defined in the card file"},
        TCardFault{"SoundZero", "[A]\nSFX 0\n",
                   "SFX value in card A is too large (max 255) or is <1"},
        TCardFault{"SoundAboveAByte", "[A]\nSFX 256\n",
                   "SFX value in card A is too large (max 255) or is <1"},
        TCardFault{"PlacementFour", "[A]\nUNITPLACEMENT 4\n",
                   "Invalid UNITPLACEMENT value in cards file (4)"},
        TCardFault{"DeploymentPlaced", "[A]\nDEPLOYMENT\nUNITPLACEMENT 2\n",
                   "Card cannot be DEPLOYMENT and also PLACED or UNITPLACEMENT: A"},
        TCardFault{"DeploymentInTwoPlayer", "[A]\nDEPLOYMENT\nMULTIPLAYER\n",
                   "Card A is set for multiplayer but also for deployment phase use.  CANNOT use "
                   "deployment phase cards in multiplayer."},
        TCardFault{"UnknownType", "[A]\nUNITTYPE PIKE\n", "Unknown squad type PIKE in cards file"},
        TCardFault{"EmptyString", "[A]\nSTRING\n",
                   "Empty string trying to find unsigned value: STRING"},
        TCardFault{"EmptyDuration", "[A]\nDURATION\n",
                   "Empty string trying to find value: DURATION"},
        TCardFault{"EmptyType", "[A]\nUNITTYPE\n",
                   "Empty string trying to find string value: UNITTYPE"},
        TCardFault{"NameUpTheTree", "\n[..]\n",
                   "The name .. in DATA\\CARDS.TXT line 2 may not hold"}),
    [](const ::testing::TestParamInfo<TCardFault>& info) { return std::string(info.param.name); });

TEST_F(CardDeathTest, CardIndexIsChecked)
{
    const CCardTable& table = Load(Cards(2));
    // With two cards the indexes are 0 and 1, so 2 is the first that must be refused.
    EXPECT_DEATH(table.GetCard(2), test::LiteralRegex("index<mCardCount"));
}

TEST_F(CardTest, TwoPlayerBattlesDropTheCardsTheyDoNotAllow)
{
    // Only SHARED, card 1, is allowed in two-player battles. The army below owns two of LOCAL and
    // three of SHARED, and none of OTHER.
    Load("[LOCAL]\n[SHARED]\nMULTIPLAYER\n[OTHER]\n");
    CArmy army;
    army.mCards[0] = 2;
    army.mCards[1] = 3;
    // A deck slot holds the card's index plus one, and 0 is an empty slot. So 1 is LOCAL, 2 is
    // SHARED and 3 is OTHER.
    army.mDeck[1] = 1;
    army.mDeck[2] = 2;
    army.mDeck[5] = 1;
    army.mDeck[6] = 3;
    RemoveNonMultiplayerCards(&army);
    EXPECT_EQ(army.mCards[0], 0u);
    EXPECT_EQ(army.mCards[1], 3u);
    // Both LOCAL slots are emptied in place, without moving the others up. OTHER keeps slot 6
    // although it lacks the tag, because the army owns none of it and only owned cards are looked
    // at.
    const u32 deck[DECK_SLOTS] = {0, 0, 2, 0, 0, 0, 3, 0};
    EXPECT_EQ(0, memcmp(army.mDeck, deck, sizeof(deck)));
}

TEST_F(CardDeathTest, AnOwnedCardBeyondTheTableIsAnAssertion)
{
    Load(Cards(2));
    CArmy army;
    // Owning a card at index 5 when the table has two means that the army was made for another
    // card file. This stops the program instead of being passed over.
    army.mCards[5] = 1;
    EXPECT_DEATH(RemoveNonMultiplayerCards(&army), test::LiteralRegex("index<mCardCount"));
}
} // namespace
