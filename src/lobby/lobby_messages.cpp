// The lobby's wire records, written and read field by field in little-endian order, each reader
// checking the whole record first.
#include "lobby/lobby_messages.h"

#include <cstring>

namespace
{
// Converts lobby records between memory and bytes through the small Put and Get helpers, so that
// the id, state and text come out the same whatever the host's byte order. Each reader tests the
// id first, then the size, then the contents, and returns the reason for the first rule that
// fails. IsCampaignFolderName serves both directions, so the writer refuses the same names as the
// reader. No state is kept between calls.
constexpr char16_t FIRST_PRINTABLE = 0x20;
constexpr char16_t DELETE_CHAR = 0x7F;
// Offsets count from the player record, which starts 4 bytes into the datagram, after the id. The
// name's 22 two-byte units fill bytes 0 to 43.
constexpr u32 NAME_OFFSET = 0;
constexpr u32 IDENTITY_OFFSET = 44;
constexpr u32 STATE_OFFSET = 48;
constexpr u32 PARTNER_OFFSET = 56;

void PutU32(u8* out, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
    {
        // Lowest byte first: 0x1000 goes out as 00 10 00 00.
        out[i] = u8(value >> (8 * i));
    }
}

u32 GetU32(const u8* in)
{
    // Each byte is widened to u32 before its shift; as a signed int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24;
}

// The address fields travel as the four bytes of the address in network order, which the
// record keeps as it is.
void PutRaw32(u8* out, u32 value)
{
    std::memcpy(out, &value, 4);
}

u32 GetRaw32(const u8* in)
{
    u32 value;
    std::memcpy(&value, in, 4);
    return value;
}

char16_t GetChar(const u8* in)
{
    return char16_t(in[0] | in[1] << 8);
}

bool IsPrintable(char16_t c)
{
    // Units from 0x80 up pass, so names and chat are not limited to ASCII. A zero unit fails,
    // which lets ReadChatLine refuse a terminator in the middle of a line.
    return c >= FIRST_PRINTABLE && c != DELETE_CHAR;
}
} // namespace

const char* LobbyReadResultText(eLobbyReadResult result)
{
    switch (result)
    {
    case eLobbyReadOk:
        return "ok";
    case eLobbyReadWrongId:
        return "wrong message id";
    case eLobbyReadBadSize:
        return "wrong size";
    case eLobbyReadUnterminated:
        return "text not terminated";
    case eLobbyReadBadState:
        return "unknown player state";
    case eLobbyReadBadSubType:
        return "unknown campaign message";
    case eLobbyReadBadName:
        return "bad name";
    }
    return "unknown";
}

u32 LobbyMessageId(const u8* data, u32 size)
{
    // None of the message ids is 0, so a message too short to hold an id is refused by the readers
    // as eLobbyReadWrongId before they touch its bytes.
    return size < 4 ? 0 : GetU32(data);
}

bool IsLobbyPlayerState(u32 state)
{
    return state == LOBBY_STATE_LOBBY || state == LOBBY_STATE_HOSTING ||
           state == LOBBY_STATE_JOINING || state == LOBBY_STATE_LEAVING;
}

u32 WritePresence(const TLobbyPlayer& player, u8* out)
{
    std::memset(out, 0, LOBBY_PRESENCE_SIZE);
    PutU32(out, LOBBY_PRESENCE_MESSAGE);
    u8* record = out + 4;
    // Stops after 21 units at most, so the last unit of the field keeps the zero from the memset
    // and ReadPresence finds a terminator.
    for (u32 i = 0; i < LOBBY_MAX_NAME_CHARS && player.mName[i] != 0; ++i)
    {
        record[NAME_OFFSET + 2 * i] = u8(player.mName[i]);
        record[NAME_OFFSET + 2 * i + 1] = u8(player.mName[i] >> 8);
    }
    PutRaw32(record + IDENTITY_OFFSET, player.mIdentity);
    PutU32(record + STATE_OFFSET, player.mState);
    PutRaw32(record + PARTNER_OFFSET, player.mPartner);
    return LOBBY_PRESENCE_SIZE;
}

eLobbyReadResult ReadPresence(const u8* data, u32 size, TLobbyPlayer* player)
{
    if (LobbyMessageId(data, size) != LOBBY_PRESENCE_MESSAGE)
    {
        return eLobbyReadWrongId;
    }
    // The exact size is what makes the fixed offsets below stay inside the datagram.
    if (size != LOBBY_PRESENCE_SIZE)
    {
        return eLobbyReadBadSize;
    }
    const u8* record = data + 4;
    // The fields are gathered in a local record and copied out at the end, so a refused datagram
    // leaves the caller's player as it was.
    TLobbyPlayer read = {};
    u32 length = 0;
    while (length < LOBBY_PLAYER_NAME_SIZE && GetChar(record + 2 * length) != 0)
    {
        read.mName[length] = GetChar(record + 2 * length);
        if (!IsPrintable(read.mName[length]))
        {
            return eLobbyReadBadName;
        }
        ++length;
    }
    // All 22 units were filled without a zero among them. A 21-character name ends the loop at
    // length 21 and passes.
    if (length == LOBBY_PLAYER_NAME_SIZE)
    {
        return eLobbyReadUnterminated;
    }
    read.mIdentity = GetRaw32(record + IDENTITY_OFFSET);
    read.mState = GetU32(record + STATE_OFFSET);
    read.mPartner = GetRaw32(record + PARTNER_OFFSET);
    if (!IsLobbyPlayerState(read.mState))
    {
        return eLobbyReadBadState;
    }
    *player = read;
    return eLobbyReadOk;
}

