// The card deck screen of the bundled UI files on the null adapter, with the bundled rules and
// cards: the usable slots by the squads' card bonus (2 to 8), cards beyond them leaving the deck,
// the wheel's items for every owned copy with the copies in the deck greyed, the slots' left and
// right clicks, and the wheel's choice shown in the picture and the text.
#include "bundled_world.h"
#include "engine/texture.h"
#include "frontend/front_end.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/string_store.h"
#include "ui/ui_button.h"
#include "ui/ui_image.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test
{
namespace
{
// Puts an army with cards and a deck into the front end's data, lets the front end build the
// screen from it, and reads the result from the slot buttons and the wheel. A deck entry is the
// card's index plus one, with 0 for an empty slot, while a wheel item holds the plain index.
// BuildCardScreen or RefreshCardWheel must run before a slot is touched, because they create the
// buttons. The card bonus lives in a squad template shared through gSideData, so each test has to
// put it back.
constexpr u32 LEFT = 0;
constexpr u32 RIGHT = 1;

class CardDeckScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sBundled.OpenScreens([] { RegisterUIHandler("CARDSCREENHANDLER", CardScreenHandler); });
    }
    static void TearDownTestSuite() { sBundled.CloseScreens(); }
    void SetUp() override
    {
        gUIManager->HideAllScreens();
        mFront = std::make_unique<FolderFrontEnd>(mUser.Path());
        mSpearmen = gSideData->GetSquadTemplate(gSideData->FindSquadTemplate("ALDER_SPEARMEN"));
        // Has to be read before SetArmy, which overwrites the bonus in the shared template.
        mSavedBonus = mSpearmen->mStats[eStatCardBonus];
        SetArmy(3, 1);
    }
    void TearDown() override
    {
        // The template outlives the test, so a changed bonus would carry over into later tests.
        mSpearmen->mStats[eStatCardBonus] = mSavedBonus;
        mFront.reset();
    }

    CArmy& Army() { return mFront->mData->mArmy; }
    // An army of spearmen squads, each with the card bonus.
    void SetArmy(u32 squads, s32 bonus)
    {
        // Replaces the whole army, cards and deck included, so a test must give out its cards
        // after this call.
        Army() = CArmy();
        const u32 spearmen = u32(gSideData->FindSquadTemplate("ALDER_SPEARMEN"));
        for (u32 s = 0; s < squads; ++s)
        {
            Army().mSquads[s].mTemplate = spearmen;
            Army().mSquads[s].mMen = 60;
        }
        Army().mSquadCount = squads;
        // The bonus belongs to the template and not to a squad, so all squads share it and the
        // total is squads times bonus.
        mSpearmen->mStats[eStatCardBonus] = bonus;
    }
    CUIWheel* Wheel() { return static_cast<CUIWheel*>(gUIManager->FindObject("CardWheel")); }
    CUIButton* Slot(u32 i) { return mFront->mDeckSlots[i]; }
    std::vector<u32> ItemValues()
    {
        std::vector<u32> values;
        for (u32 i = 0; i < Wheel()->mItems.NumElements(); ++i)
        {
            values.push_back(Wheel()->mItems[i].value);
        }
        return values;
    }
    bool ItemEnabled(u32 i) { return Wheel()->mItems[i].button->IsEnabled(); }
    // Takes the position in the wheel, not the card: with items 0, 0, 4, position 2 chooses card
    // 4.
    void Choose(u32 item) { Wheel()->Select(item); }
    void ClickSlot(u32 slot, u32 button)
    {
        // The event's second field carries the mouse button, which is how the slot's handler tells
        // placing from emptying.
        TUIEvent event{Slot(slot)->mId, s32(button), 0};
        CUIObject::SendEvent(Slot(slot), &event);
    }

    inline static BundledWorld sBundled;
    TempFolder mUser;
    std::unique_ptr<FolderFrontEnd> mFront;
    // Borrowed from the side data, so the fixture does not delete it.
    CSquadTemplate* mSpearmen = nullptr;
    s32 mSavedBonus = 0;
};

