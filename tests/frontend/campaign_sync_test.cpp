// The two-player campaign message: its 64-byte little-endian form, the checks of a message from
// the peer (each fault a protocol error with its reason), and the messages between the host's
// and the other player's campaign maps, carried by hand from one side to the other.
#include "campaign_map_fixture.h"
#include "frontend/campaign_sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Encodes messages, passes the bytes to the decoder and checks either the values that come back or
// the reason for refusing them. The decoder asks two callbacks whether an area or a control
// exists; here they stand for a campaign with areas 1 to 4 and a screen whose one control has id
// 7. Bytes does no checking of its own, so it can also build messages that a peer must not send.
// Most refusals are rows of one table, run by a single parameterised test.
bool AreasOneToFour(u32 area)
{
    return area >= 1 && area <= 4;
}

bool ControlSeven(u32 id)
{
    return id == 7;
}

// Fills the data words from the front and leaves the rest zero. The list must not exceed the 14
// words that remain of the 16 after the id and the kind, since the loop has no bound. The result
// is built with an explicit length because the bytes contain zeros.
std::string Bytes(u32 id, u32 kind, std::initializer_list<u32> words)
{
    TCampaignSyncMessage message = {};
    message.mId = id;
    message.mKind = kind;
    u32 i = 0;
    for (u32 w : words)
    {
        message.mWords[i++] = w;
    }
    u8 bytes[CAMPAIGN_SYNC_SIZE];
    EncodeCampaignSync(message, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

TEST(CampaignSyncTest, TheMessageIsSixteenLittleEndianWords)
{
    const std::string bytes = Bytes(CAMPAIGN_SYNC_ID, eSyncAreaSelected, {1, 3, 0xFFFFFFFFu, 258});
    ASSERT_EQ(bytes.size(), 64u);
    // The last word shows the byte order: 258 is 0x0102 and is stored as 2, 1, 0, 0.
    const u8 expected[24] = {0x01, 0x04, 0x4E, 0x9A, 0,    0,    0,    0,    1, 0, 0, 0,
                             3,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 2, 1, 0, 0};
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
    for (size_t i = sizeof(expected); i < bytes.size(); ++i)
    {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    TCampaignSyncMessage read;
    char problem[CAMPAIGN_SYNC_PROBLEM_SIZE] = "";
    ASSERT_TRUE(DecodeCampaignSync(bytes.data(), s32(bytes.size()), AreasOneToFour, ControlSeven,
                                   &read, problem, sizeof(problem)))
        << problem;
    EXPECT_EQ(read.mKind, 0u);
    EXPECT_EQ(read.mWords[1], 3u);
    // All bits set is accepted although no such area exists; it stands for no pending area, -1
    // when read as signed.
    EXPECT_EQ(read.mWords[2], 0xFFFFFFFFu);
    EXPECT_EQ(read.mWords[3], 258u);
}

struct TSyncCase
{
    const char* name;
    std::string bytes;
    bool valid;
    const char* reason; // a part of the problem's text
};

class CampaignSyncCheckTest : public ::testing::TestWithParam<TSyncCase>
{
};

TEST_P(CampaignSyncCheckTest, EveryValueFromThePeerIsChecked)
{
    const TSyncCase& c = GetParam();
    TCampaignSyncMessage read;
    char problem[CAMPAIGN_SYNC_PROBLEM_SIZE] = "";
    // The length comes from the string itself, so the rows of 63 and 65 bytes reach the decoder
    // with their wrong sizes.
    EXPECT_EQ(DecodeCampaignSync(c.bytes.data(), s32(c.bytes.size()), AreasOneToFour, ControlSeven,
                                 &read, problem, sizeof(problem)),
              c.valid);
    EXPECT_NE(std::string(problem).find(c.reason), std::string::npos) << problem;
}

// For kind 0 the words are the show-text flag, the area, the pending area and the random value.
// For kind 1 they are the control id, the event value and the event argument. Rows sit on both
// sides of a limit where there is one: 32767 passes and 32768 fails, 100 passes and 101 fails.
// Each refused row breaks one rule, so its reason points to one check.
const TSyncCase SYNC_CASES[] = {
    {"Area", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 4, 1, 32767}), true, ""},
    {"AreaNone", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 0, 1, 0}), false, "area 0"},
    {"AreaOutOfRange", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 300, 1, 0}), false, "area 300"},
    {"AreaHuge", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 0x80000000u, 1, 0}), false, "area 2147483648"},
    {"PendingOutOfRange", Bytes(CAMPAIGN_SYNC_ID, 0, {1, 2, 9, 0}), false, "pending area 9"},
    {"ShowTextFlag", Bytes(CAMPAIGN_SYNC_ID, 0, {2, 2, 1, 0}), false, "show-text flag 2"},
    {"RandomTooLarge", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 2, 1, 32768}), false, "random value"},
    {"UnusedWordSet", Bytes(CAMPAIGN_SYNC_ID, 0, {0, 2, 1, 0, 5}), false, "unused words"},
    {"Event", Bytes(CAMPAIGN_SYNC_ID, 1, {7, 100, 16}), true, ""},
    {"EventOtherControl", Bytes(CAMPAIGN_SYNC_ID, 1, {8, 0, 0}), false, "control id 8"},
    {"EventValue", Bytes(CAMPAIGN_SYNC_ID, 1, {7, 101, 0}), false, "event value 101"},
    {"EventArgument", Bytes(CAMPAIGN_SYNC_ID, 1, {7, 0, 2}), false, "event argument 2"},
    {"Ready", Bytes(CAMPAIGN_SYNC_ID, 2, {}), true, ""},
    {"ReadyWithData", Bytes(CAMPAIGN_SYNC_ID, 2, {1}), false, "with data"},
    {"StartMovie", Bytes(CAMPAIGN_SYNC_ID, 4, {}), true, ""},
    {"UnknownKind", Bytes(CAMPAIGN_SYNC_ID, 5, {}), false, "kind 5"},
    {"OtherId", Bytes(0x12345678u, 0, {0, 2, 1, 0}), false, "not a campaign message"},
    {"Short", Bytes(CAMPAIGN_SYNC_ID, 2, {}).substr(0, 63), false, "63 bytes"},
    {"Long", Bytes(CAMPAIGN_SYNC_ID, 2, {}) + "x", false, "65 bytes"},
};
// The row's name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, CampaignSyncCheckTest, ::testing::ValuesIn(SYNC_CASES),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
