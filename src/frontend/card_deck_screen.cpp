// The card deck screen "CARDSCREEN": the army's battle deck of up to eight cards built from the
// cards it owns. The deck-slot buttons "DECKSLOT0" to "DECKSLOT7" stand in a row from the battle
// HUD's card template under "CARDDECOR"; as many are usable as the army's squads grant by their
// card bonus (2 to 8), and a card in a slot beyond them leaves the deck. The wheel "CardWheel"
// shows one item for every owned copy of a card, a copy already in the deck disabled; a left
// click on a slot puts the wheel's selected copy there (replacing what was there), a right click
// empties it. "CARDEXIT" closes the screen and, when it was opened during deployment, hands the
// deck to the battle's card slots.
#include "frontend/front_end.h"

#include "battleview/battle_display.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "frontend/armylist_ui.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "gamedata/stats.h"
#include "kernel/report.h"
#include "kernel/string_store.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_wheel.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Shows and edits the army's battle deck, with the army's mDeck as the one record of what is in
// it. A deck entry holds a card's table index plus one, and 0 marks an empty slot. A click on a
// slot changes mDeck and then calls RefreshCardWheel, which rebuilds the slot buttons and the
// whole wheel from the army. No separate picture of the deck therefore has to be kept in step.
// Wheel events show the selected card's picture and text, or on exit pass the deck to a battle
// that is on screen.
constexpr const char* CARD_WHEEL = "CardWheel";
constexpr const char* CARD_DECOR = "CARDDECOR";
constexpr const char* CARD_SLOT_TEMPLATE = "BATTLECARDTEMPLATE";
constexpr const char* CARD_EXIT = "CARDEXIT";
constexpr const char* CARD_DISPLAY = "CARDDISPLAY";
constexpr const char* CARD_DESCRIPTION = "CARDDESC";
constexpr const char* CARD_ADD = "CARDADD";
constexpr const char* DECK_SLOT_NAME = "DECKSLOT%d";
constexpr const char* EMPTY_SLOT_PICTURE = "DATA\\CARDS\\CARD_SLOT.tga";
constexpr const char* CARD_PICTURE_FORMAT = "DATA\\CARDS\\%s.tga";
constexpr const char* CARD_ICON_FORMAT = "DATA\\CARDS\\%s_icon.tga";
constexpr const char* CARD_TEXT_PREFIX = "CS_";
constexpr u32 CARD_PATH_SIZE = 96;
constexpr s32 RIGHT_BUTTON = 1;

// Takes the zero-based table index. A deck entry must have one subtracted first, while a wheel
// item's value can be passed as it is.
const TCardDef* Card(u32 index)
{
    VASSERT(gSideData != nullptr && gSideData->mCardTable != nullptr &&
            index < gSideData->mCardTable->mCardCount && "index<mCardCount");
    return gSideData->mCardTable->GetCard(index);
}

// Looks the text up by the card's string id, not its table index, and gives an empty text when
// there is no string store.
void CardText(const TCardDef& card, CWideString* text)
{
    text->Set(gStringStore != nullptr
                  ? gStringStore->GetNumberedString(CARD_TEXT_PREFIX, s32(card.mStringId))
                  : u"");
}

void CardPath(const char* format, const TCardDef& card, char* path)
{
    // path must have room for CARD_PATH_SIZE bytes; a longer result is cut to fit.
    snprintf(path, CARD_PATH_SIZE, format, card.mName);
}

// Reports a missing control with the caller's own message, so that the report names the control
// and not just this helper.
CUIObject* RequiredControl(const char* name, const char* assertion)
{
    CUIObject* control = FindControl(name);
    if (control == nullptr)
    {
        AssertFailed(assertion, __FILE__, __LINE__);
    }
    return control;
}
} // namespace

bool CardScreenHandler(TUIEvent* event)
{
    if (gFrontEnd != nullptr)
    {
        gFrontEnd->HandleCardScreenEvent(event);
    }
    return false;
}

bool CardWheelHandler(TUIEvent* event)
{
    return gFrontEnd != nullptr && gFrontEnd->HandleCardWheelEvent(event);
}

// Adds up the card bonus of the army's squads and clamps the sum. Bonuses of 1, 0 and 3 give 4
// slots, a sum of 11 gives 8, and a sum of 0 still gives the minimum of 2. No army, or one without
// squads, also gets the minimum.
s32 CFrontEnd::DeckSlotCount()
{
    CArmy* army = GetArmy();
    if (army == nullptr || army->mSquadCount == 0)
    {
        return MIN_DECK_SLOTS;
    }
    s32 bonus = 0;
    // The second bound keeps the index inside the squad array whatever mSquadCount says.
    for (u32 s = 0; s < army->mSquadCount && s < MAX_ARMY_SQUADS; ++s)
    {
        bonus += army->mSquads[s].GetStat(eStatCardBonus);
    }
    return std::clamp(bonus, MIN_DECK_SLOTS, s32(DECK_SLOTS));
}

