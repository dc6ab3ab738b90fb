// Cards in battle. Each side brings the deck of its army (up to eight cards); the own side's
// usable cards are a row of buttons laid out along the battle screen's card template. Playing a
// card runs its script ("DATA\CARDS\<name>.CSF", the battle-script language with the five card
// variables) once a model tick until its DURATION is over, and shows the card-effect marker on
// the target tile. In a two-player battle the deck and every play travel to the peer as
// lock-step commands, and both machines run the script at the same tick; what arrives from the
// peer is checked against the card table and the side's own deck before it is used.
//
// The order tiles' marker bounce, shared by the card and order displays, lives here as well.
#include "battleview/battle_display.h"

#include "battle/battle_command.h"
#include "battle/battle_map.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "engine/texture_cache.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr u32 MIN_CARD_SLOTS = 2;
constexpr s32 RIGHT_MOUSE_BUTTON = 1;
constexpr u32 CARD_BUTTON_ID_BASE = BATTLE_DISPLAY_ID + 64;
constexpr const char* CARD_BUTTON_NAME = "CARDSLOT%u";
constexpr const char* CARD_PICTURE = "DATA\\CARDS\\%s.tga";
constexpr const char* CARD_ICON = "DATA\\CARDS\\%s_icon.tga";
constexpr const char* EMPTY_CARD_ICON = "DATA\\CARDS\\CARD_SLOT.tga";
constexpr const char* CARD_SCRIPT = "DATA\\CARDS\\%s.CSF";
constexpr const char* CARD_TEXT_PREFIX = "CS_";
constexpr u32 CARD_PATH_SIZE = 128;
constexpr u32 SCRIPT_SIDE_STEP = 100;

// UNITPLACEMENT: which squads a card may be played on, relative to the local player.
constexpr u8 PLACEMENT_OWN = 1;
constexpr u8 PLACEMENT_ENEMY = 2;

constexpr float BOUNCE_GRAVITY = 2.2f;
constexpr float BOUNCE_RESTITUTION = 0.73f;
constexpr float BOUNCE_REST_SPEED = 1.0f;

// The card variables a card script is given, in order, and the end of the list.
enum eCardVariable : u32
{
    eCardSquad,
    eCardX,
    eCardY,
    eCardSide,
    eCardEnemySide,
    eCardVariableCount
};
constexpr const char* CARD_VARIABLE_NAMES[eCardVariableCount] = {"gCardSquad", "gCardX", "gCardY",
                                                                 "gCardSide", "gCardEnemySide"};

// The card of a deck value (card index + 1, 0 empty); a value beyond the table is the data's
// fault here: decks that come from outside are checked where they arrive.
const TCardDef* DeckCard(u32 value)
{
    if (value == 0 || gSideData == nullptr || gSideData->mCardTable == nullptr)
    {
        return nullptr;
    }
    VASSERT(value <= gSideData->mCardTable->mCardCount);
    return gSideData->mCardTable->GetCard(value - 1);
}

CVTexture* CardTexture(const char* format, const TCardDef* card)
{
    char path[CARD_PATH_SIZE];
    snprintf(path, sizeof(path), format, card->mName);
    return GetTexture(path, 0, -1, false);
}

// The card buttons' presses, before the battle screen's own handler sees them.
bool CardButtonHandler(TUIEvent* event)
{
    if (gBattleDisplay == nullptr || gUIManager == nullptr)
    {
        return false;
    }
    const CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source == nullptr || source->mUserValue >= DISPLAY_CARD_SLOTS ||
        gBattleDisplay->mCardSlots[gBattleDisplay->mOwnSide][source->mUserValue].button != source)
    {
        return false;
    }
    gBattleDisplay->PressCardSlot(source->mUserValue, event->mArg);
    return true;
}
} // namespace

// A deck value of the peer: empty, or a card of the table the army owns.
bool IsOwnedDeckValue(const CArmy& army, u32 value)
{
    if (value == 0)
    {
        return true;
    }
    const u32 cards = gSideData != nullptr && gSideData->mCardTable != nullptr
                          ? gSideData->mCardTable->mCardCount
                          : 0;
    return value <= cards && value <= MAX_CARDS && army.mCards[value - 1] > 0;
}

