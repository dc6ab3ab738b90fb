// The lobby's wire records: the presence and chat datagrams that every lobby sends on the local
// network and to the online players, and the campaign chat line and campaign message that the
// two paired lobbies exchange on the reliable channel. Every record opens with its u32 message
// id; all fields are little-endian.
//
// Everything here comes from other machines, so each reader checks the whole record before the
// lobby uses any of it: lengths, terminators, the player's state, and a campaign folder name that
// must be a plain, bounded folder name (it names a folder of this machine). A reader that refuses
// a record says why in its result; the record is then skipped.
#pragma once

#include "kernel/types.h"

#include <cstddef>

constexpr u32 LOBBY_PRESENCE_MESSAGE = 0xFEED0901u;
constexpr u32 LOBBY_CHAT_MESSAGE = 0xFEED7702u;
constexpr u32 LOBBY_CAMPAIGN_CHAT_MESSAGE = 0xFEEDCA77u;
constexpr u32 LOBBY_CAMPAIGN_MESSAGE = 0xFEEDCA1Fu;

constexpr u32 LOBBY_MESSAGE_BUFFER_SIZE = 512;
constexpr u32 LOBBY_PLAYER_NAME_SIZE = 22; // UTF-16 units, terminator included
constexpr u32 LOBBY_MAX_NAME_CHARS = LOBBY_PLAYER_NAME_SIZE - 1;
constexpr u32 LOBBY_PLAYER_RECORD_SIZE = 68;
constexpr u32 LOBBY_PRESENCE_SIZE = 4 + LOBBY_PLAYER_RECORD_SIZE;
constexpr u32 LOBBY_CAMPAIGN_NAME_SIZE = 256;
constexpr u32 LOBBY_MAX_CAMPAIGN_NAME_CHARS = LOBBY_CAMPAIGN_NAME_SIZE - 1;
constexpr u32 LOBBY_CAMPAIGN_HEADER_SIZE = 8;

// Player states.
constexpr u32 LOBBY_STATE_NONE = 0;
constexpr u32 LOBBY_STATE_LOBBY = 1;
constexpr u32 LOBBY_STATE_HOSTING = 0x1000;
constexpr u32 LOBBY_STATE_JOINING = 0x2002;
constexpr u32 LOBBY_STATE_LEAVING = 0xF0000002u;

// Campaign message sub-types.
enum eLobbyCampaignSubType : u32
{
    eCampaignOwned = 0,
    eCampaignAccepted = 1,
    eCampaignChoice = 2,
    eCampaignJoinerAccepts = 3,
    eCampaignStart = 4,
    eCampaignStartConfirmed = 5,
    eCampaignSubTypeCount
};

// One player, 68 bytes as it travels in the presence datagram.
struct TLobbyPlayer
{
    char16_t mName[LOBBY_PLAYER_NAME_SIZE];
    u32 mIdentity; // IPv4 address, network order
    u32 mState;
    u32 mLastSeen; // written by the receiver
    u32 mPartner;  // identity of the partner as this player knows it; 0 = none
    u32 mAddress;  // written by the receiver
    u16 mPort;     // written by the receiver, host order
    u16 mZero;
};
static_assert(sizeof(TLobbyPlayer) == LOBBY_PLAYER_RECORD_SIZE);
static_assert(offsetof(TLobbyPlayer, mIdentity) == 44 && offsetof(TLobbyPlayer, mPort) == 64);

enum eLobbyReadResult
{
    eLobbyReadOk,
    eLobbyReadWrongId,
    eLobbyReadBadSize,
    eLobbyReadUnterminated,
    eLobbyReadBadState,
    eLobbyReadBadSubType,
    eLobbyReadBadName,
};

// What a refusal means, for the log.
const char* LobbyReadResultText(eLobbyReadResult result);

// The first word of a message; 0 when it is shorter than a word.
u32 LobbyMessageId(const u8* data, u32 size);

// A known state of the state field.
bool IsLobbyPlayerState(u32 state);

// {LOBBY_PRESENCE_MESSAGE, player} into out (LOBBY_PRESENCE_SIZE bytes): last-seen, address and
// port go out as 0. Returns the size.
u32 WritePresence(const TLobbyPlayer& player, u8* out);
// A presence datagram: its exact size, a name terminated within its field and made of printable
// characters, a known state. The receiver's fields are zeroed.
eLobbyReadResult ReadPresence(const u8* data, u32 size, TLobbyPlayer* player);

// A chat datagram or a campaign chat line: id, then the UTF-16 text and its terminator. Returns
// the size, 0 when it does not fit the buffer (LOBBY_MESSAGE_BUFFER_SIZE at most).
u32 WriteChatLine(u32 id, const char16_t* text, u8* out, u32 outSize);
// Reads a chat line of the id: whole UTF-16 units, terminated by the last one, into text
// (textSize units, the terminator included; the line must fit).
eLobbyReadResult ReadChatLine(u32 id, const u8* data, u32 size, char16_t* text, u32 textSize);

// A campaign message; name only for sub-types 0, 2 and 4 (null otherwise). Returns the size, 0
// for a name that is no campaign folder name.
u32 WriteCampaignMessage(u32 subType, const char* name, u8* out, u32 outSize);
// Reads a campaign message: a known sub-type, exactly 8 bytes without a name, or a name that is
// a campaign folder name (IsCampaignFolderName) terminated by the last byte. name gets
// LOBBY_CAMPAIGN_NAME_SIZE bytes; it is empty for sub-types without one.
eLobbyReadResult ReadCampaignMessage(const u8* data, u32 size, u32* subType, char* name);
// Whether a sub-type carries a campaign name.
bool CampaignSubTypeHasName(u32 subType);

// A campaign folder name as a peer may name one: 1 to LOBBY_MAX_CAMPAIGN_NAME_CHARS printable
// ASCII characters, none of them "\", "/" or ":", and no "..".
bool IsCampaignFolderName(const char* name, u32 length);