// Finds the slot's button by name and creates it only if there is none, so rebuilding the screen
// does not pile up buttons. Either way it is stored in mDeckSlots, where the click handler looks
// for it.
CUIButton* CFrontEnd::DeckSlotButton(u32 slot, CUIObject* decor)
{
    char name[UI_NAME_SIZE];
    snprintf(name, sizeof(name), DECK_SLOT_NAME, s32(slot));
    // The type is tested before the cast, since a name alone does not prove that the control is a
    // button.
    if (CUIObject* found = FindControl(name); found != nullptr && found->mType == eUITypeButton)
    {
        mDeckSlots[slot] = static_cast<CUIButton*>(found);
        return mDeckSlots[slot];
    }
    // Looked up only when a button has to be made, then kept for the remaining slots.
    if (mDeckSlotTemplate == nullptr)
    {
        mDeckSlotTemplate = FindControl(CARD_SLOT_TEMPLATE);
        if (mDeckSlotTemplate == nullptr)
        {
            FatalError("Missing BATTLECARDTEMPLATE to construct card screen");
        }
    }
    const RECT& place = mDeckSlotTemplate->mRect;
    const s32 width = place.right - place.left;
    const s32 height = place.bottom - place.top;
    CUIButton* button =
        new CUIButton(decor, DECK_SLOT_FIRST_ID + slot, 0, 0, 0, 0, EMPTY_SLOT_PICTURE);
    // The slots stand side by side without gaps, each as large as the template. With a template
    // from 100 to 160, slot 2 runs from 100 + 2 * 60 = 220 to 280.
    const RECT rect{place.left + s32(slot) * width, place.top, place.left + s32(slot + 1) * width,
                    place.top + height};
    button->SetRect(&rect);
    button->SetName(name);
    button->mGamepadSelectable = 1;
    mDeckSlots[slot] = button;
    return button;
}

// Brings the eight slot buttons in line with the deck and removes cards from slots that the army
// no longer has. This changes the army, so it has to run before anything else reads the deck.
void CFrontEnd::BuildCardScreen()
{
    const s32 slots = DeckSlotCount();
    CUIObject* decor = RequiredControl(CARD_DECOR, "Missing CARDDECOR object in the card screen");
    CArmy* army = GetArmy();
    for (u32 i = 0; i < DECK_SLOTS; ++i)
    {
        char picture[CARD_PATH_SIZE];
        // The empty-slot picture and an empty tip are the starting values, so a slot whose card
        // has gone loses its old icon and text.
        snprintf(picture, sizeof(picture), "%s", EMPTY_SLOT_PICTURE);
        CWideString tip;
        if (army != nullptr && army->mDeck[i] != 0)
        {
            if (s32(i) >= slots)
            {
                // Only the deck entry is cleared; the owned count in mCards stays, so the copy
                // shows as free on the wheel.
                army->mDeck[i] = 0;
            }
            else
            {
                const TCardDef* card = Card(army->mDeck[i] - 1);
                CardPath(CARD_ICON_FORMAT, *card, picture);
                CardText(*card, &tip);
            }
        }
        CUIButton* button = DeckSlotButton(i, decor);
        button->mTexture = GetTexture(picture, 0, -1, false);
        button->SetString(tip, 0);
        button->mUserValue = i;
        // Buttons exist for all DECK_SLOTS slots; those beyond the count are disabled, not left
        // out.
        button->SetEnabled(s32(i) < slots, false);
    }
}