bool IsDeckCommandValid(const CArmy armies[DISPLAY_SIDES], const SBattleCommand& command)
{
    if (command.mSide >= DISPLAY_SIDES)
    {
        return false;
    }
    for (u32 i = 0; i < DECK_SLOTS; ++i)
    {
        if (!IsOwnedDeckValue(armies[command.mSide], command.mArgs[1 + i]))
        {
            return false;
        }
    }
    return true;
}

bool IsCardCommandValid(const CArmy armies[DISPLAY_SIDES], const SBattleCommand& command)
{
    if (command.mSide >= DISPLAY_SIDES || command.mArgs[0] >= DISPLAY_CARD_SLOTS)
    {
        return false;
    }
    const u32 value = armies[command.mSide].mDeck[command.mArgs[0]];
    return value != 0 && IsOwnedDeckValue(armies[command.mSide], value);
}

void CBattleDisplay::CreateCardSlots(bool freeFirst, bool showAll)
{
    SCardSlot* slots = mCardSlots[mOwnSide];
    if (freeFirst)
    {
        for (u32 i = 0; i < DISPLAY_CARD_SLOTS; ++i)
        {
            delete slots[i].button;
            slots[i].button = nullptr;
        }
        if (gUIManager != nullptr && gUIManager->FindObject("CARDSLOT0") != nullptr)
        {
            FatalError("Still kicking about...");
        }
    }
    u32 bonus = 0;
    const CArmy& army = mArmies[mOwnSide];
    for (const SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        if (slot.mInUse && slot.mArmyIndex < army.mSquadCount)
        {
            const s32 stat = army.mSquads[slot.mArmyIndex].GetStat(eStatCardBonus);
            bonus += stat > 0 ? u32(stat) : 0;
        }
    }
    mCardCount = bonus > DISPLAY_CARD_SLOTS ? DISPLAY_CARD_SLOTS
                 : bonus < MIN_CARD_SLOTS   ? MIN_CARD_SLOTS
                                            : bonus;
    for (u32 i = 0; i < DISPLAY_CARD_SLOTS; ++i)
    {
        BuildCardSlot(i, showAll);
    }
}

// Slot i of the own side: its card, picture, button and whether it may be played now.
void CBattleDisplay::BuildCardSlot(u32 i, bool showAll)
{
    SCardSlot& slot = mCardSlots[mOwnSide][i];
    slot.card = DeckCard(mArmies[mOwnSide].mDeck[i]);
    const bool usable = i < mCardCount && slot.card != nullptr;
    CWideString tip;
    char icon[CARD_PATH_SIZE];
    if (usable)
    {
        slot.texture = CardTexture(CARD_PICTURE, slot.card);
        snprintf(icon, sizeof(icon), CARD_ICON, slot.card->mName);
        if (gStringStore != nullptr)
        {
            tip.Set(gStringStore->GetNumberedString(CARD_TEXT_PREFIX, s32(slot.card->mStringId)));
        }
    }
    else
    {
        snprintf(icon, sizeof(icon), "%s", EMPTY_CARD_ICON);
    }
    if (slot.button == nullptr)
    {
        char name[UI_NAME_SIZE];
        snprintf(name, sizeof(name), CARD_BUTTON_NAME, i);
        slot.button = new CUIButton(this, CARD_BUTTON_ID_BASE + i, 0, 0, 0, 0, nullptr);
        slot.button->SetName(name);
        slot.button->AddHandler(CardButtonHandler);
    }
    CUIButton* button = slot.button;
    if (mCardTemplate != nullptr)
    {
        const s32 width = mCardTemplate->mRect.right - mCardTemplate->mRect.left;
        const s32 height = mCardTemplate->mRect.bottom - mCardTemplate->mRect.top;
        const RECT rect{mCardTemplate->mRect.left + s32(i) * width, mCardTemplate->mRect.top,
                        mCardTemplate->mRect.left + s32(i + 1) * width,
                        mCardTemplate->mRect.top + height};
        button->SetRect(&rect);
    }
    button->mUserValue = i;
    button->mTexture = GetTexture(icon, 0, -1, false);
    button->SetString(tip, 0);
    button->SetEnabled(i < mCardCount && !slot.played, false);
    button->SetVisible(i < mCardCount || showAll, false);
    slot.playable = slot.card != nullptr && IsCardPlayableNow(*slot.card) ? 1 : 0;
    button->mGreyed = slot.playable ? 0 : 1;
}