u32 WriteChatLine(u32 id, const char16_t* text, u8* out, u32 outSize)
{
    u32 length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    // The id, the text and its terminator: "Hi" takes 4 + 2 * 3 = 10 bytes. The size is checked
    // before the first byte is written.
    const u32 size = 4 + 2 * (length + 1);
    if (size > outSize || size > LOBBY_MESSAGE_BUFFER_SIZE)
    {
        return 0;
    }
    PutU32(out, id);
    for (u32 i = 0; i <= length; ++i)
    {
        out[4 + 2 * i] = u8(text[i]);
        out[4 + 2 * i + 1] = u8(text[i] >> 8);
    }
    return size;
}

eLobbyReadResult ReadChatLine(u32 id, const u8* data, u32 size, char16_t* text, u32 textSize)
{
    if (LobbyMessageId(data, size) != id)
    {
        return eLobbyReadWrongId;
    }
    // Six bytes are the id and a lone terminator, an empty line. An odd text length would split a
    // unit, and more than textSize units would overrun text.
    if (size < 6 || (size - 4) % 2 != 0 || (size - 4) / 2 > textSize)
    {
        return eLobbyReadBadSize;
    }
    const u32 units = (size - 4) / 2;
    if (GetChar(data + 4 + 2 * (units - 1)) != 0)
    {
        return eLobbyReadUnterminated;
    }
    for (u32 i = 0; i + 1 < units; ++i)
    {
        const char16_t c = GetChar(data + 4 + 2 * i);
        if (!IsPrintable(c))
        {
            return eLobbyReadBadName;
        }
        text[i] = c;
    }
    text[units - 1] = 0;
    return eLobbyReadOk;
}

bool CampaignSubTypeHasName(u32 subType)
{
    return subType == eCampaignOwned || subType == eCampaignChoice || subType == eCampaignStart;
}

bool IsCampaignFolderName(const char* name, u32 length)
{
    if (length == 0 || length > LOBBY_MAX_CAMPAIGN_NAME_CHARS)
    {
        return false;
    }
    for (u32 i = 0; i < length; ++i)
    {
        // Read as unsigned, so bytes from 0x80 up are refused even where char is signed.
        const u8 c = u8(name[i]);
        if (c < FIRST_PRINTABLE || c >= DELETE_CHAR || c == '\\' || c == '/' || c == ':')
        {
            return false;
        }
        // A single dot inside a name is accepted: "a.b" passes, "a..b" does not.
        if (c == '.' && i + 1 < length && name[i + 1] == '.')
        {
            return false;
        }
    }
    return true;
}

u32 WriteCampaignMessage(u32 subType, const char* name, u8* out, u32 outSize)
{
    const bool hasName = CampaignSubTypeHasName(subType);
    const u32 length = hasName ? u32(std::strlen(name)) : 0;
    if (hasName && !IsCampaignFolderName(name, length))
    {
        return 0;
    }
    // The name's terminator travels too: a four-letter name gives 8 + 4 + 1 = 13 bytes.
    const u32 size = LOBBY_CAMPAIGN_HEADER_SIZE + (hasName ? length + 1 : 0);
    if (size > outSize)
    {
        return 0;
    }
    PutU32(out, LOBBY_CAMPAIGN_MESSAGE);
    PutU32(out + 4, subType);
    if (hasName)
    {
        std::memcpy(out + LOBBY_CAMPAIGN_HEADER_SIZE, name, length + 1);
    }
    return size;
}

eLobbyReadResult ReadCampaignMessage(const u8* data, u32 size, u32* subType, char* name)
{
    if (LobbyMessageId(data, size) != LOBBY_CAMPAIGN_MESSAGE)
    {
        return eLobbyReadWrongId;
    }
    if (size < LOBBY_CAMPAIGN_HEADER_SIZE)
    {
        return eLobbyReadBadSize;
    }
    const u32 type = GetU32(data + 4);
    if (type >= eCampaignSubTypeCount)
    {
        return eLobbyReadBadSubType;
    }
    // From here on a refused message leaves name empty, while subType is written on success alone.
    name[0] = 0;
    if (!CampaignSubTypeHasName(type))
    {
        if (size != LOBBY_CAMPAIGN_HEADER_SIZE)
        {
            return eLobbyReadBadSize;
        }
        *subType = type;
        return eLobbyReadOk;
    }
    // Without this test the length below would wrap around to a huge unsigned value.
    if (size == LOBBY_CAMPAIGN_HEADER_SIZE)
    {
        return eLobbyReadBadSize;
    }
    const u32 length = size - LOBBY_CAMPAIGN_HEADER_SIZE - 1;
    const char* text = reinterpret_cast<const char*>(data + LOBBY_CAMPAIGN_HEADER_SIZE);
    // The last byte must be the first zero. For 13 bytes the length is 4: byte 12 has to be zero
    // and bytes 8 to 11 must not be.
    if (data[size - 1] != 0 || std::memchr(text, 0, length) != nullptr)
    {
        return eLobbyReadUnterminated;
    }
    if (!IsCampaignFolderName(text, length))
    {
        return eLobbyReadBadName;
    }
    std::memcpy(name, text, length + 1);
    *subType = type;
    return eLobbyReadOk;
}
