// The lobby's wire records: what goes out reads back the same, and every malformed or hostile
// record is refused with its reason.
#include "lobby/lobby_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds a valid record through the real writer, which the tests then read back or damage. The
// last-seen time, address and port get non-zero values on purpose: a round trip that returns 0
// shows that they are not sent.
std::vector<u8> Presence(const std::u16string& name, u32 identity, u32 state, u32 partner)
{
    TLobbyPlayer player = {};
    // Names longer than the limit are cut. The player was zeroed first and the copy stops short of
    // the last unit, so the name keeps its terminator.
    std::memcpy(player.mName, name.data(), 2 * std::min<size_t>(name.size(), LOBBY_MAX_NAME_CHARS));
    player.mIdentity = identity;
    player.mState = state;
    player.mPartner = partner;
    player.mLastSeen = 77;
    player.mAddress = 99;
    player.mPort = 7562;
    std::vector<u8> out(LOBBY_PRESENCE_SIZE);
    EXPECT_EQ(WritePresence(player, out.data()), LOBBY_PRESENCE_SIZE);
    return out;
}

// Lays out each word low byte first, as the messages have it on the wire, so the value 6 becomes
// 06 00 00 00. It makes messages that the real writer would refuse.
std::vector<u8> Bytes(std::initializer_list<u32> words)
{
    std::vector<u8> out;
    for (u32 w : words)
    {
        for (int i = 0; i < 4; ++i)
        {
            out.push_back(u8(w >> (8 * i)));
        }
    }
    return out;
}
} // namespace

TEST(LobbyPresence, RoundTripsAndLeavesTheReceiversFieldsEmpty)
{
    // The identity 0x0100000A is stored low byte first as 0A 00 00 01, which reads as 10.0.0.1. It
    // follows the four-byte id and the 44 bytes of the name.
    const std::vector<u8> wire = Presence(u"Ulrike", 0x0100000A, LOBBY_STATE_HOSTING, 0x0200000A);
    EXPECT_EQ(wire[0], 0x01);
    EXPECT_EQ(wire[3], 0xFE);
    EXPECT_EQ(wire[4], 'U');
    EXPECT_EQ(wire[4 + 44], 0x0A); // identity in network order
    EXPECT_EQ(wire[4 + 52], 0);    // last-seen sent as 0
    EXPECT_EQ(wire[4 + 64], 0);    // port sent as 0
    // Left without values on purpose: the zeros checked below have to be written by ReadPresence
    // itself.
    TLobbyPlayer read;
    ASSERT_EQ(ReadPresence(wire.data(), u32(wire.size()), &read), eLobbyReadOk);
    EXPECT_EQ(std::u16string(read.mName), u"Ulrike");
    EXPECT_EQ(read.mIdentity, 0x0100000Au);
    EXPECT_EQ(read.mState, LOBBY_STATE_HOSTING);
    EXPECT_EQ(read.mPartner, 0x0200000Au);
    EXPECT_EQ(read.mLastSeen, 0u);
    EXPECT_EQ(read.mAddress, 0u);
    EXPECT_EQ(read.mPort, 0u);
}

TEST(LobbyPresence, ATwentyOneCharacterNameFits)
{
    // The longest name fills its field up to the last unit, which the terminator needs.
    const std::u16string name(LOBBY_MAX_NAME_CHARS, u'x');
    const std::vector<u8> wire = Presence(name, 1, LOBBY_STATE_LOBBY, 0);
    TLobbyPlayer read;
    ASSERT_EQ(ReadPresence(wire.data(), u32(wire.size()), &read), eLobbyReadOk);
    EXPECT_EQ(std::u16string(read.mName), name);
}