// In deployment only cards that need no target and are not placed; in the paused order phase
// all but deployment cards; none while the battle runs.
bool CBattleDisplay::IsCardPlayableNow(const TCardDef& card) const
{
    switch (mPhase)
    {
    case eBattlePhaseDeploy:
        return !card.mPlaced && card.mUnitPlacement == 0;
    case eBattlePhasePaused:
        return !card.mDeployment;
    default:
        return false;
    }
}

void CBattleDisplay::LoadCardTextures(u32 side)
{
    for (u32 i = 0; i < DISPLAY_CARD_SLOTS; ++i)
    {
        SCardSlot& slot = mCardSlots[side][i];
        slot.card = DeckCard(mArmies[side].mDeck[i]);
        slot.texture = slot.card != nullptr ? CardTexture(CARD_PICTURE, slot.card) : nullptr;
    }
}

// The squad a card is aimed at: the one standing on the tile, in deployment the one placed there.
SBattleDisplaySlot* CBattleDisplay::CardTargetSlot(const STilePoint& tile)
{
    return mPhase == eBattlePhaseDeploy ? FindSlotAtTile(tile) : FindSquadSlotAtTile(tile);
}

bool CBattleDisplay::PlayCard(u32 side, u32 index, const SBattleCommand* command)
{
    VASSERT(side < DISPLAY_SIDES && index < DISPLAY_CARD_SLOTS);
    const STilePoint tile = command != nullptr
                                ? STilePoint{s32(command->mArgs[1]), s32(command->mArgs[2])}
                                : mCursorTile;
    if (command == nullptr && index >= mCardCount)
    {
        return false;
    }
    SCardSlot& slot = mCardSlots[side][index];
    if (slot.card == nullptr || mCombat == nullptr)
    {
        return false;
    }
    const TCardDef& card = *slot.card;
    SBattleDisplaySlot* target = nullptr;
    bool allowed = false;
    if (mCombat->IsValidTile(tile))
    {
        target = CardTargetSlot(tile);
        allowed = IsCardTargetAllowed(card, target);
        if (card.mUnitPlacement == 0)
        {
            target = nullptr;
        }
    }
    if (card.mPlaced && !allowed && command == nullptr)
    {
        return false;
    }
    slot.played = 1;
    if (side == mOwnSide)
    {
        mArmedCard = NO_CARD;
        CreateCardSlots(false, true);
    }
    if (IsTwoPlayer() && command == nullptr)
    {
        SBattleCommand play = {};
        play.mId = BATTLE_COMMAND_ID;
        play.mSide = side;
        play.mSubType = eCommandPlayCard;
        play.mArgs[0] = index;
        play.mArgs[1] = u32(tile.x);
        play.mArgs[2] = u32(tile.y);
        if (gQueueBattleCommandHook != nullptr)
        {
            gQueueBattleCommandHook(play);
        }
    }
    else
    {
        StartCardScript(side, index, tile, target);
        if (command != nullptr && side == mOwnSide)
        {
            return allowed;
        }
    }
    AddCardMarker(side, index, tile, target != nullptr ? target->squad : nullptr);
    if (card.mSound != 0 && gSound != nullptr)
    {
        gSound->PlaySample(card.mSound);
    }
    return allowed;
}