TEST_F(CardDeckScreenTest, UsableSlotsFollowTheSquadsCardBonusFromTwoToEight)
{
    // The slots are squads times bonus, held between 2 and 8. Five squads with 1 give 5, one squad
    // with 11 is cut to 8, and two squads with -4 make -8, which is raised to 2.
    const struct
    {
        u32 squads;
        s32 bonus;
        s32 slots;
    } cases[] = {{0, 3, 2}, {3, 0, 2}, {1, 1, 2}, {3, 1, 3}, {5, 1, 5}, {1, 11, 8}, {2, -4, 2}};
    // The slots take their size and place from this object and stand side by side: slot 3 begins
    // three widths to the right of it.
    const CUIObject* slotTemplate = gUIManager->FindObject("BATTLECARDTEMPLATE");
    ASSERT_NE(slotTemplate, nullptr);
    const s32 width = slotTemplate->mRect.right - slotTemplate->mRect.left;
    ASSERT_GT(width, 0) << "the template keeps its place";
    const CUIObject* decor = gUIManager->FindObject("CARDDECOR");
    ASSERT_NE(decor, nullptr);
    // The count goes up and down between cases on the same buttons, so each build must both enable
    // and disable slots.
    for (const auto& c : cases)
    {
        SetArmy(c.squads, c.bonus);
        EXPECT_EQ(mFront->DeckSlotCount(), c.slots) << c.squads << " x " << c.bonus;
        mFront->BuildCardScreen();
        for (u32 i = 0; i < DECK_SLOTS; ++i)
        {
            ASSERT_NE(Slot(i), nullptr);
            EXPECT_EQ(Slot(i)->IsEnabled(), s32(i) < c.slots) << i;
            EXPECT_EQ(Slot(i)->mId, DECK_SLOT_FIRST_ID + i);
            EXPECT_EQ(Slot(i)->mUserValue, i);
            EXPECT_EQ(gUIManager->FindObject(("DECKSLOT" + std::to_string(i)).c_str()), Slot(i));
            EXPECT_EQ(Slot(i)->mRect.left, slotTemplate->mRect.left + s32(i) * width);
            EXPECT_EQ(Slot(i)->mRect.top, slotTemplate->mRect.top);
            EXPECT_EQ(Slot(i)->mRect.right, Slot(i)->mRect.left + width);
            // Within the deck's frame.
            EXPECT_GE(Slot(i)->mRect.left, decor->mRect.left) << i;
            EXPECT_LE(Slot(i)->mRect.right, decor->mRect.right) << i;
            EXPECT_GE(Slot(i)->mRect.top, decor->mRect.top) << i;
            EXPECT_LE(Slot(i)->mRect.bottom, decor->mRect.bottom) << i;
            // This holds for the disabled slots as well.
            EXPECT_TRUE(Slot(i)->IsPadSelectable());
        }
    }
    CUIButton* first = Slot(0);
    mFront->BuildCardScreen();
    EXPECT_EQ(Slot(0), first) << "the buttons are made once";
}

TEST_F(CardDeckScreenTest, ACardInASlotTheSquadsNoLongerGrantLeavesTheDeck)
{
    // Four squads with a bonus of 1 grant four slots, so index 3 is the last usable one.
    SetArmy(4, 1);
    Army().mCards[0] = 1;
    Army().mCards[2] = 1;
    Army().mDeck[1] = 1; // card 0
    Army().mDeck[3] = 3; // card 2, in the fourth slot
    mFront->BuildCardScreen();
    EXPECT_EQ(Army().mDeck[3], 3u);
    const std::u16string tip = Slot(3)->mLines[0].GetText();
    EXPECT_EQ(tip, gStringStore->GetNumberedString(
                       "CS_", s32(gSideData->mCardTable->GetCard(2)->mStringId)));
    EXPECT_TRUE(Slot(0)->mLines[0].mLength == 0) << "an empty slot has no tooltip";
    // Slot 0 is empty throughout this test and serves as the reference for the empty slot's
    // texture.
    EXPECT_NE(Slot(3)->mTexture, Slot(0)->mTexture) << "the card's icon, not the empty slot";
    // Lowered directly, because SetArmy would also clear the cards and the deck under test.
    Army().mSquadCount = 3;
    mFront->BuildCardScreen();
    EXPECT_EQ(Army().mDeck[3], 0u) << "three squads grant three slots";
    EXPECT_EQ(Army().mDeck[1], 1u);
    EXPECT_EQ(Slot(3)->mTexture, Slot(0)->mTexture);
}

TEST_F(CardDeckScreenTest, TheWheelShowsEveryOwnedCopyWithTheCopiesInTheDeckGreyed)
{
    // Two copies of card 0 and one of card 4 make three items. The single copy in the deck greys
    // one item of card 0, the first, and leaves the second free.
    Army().mCards[0] = 2;
    Army().mCards[4] = 1;
    Army().mDeck[2] = 1; // one copy of card 0
    mFront->RefreshCardWheel(true);
    EXPECT_TRUE(gUIManager->IsScreenShown(CARD_SCREEN));
    for (u32 i = 0; i < DECK_SLOTS; ++i)
    {
        EXPECT_TRUE(Slot(i)->IsVisible());
        EXPECT_TRUE(gUIManager->IsInShownTree(Slot(i), nullptr)) << i;
    }
    EXPECT_EQ(ItemValues(), (std::vector<u32>{0, 0, 4}));
    EXPECT_FALSE(ItemEnabled(0)) << "the copy in the deck";
    EXPECT_TRUE(ItemEnabled(1));
    EXPECT_TRUE(ItemEnabled(2));
    EXPECT_EQ(Wheel()->mSelected, 1) << "the first free copy is chosen";
    // The choice shows its picture whole and its text.
    CUIImage* picture = static_cast<CUIImage*>(gUIManager->FindObject("CARDDISPLAY"));
    ASSERT_NE(picture->mTexture, nullptr);
    // The source rectangle must reach the texture's full width, or the picture would be cut off.
    EXPECT_EQ(picture->mSource.right, s32(picture->mTexture->mWidth));
    CUIText* text = static_cast<CUIText*>(gUIManager->FindObject("CARDDESC"));
    const TCardDef* card = gSideData->mCardTable->GetCard(0);
    EXPECT_EQ(std::u16string(text->mText.GetText()),
              gStringStore->GetNumberedString("CS_", s32(card->mStringId)));
    Choose(2);
    const TCardDef* other = gSideData->mCardTable->GetCard(4);
    EXPECT_EQ(std::u16string(text->mText.GetText()),
              gStringStore->GetNumberedString("CS_", s32(other->mStringId)));
}