// Rebuilds the slots and the wheel from the army's present deck and cards. open is true when the
// screen is being brought up, which also attaches the handler and shows the screen; after a deck
// change it is false.
void CFrontEnd::RefreshCardWheel(bool open)
{
    // Comes first because it may drop cards from the deck, and the copy taken below must not count
    // those as used.
    BuildCardScreen();
    CUIObject* wheelControl = FindControl(CARD_WHEEL);
    VASSERT(wheelControl != nullptr && wheelControl->mType == eUITypeWheel &&
            "Missing CardWheel object in the card screen");
    mCardWheel = static_cast<CUIWheel*>(wheelControl);
    mCardWheel->Open(false);
    CArmy* army = GetArmy();
    // A working copy, so that entries can be crossed off below without changing the army's deck.
    u32 deck[DECK_SLOTS] = {};
    if (army != nullptr)
    {
        std::copy(std::begin(army->mDeck), std::end(army->mDeck), deck);
    }
    s32 firstFree = -1;
    for (u32 c = 0; army != nullptr && c < MAX_CARDS; ++c)
    {
        for (u32 copy = 0; copy < army->mCards[c]; ++copy)
        {
            // Each owned copy crosses off one matching deck entry. With three copies of a card and
            // two of them in the deck, the first two items are disabled and the third stays
            // enabled. The search is for c + 1, which is at least 1, so crossed-off and empty
            // entries never match.
            u32* inDeck = std::find(std::begin(deck), std::end(deck), c + 1);
            const bool used = inDeck != std::end(deck);
            if (used)
            {
                *inDeck = 0;
            }
            const TCardDef* card = Card(c);
            CWideString text;
            CardText(*card, &text);
            char icon[CARD_PATH_SIZE];
            CardPath(CARD_ICON_FORMAT, *card, icon);
            // The item carries the zero-based card index; HandleCardScreenEvent adds the one when
            // it writes the deck.
            const s32 item = mCardWheel->AddItem(&text, icon, c);
            mCardWheel->mItems[u32(item)].button->SetEnabled(!used, false);
            if (!used && firstFree < 0)
            {
                firstFree = item;
            }
        }
    }
    SetControlVisible(CARD_ADD, false);
    if (open)
    {
        // Removing the handler first keeps it from being attached twice if the screen is opened
        // again without having gone through CARDEXIT.
        mCardWheel->RemoveHandler(CardWheelHandler);
        mCardWheel->AddHandler(CardWheelHandler);
        ShowScreenNamed(CARD_SCREEN);
    }
    // Prefers the first copy that is not in the deck, ready for the next slot click. With none
    // free, item 0 is selected.
    mCardWheel->Select(u32(std::max(firstFree, 0)));
}

// Finds the slot whose button id matches the event's source and edits that deck entry. Events from
// other controls fall through the loop without effect, as does everything before the wheel has
// been filled.
void CFrontEnd::HandleCardScreenEvent(TUIEvent* event)
{
    CArmy* army = GetArmy();
    if (mCardWheel == nullptr || mCardWheel->mItems.NumElements() == 0 || army == nullptr)
    {
        return;
    }
    for (u32 i = 0; i < DECK_SLOTS; ++i)
    {
        if (mDeckSlots[i] == nullptr || mDeckSlots[i]->mId != event->mSource)
        {
            continue;
        }
        if (event->mArg == RIGHT_BUTTON)
        {
            army->mDeck[i] = 0;
            // The rebuild enables the emptied slot's copy on the wheel again.
            RefreshCardWheel(false);
            return;
        }
        const s32 selected = mCardWheel->mSelected;
        // Nothing may be selected, or the index may lie outside the items, so it is checked before
        // it is used.
        if (selected < 0 || u32(selected) >= mCardWheel->mItems.NumElements())
        {
            return;
        }
        const TWheelItem& item = mCardWheel->mItems[u32(selected)];
        // A disabled item is a copy already in the deck; refusing it keeps the army from using
        // more copies than it owns.
        if (item.button->IsEnabled())
        {
            // Overwrites what was in the slot. The rebuild then frees the replaced copy, disables
            // the new one and moves the selection to the first free item.
            army->mDeck[i] = item.value + 1;
            RefreshCardWheel(false);
        }
        return;
    }
}

// Returns true only for the exit button. An event from a wheel item updates the large picture and
// the description, and one from elsewhere changes nothing.
bool CFrontEnd::HandleCardWheelEvent(TUIEvent* event)
{
    CUIObject* exit = RequiredControl(CARD_EXIT, "Missing CARDEXIT UI control");
    if (event->mSource == exit->mId)
    {
        if (mCardWheel != nullptr)
        {
            // Detached on the way out, to be attached again when RefreshCardWheel next opens the
            // screen.
            mCardWheel->RemoveHandler(CardWheelHandler);
        }
        // The deck is handed over only while the battle display is on screen; otherwise it simply
        // stays in the army.
        if (gBattleDisplay != nullptr && gUIManager->IsScreenShown(BATTLE_DISPLAY_NAME))
        {
            gBattleDisplay->SetDeckFromArmy(GetArmy());
        }
        return true;
    }
    const TWheelItem* item = mCardWheel != nullptr ? mCardWheel->FindItem(event->mSource) : nullptr;
    if (item == nullptr)
    {
        return false;
    }
    const TCardDef* card = Card(item->value);
    RequiredControl(CARD_DISPLAY, "Missing CARDDISPLAY object");
    char picture[CARD_PATH_SIZE];
    CardPath(CARD_PICTURE_FORMAT, *card, picture);
    gUIManager->SetImageByName(CARD_DISPLAY, GetTexture(picture, 0, -1, false), nullptr);
    RequiredControl(CARD_DESCRIPTION, "Missing CARDDESC object");
    CWideString text;
    CardText(*card, &text);
    SetControlText(CARD_DESCRIPTION, text);
    return false;
}