// The squad-type and placement rules of a card aimed at what stands on the tile.
bool CBattleDisplay::IsCardTargetAllowed(const TCardDef& card,
                                         const SBattleDisplaySlot* target) const
{
    const CBattleSquad* squad = target != nullptr ? target->squad : nullptr;
    if (card.mSquadTypes != 0)
    {
        const CSquadTemplate* squadTemplate = squad != nullptr ? squad->GetTemplate() : nullptr;
        const s32 type = squadTemplate != nullptr ? squadTemplate->mSquadType : -1;
        if (type < 0 || type >= 32 || (card.mSquadTypes & (1u << u32(type))) == 0)
        {
            return false;
        }
    }
    if (card.mUnitPlacement != 0)
    {
        if (squad == nullptr)
        {
            return false;
        }
        const u8 relative = target->mSide == mOwnSide ? PLACEMENT_OWN : PLACEMENT_ENEMY;
        if ((card.mUnitPlacement & relative) == 0)
        {
            return false;
        }
    }
    return true;
}

// The card's script with its five variables; a card without a script file still counts as
// played.
void CBattleDisplay::StartCardScript(u32 side, u32 index, const STilePoint& tile,
                                     const SBattleDisplaySlot* target)
{
    SCardSlot& slot = mCardSlots[side][index];
    u32 squadId = 0;
    if (target != nullptr && target->squad != nullptr)
    {
        for (u32 i = 0; i < mCombat->mSquadCount[target->mSide]; ++i)
        {
            if (mCombat->mSquad[target->mSide][i] == target->squad)
            {
                squadId = target->mSide * SCRIPT_SIDE_STEP + i;
            }
        }
    }
    const s32 values[eCardVariableCount] = {s32(squadId), tile.x, tile.y,
                                            s32(side * SCRIPT_SIDE_STEP),
                                            s32((1 - side) * SCRIPT_SIDE_STEP)};
    TScriptPredefined variables[eCardVariableCount + 1] = {};
    for (u32 i = 0; i < eCardVariableCount; ++i)
    {
        snprintf(variables[i].name, sizeof(variables[i].name), "%s", CARD_VARIABLE_NAMES[i]);
        variables[i].value = values[i];
    }
    char path[CARD_PATH_SIZE];
    snprintf(path, sizeof(path), CARD_SCRIPT, slot.card->mName);
    delete slot.script;
    slot.script = LoadScriptFile(path, mScriptHandler, variables, false);
}

void CBattleDisplay::RunCardScripts()
{
    for (auto& side : mCardSlots)
    {
        for (SCardSlot& slot : side)
        {
            CScript* script = slot.script;
            if (script == nullptr)
            {
                continue;
            }
            script->Run();
            if (slot.card != nullptr && slot.card->mDuration >= 0 &&
                script->mRunCount >= slot.card->mDuration)
            {
                delete script;
                slot.script = nullptr;
            }
        }
    }
}

// The card deck screen changed the own deck during the battle.
void CBattleDisplay::SetDeckFromArmy(const CArmy* army)
{
    if (IsTwoPlayer())
    {
        SBattleCommand deck = {};
        deck.mId = BATTLE_COMMAND_ID;
        deck.mSide = mOwnSide;
        deck.mSubType = eCommandDeck;
        memcpy(&deck.mArgs[1], army->mDeck, sizeof(army->mDeck));
        if (gQueueBattleCommandHook != nullptr)
        {
            gQueueBattleCommandHook(deck);
        }
    }
    memcpy(mArmies[mOwnSide].mDeck, army->mDeck, sizeof(army->mDeck));
    CreateCardSlots(false, true);
}

// A deck command executing on both machines. The other side's deck comes from the peer: every
// value must be empty or a card of the table that side's army owns, else the command is refused
// and nothing changes.
bool CBattleDisplay::ExecuteDeckCommand(const SBattleCommand& command)
{
    if (!IsDeckCommandValid(mArmies, command))
    {
        LogWarning("Card deck command of side %u refused", command.mSide);
        return false;
    }
    CArmy& army = mArmies[command.mSide];
    memcpy(army.mDeck, &command.mArgs[1], sizeof(army.mDeck));
    if (command.mSide == mOwnSide)
    {
        CreateCardSlots(false, true);
    }
    else
    {
        LoadCardTextures(command.mSide);
    }
    return true;
}