TEST(LobbyPresence, MalformedRecordsAreRefused)
{
    struct TCase
    {
        const char* what;
        u32 at; // byte to change, or size to cut to when cut is set
        u8 value;
        bool cut;
        eLobbyReadResult expected;
    };
    // The order of the checks shows in the short rows: four bytes hold the id and fail on size,
    // while no bytes at all fail on the id. The byte at 4 + 2 is the low half of the name's second
    // character.
    const TCase cases[] = {
        {"short", LOBBY_PRESENCE_SIZE - 1, 0, true, eLobbyReadBadSize},
        {"id only", 4, 0, true, eLobbyReadBadSize},
        {"nothing", 0, 0, true, eLobbyReadWrongId},
        {"other id", 0, 0x02, false, eLobbyReadWrongId},
        {"control character in the name", 4 + 2, 0x07, false, eLobbyReadBadName},
        {"unknown state", 4 + 48, 0x05, false, eLobbyReadBadState},
        {"name without terminator", 0, 0, false, eLobbyReadUnterminated},
    };
    for (const TCase& c : cases)
    {
        std::vector<u8> wire = Presence(u"Ab", 1, LOBBY_STATE_LOBBY, 0);
        if (c.cut)
        {
            wire.resize(c.at);
        }
        else if (std::string(c.what) == "name without terminator")
        {
            // Steps by two and writes just the low bytes. The high bytes stay 0, so every unit of
            // the field becomes a plain 'z', the terminator included.
            for (u32 i = 0; i < 2 * LOBBY_PLAYER_NAME_SIZE; i += 2)
            {
                wire[4 + i] = 'z';
            }
        }
        else
        {
            wire[c.at] = c.value;
        }
        TLobbyPlayer read = {};
        // A recognisable value, so that a partial write by a refused read would show.
        read.mState = 123;
        EXPECT_EQ(ReadPresence(wire.data(), u32(wire.size()), &read), c.expected) << c.what;
        EXPECT_EQ(read.mState, 123u) << c.what << ": a refused record changes nothing";
    }
    std::vector<u8> longer = Presence(u"Ab", 1, LOBBY_STATE_LOBBY, 0);
    // The size must match exactly. One byte too many is refused just like one too few, even though
    // the record in front is valid.
    longer.push_back(0);
    TLobbyPlayer read;
    EXPECT_EQ(ReadPresence(longer.data(), u32(longer.size()), &read), eLobbyReadBadSize);
}

TEST(LobbyChat, TheLongestLineFitsOneDatagramAndReadsBack)
{
    // "[name] " with a 21-character name and 200 typed characters.
    const std::u16string line =
        u"[" + std::u16string(21, u'n') + u"] " + std::u16string(200, u'\u00e9');
    u8 buffer[LOBBY_MESSAGE_BUFFER_SIZE];
    const u32 size = WriteChatLine(LOBBY_CHAT_MESSAGE, line.c_str(), buffer, sizeof(buffer));
    // The line has 1 + 21 + 2 + 200 = 224 characters. With the terminator and the four-byte id
    // that makes 4 + 2 * 225 = 454 bytes.
    ASSERT_EQ(size, 4 + 2 * (line.size() + 1));
    EXPECT_LT(size, LOBBY_MESSAGE_BUFFER_SIZE);
    char16_t text[LOBBY_MESSAGE_BUFFER_SIZE / 2];
    ASSERT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, size, text, LOBBY_MESSAGE_BUFFER_SIZE / 2),
              eLobbyReadOk);
    EXPECT_EQ(std::u16string(text), line);
    // Lobby chat and campaign chat share one layout and differ in their id, so a reader asked for
    // the other kind must refuse a well-formed line.
    EXPECT_EQ(ReadChatLine(LOBBY_CAMPAIGN_CHAT_MESSAGE, buffer, size, text, 256),
              eLobbyReadWrongId);
}

TEST(LobbyChat, MalformedLinesAreRefused)
{
    u8 buffer[LOBBY_MESSAGE_BUFFER_SIZE];
    const u32 size = WriteChatLine(LOBBY_CHAT_MESSAGE, u"hi", buffer, sizeof(buffer));
    char16_t text[8];
    // "hi" takes 4 + 2 * 3 = 10 bytes. Nine bytes split a character, four hold no text at all, and
    // eight lose just the terminator, which has its own result.
    EXPECT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, size - 1, text, 8), eLobbyReadBadSize);
    EXPECT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, 4, text, 8), eLobbyReadBadSize);
    EXPECT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, size - 2, text, 8), eLobbyReadUnterminated);
    // The output size counts characters including the terminator, so "hi" needs 3 and does not fit
    // in 2.
    EXPECT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, size, text, 2), eLobbyReadBadSize);
    // A line break is a control character, so it is refused even inside an otherwise valid line.
    buffer[4] = '\n';
    EXPECT_EQ(ReadChatLine(LOBBY_CHAT_MESSAGE, buffer, size, text, 8), eLobbyReadBadName);
    // This line would need 4 + 2 * 301 = 606 bytes. The writer returns 0 and does not send a
    // shortened line.
    const std::u16string tooLong(300, u'a');
    EXPECT_EQ(WriteChatLine(LOBBY_CHAT_MESSAGE, tooLong.c_str(), buffer, sizeof(buffer)), 0u);
}