TEST_F(CardDeckScreenTest, SlotClicksPlaceReplaceAndEmptyCards)
{
    Army().mCards[0] = 1;
    Army().mCards[1] = 1;
    mFront->RefreshCardWheel(true);
    // Each card is owned once here, so an item's position equals its card index.
    Choose(1);
    // The click stores index 1 plus one, then rebuilds the wheel. Item 1 is now greyed, so the
    // choice falls to item 0 and the next click places card 0 without another Choose.
    ClickSlot(0, LEFT);
    EXPECT_EQ(Army().mDeck[0], 2u) << "card 1 in the first slot";
    EXPECT_FALSE(ItemEnabled(1)) << "the wheel is rebuilt with the copy used";
    EXPECT_EQ(Wheel()->mSelected, 0) << "the first free copy is chosen again";
    // Placing card 0 over it gives card 1 back.
    ClickSlot(0, LEFT);
    EXPECT_EQ(Army().mDeck[0], 1u);
    EXPECT_FALSE(ItemEnabled(0));
    EXPECT_TRUE(ItemEnabled(1));
    // A slot clicked while the chosen copy is already in the deck changes nothing.
    Choose(0);
    // A greyed item can still be chosen, but it has no free copy left, so the slot stays empty.
    ClickSlot(1, LEFT);
    EXPECT_EQ(Army().mDeck[1], 0u);
    // A right click empties a slot; on an empty slot it still rebuilds the wheel.
    ClickSlot(1, RIGHT);
    EXPECT_EQ(Army().mDeck[1], 0u);
    // The move from greyed item 0 to free item 1 is the evidence that the wheel was rebuilt.
    EXPECT_EQ(Wheel()->mSelected, 1);
    ClickSlot(0, RIGHT);
    EXPECT_EQ(Army().mDeck[0], 0u);
    EXPECT_TRUE(ItemEnabled(0));
}

TEST_F(CardDeckScreenTest, AnArmyWithoutCardsLeavesTheSlotsAlone)
{
    mFront->RefreshCardWheel(true);
    EXPECT_EQ(Wheel()->mItems.NumElements(), 0u);
    Army().mDeck[0] = 0;
    // With no items there is no chosen card to place, and the slot is empty already, so both
    // clicks must cope with having nothing to do.
    ClickSlot(0, LEFT);
    ClickSlot(0, RIGHT);
    EXPECT_EQ(Army().mDeck[0], 0u);
}

TEST_F(CardDeckScreenTest, DoneClosesTheScreenAndTakesTheWheelsHandlerAway)
{
    Army().mCards[3] = 1;
    mFront->RefreshCardWheel(true);
    mFront->RefreshCardWheel(true);
    u32 handlers = 0;
    // The handlers are counted, not just searched for, because a second copy in the list would go
    // unnoticed otherwise.
    for (u32 i = 0; i < Wheel()->mHandlers.NumElements(); ++i)
    {
        handlers += Wheel()->mHandlers[i] == CardWheelHandler ? 1 : 0;
    }
    EXPECT_EQ(handlers, 1u) << "opened twice, attached once";
    CUIObject* done = gUIManager->FindObject("CARDEXIT");
    ASSERT_NE(done, nullptr);
    done->Press(0);
    EXPECT_FALSE(gUIManager->IsScreenShown(CARD_SCREEN));
    for (u32 i = 0; i < Wheel()->mHandlers.NumElements(); ++i)
    {
        EXPECT_NE(Wheel()->mHandlers[i], CardWheelHandler);
    }
    // The handler is called directly to see its return value: true stops the event, false lets it
    // go on.
    TUIEvent exit{done->mId, 0, 0};
    EXPECT_TRUE(mFront->HandleCardWheelEvent(&exit)) << "Done stops the event";
    TUIEvent elsewhere{gUIManager->FindObject("CARDDESC")->mId, 0, 0};
    EXPECT_FALSE(mFront->HandleCardWheelEvent(&elsewhere)) << "not an item of the wheel";
}
} // namespace
} // namespace test