// A card play executing on both machines: the slot must be one of the side's eight and hold a
// card of its deck that the other side has not played yet; else the command is refused.
bool CBattleDisplay::ExecuteCardCommand(const SBattleCommand& command)
{
    if (!IsCardCommandValid(mArmies, command))
    {
        LogWarning("Card play command of side %u, slot %u refused", command.mSide,
                   command.mArgs[0]);
        return false;
    }
    const u32 side = command.mSide;
    const u32 index = command.mArgs[0];
    SCardSlot& slot = mCardSlots[side][index];
    slot.card = DeckCard(mArmies[side].mDeck[index]);
    if (slot.played && side != mOwnSide)
    {
        LogWarning("Card play command refused: slot %u was played already", index);
        return false;
    }
    PlayCard(side, index, &command);
    return true;
}

// A left press on a card button in deployment or the order phase arms a placed card (a second
// press disarms it) or plays any other at once.
void CBattleDisplay::PressCardSlot(u32 index, s32 mouseButton)
{
    // A right click while deploying opens the deck to change the card.
    if (mouseButton == RIGHT_MOUSE_BUTTON && mPhase == eBattlePhaseDeploy)
    {
        BattleOpenCardScreen();
        return;
    }
    if (mouseButton != 0 || (mPhase != eBattlePhaseDeploy && mPhase != eBattlePhasePaused))
    {
        return;
    }
    const s32 armed = mArmedCard;
    mArmedCard = NO_CARD;
    if (armed == s32(index))
    {
        return;
    }
    const SCardSlot& slot = mCardSlots[mOwnSide][index];
    if (slot.card == nullptr || !slot.playable || slot.played)
    {
        return;
    }
    RefreshOrderToggles();
    mSelectedSquad = NO_SELECTION;
    mSelectionTicks = 0;
    if (slot.card->mPlaced)
    {
        mArmedCard = s32(index);
        return;
    }
    PlayCard(mOwnSide, index, nullptr);
}

void CBattleDisplay::PlayArmedCard()
{
    if (mArmedCard != NO_CARD)
    {
        PlayCard(mOwnSide, u32(mArmedCard), nullptr);
    }
}

// Every frame: only the armed card's button glows.
void CBattleDisplay::HighlightArmedCard()
{
    for (u32 i = 0; i < DISPLAY_CARD_SLOTS; ++i)
    {
        if (CUIButton* button = mCardSlots[mOwnSide][i].button)
        {
            button->mHighlightAlways = s32(i) == mArmedCard ? 1 : 0;
        }
    }
}

void CBattleDisplay::FreeCardSlots()
{
    for (auto& side : mCardSlots)
    {
        for (SCardSlot& slot : side)
        {
            delete slot.script;
            delete slot.button;
            slot = SCardSlot{};
        }
    }
    mArmedCard = NO_CARD;
    mCardCount = 0;
}

void CBattleDisplay::UpdateTileBounce()
{
    if (mBattleMap == nullptr)
    {
        return;
    }
    const s32 width = mBattleMap->GetOrderTileWidth();
    const s32 height = mBattleMap->GetOrderTileHeight();
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            SOrderTile& tile = mBattleMap->GetOrderTile(x, y);
            for (u32 side = 0; side < ORDER_TILE_SIDES; ++side)
            {
                BounceStep(&tile.mMarkerBounce[side], &tile.mMarkerSpeed[side]);
            }
        }
    }
}

// One UI tick of a marker dropped on a tile: it falls, and bounces back with less speed until a
// landing is too slow to rise again, where it rests.
void BounceStep(float* height, float* speed)
{
    if (*height == 0.0f && *speed == 0.0f)
    {
        return;
    }
    *height += *speed;
    if (*height <= 0.0f)
    {
        *height = 0.0f;
        if (std::fabs(*speed) < BOUNCE_REST_SPEED)
        {
            *speed = 0.0f;
            return;
        }
        *speed = -*speed * BOUNCE_RESTITUTION;
    }
    *speed -= BOUNCE_GRAVITY;
}
