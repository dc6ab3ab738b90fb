// Cards: actions a player plays in battle. A card file (the campaign's own "CARDS.TXT", or
// "DATA\CARDS.TXT" outside campaigns) holds one chunk per card; CSideData::LoadCards replaces the
// card table with a file's definitions. An army owns cards by definition index and keeps a deck
// of up to 8 of them, so its counts refer to whichever table is loaded.
#pragma once

#include "kernel/types.h"

class CArmy;

constexpr u32 MAX_CARDS = 128;
// A card file holds at most this many cards.
constexpr u32 MAX_CARDS_IN_FILE = MAX_CARDS - 1;
constexpr u32 CARD_NAME_SIZE = 32;
constexpr u32 MAX_UNIT_PLACEMENT = 3;
constexpr s32 MIN_CARD_SOUND = 1;
constexpr s32 MAX_CARD_SOUND = 255;

constexpr const char* DEFAULT_CARDS_FILE = "DATA\\CARDS.TXT";
// The scripts of the cards: "DATA\CARDS\<name>.CSF".
constexpr const char* CARD_SCRIPT_FOLDER = "DATA\\CARDS";

struct TCardDef
{
    char mName[CARD_NAME_SIZE]; // the chunk name
    u32 mSquadTypes;            // UNITTYPE lines: bit t, playable on squads of type t
    u32 mStringId;              // STRING: text id of the card's name
    s32 mDuration;              // DURATION
    s32 mIndex;                 // its place in the table
    u8 mSound;                  // SFX: sample id, 1 to 255
    u8 mUnitPlacement;          // UNITPLACEMENT, 0 to 3
    bool mDeployment;           // DEPLOYMENT: played in the deployment phase
    bool mPlaced;               // PLACED
    bool mMultiplayer;          // MULTIPLAYER: allowed in two-player battles
};

class CCardTable
{
public:
    TCardDef mCards[MAX_CARDS];
    u32 mCardCount;

    CCardTable();
    // The first card of that name (any case), or -1.
    int FindCard(const char* name) const;
    const TCardDef* GetCard(u32 index) const;
};

// Drops from the army every card it owns that is not allowed in two-player battles: its count
// becomes 0 and every deck slot holding it is emptied.
void RemoveNonMultiplayerCards(CArmy* army);