TEST(LobbyCampaignMessage, EachSubTypeRoundTrips)
{
    for (u32 subType = 0; subType < eCampaignSubTypeCount; ++subType)
    {
        u8 buffer[LOBBY_MESSAGE_BUFFER_SIZE];
        const bool named = CampaignSubTypeHasName(subType);
        // The name is passed for every sub-type, but those without one leave it out. The size is 8
        // bytes for the two words, or 8 + 5 + 1 = 14 with "#duel" and its terminator.
        const u32 size = WriteCampaignMessage(subType, "#duel", buffer, sizeof(buffer));
        ASSERT_EQ(size, named ? 9u + 5u : 8u) << subType;
        u32 read = 99;
        char name[LOBBY_CAMPAIGN_NAME_SIZE];
        ASSERT_EQ(ReadCampaignMessage(buffer, size, &read, name), eLobbyReadOk) << subType;
        EXPECT_EQ(read, subType);
        // For a sub-type without a name the reader sets an empty string, so the caller never sees
        // old content.
        EXPECT_STREQ(name, named ? "#duel" : "");
    }
}

TEST(LobbyCampaignMessage, HostileNamesAndShapesAreRefused)
{
    struct TCase
    {
        std::vector<u8> bytes;
        eLobbyReadResult expected;
    };
    // Skips the writer's own check of the name, so that the reader can be tested with names the
    // writer would not send. Without the terminator the text runs to the very end of the message.
    auto named = [](u32 subType, const std::string& name, bool terminate = true)
    {
        std::vector<u8> out = Bytes({LOBBY_CAMPAIGN_MESSAGE, subType});
        out.insert(out.end(), name.begin(), name.end());
        if (terminate)
        {
            out.push_back(0);
        }
        return out;
    };
    std::vector<u8> embedded = named(0, "ab");
    // Byte 9 is the 'b' of "ab". The text now ends before the message does, and the reader reports
    // that as unterminated too.
    embedded[9] = 0;
    // Sub-type 0 without a name and sub-type 1 with an extra word both fail on size, since the
    // sub-type decides whether a name follows. A name of LOBBY_CAMPAIGN_NAME_SIZE characters is
    // one too long, as that size includes the terminator.
    const TCase cases[] = {
        {named(0, "..\\..\\Config"), eLobbyReadBadName},
        {named(2, "a/b"), eLobbyReadBadName},
        {named(4, "a\\b"), eLobbyReadBadName},
        {named(0, ".."), eLobbyReadBadName},
        {named(0, "c:x"), eLobbyReadBadName},
        {named(0, "x\x01y"), eLobbyReadBadName},
        {named(0, ""), eLobbyReadBadName},
        {named(0, std::string(LOBBY_CAMPAIGN_NAME_SIZE, 'a')), eLobbyReadBadName},
        {named(0, "abc", false), eLobbyReadUnterminated},
        {embedded, eLobbyReadUnterminated},
        {Bytes({LOBBY_CAMPAIGN_MESSAGE, 0}), eLobbyReadBadSize},
        {Bytes({LOBBY_CAMPAIGN_MESSAGE, 1, 0}), eLobbyReadBadSize},
        {Bytes({LOBBY_CAMPAIGN_MESSAGE, 6}), eLobbyReadBadSubType},
        {Bytes({LOBBY_CAMPAIGN_MESSAGE, 0xFFFFFFFFu}), eLobbyReadBadSubType},
        {Bytes({LOBBY_CAMPAIGN_MESSAGE}), eLobbyReadBadSize},
        {Bytes({LOBBY_CAMPAIGN_CHAT_MESSAGE, 1}), eLobbyReadWrongId},
    };
    for (const TCase& c : cases)
    {
        // The value 77 must survive each refusal, so a caller's sub-type is not changed by a
        // message that was not accepted.
        u32 subType = 77;
        char name[LOBBY_CAMPAIGN_NAME_SIZE] = "kept";
        EXPECT_EQ(ReadCampaignMessage(c.bytes.data(), u32(c.bytes.size()), &subType, name),
                  c.expected)
            << c.bytes.size();
        EXPECT_EQ(subType, 77u);
    }
    // The counterpart to the over-long name above: one at the limit is still read.
    const std::string longest(LOBBY_MAX_CAMPAIGN_NAME_CHARS, 'a');
    const std::vector<u8> fits = named(2, longest);
    u32 subType;
    char name[LOBBY_CAMPAIGN_NAME_SIZE];
    EXPECT_EQ(ReadCampaignMessage(fits.data(), u32(fits.size()), &subType, name), eLobbyReadOk);
    u8 buffer[LOBBY_MESSAGE_BUFFER_SIZE];
    // The writer applies the name rule as well and reports it with a size of 0, so callers have to
    // check the size before they send.
    EXPECT_EQ(WriteCampaignMessage(0, "../x", buffer, sizeof(buffer)), 0u);
}
