// The online service's request addresses and the readers of its answers, on tables of answers
// as the service or a hostile server could send them.
#include "lobby/online_service.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the online service's parsers, URL builders and settings reader on fixed inputs, without
// any network traffic. Address turns dotted text into the number that the answer tests expect, and
// fails the test if the text is refused; Settings supplies the values for the request test. Within
// the list and settings tests one variable is reused from step to step, so a later check can
// depend on what an earlier call left there, and the order of the steps matters.
u32 Address(const char* dotted)
{
    u32 address = 0;
    EXPECT_TRUE(ParseIPv4(dotted, u32(strlen(dotted)), &address)) << dotted;
    return address;
}

// The two passwords differ so that RequestForms can tell them apart: logout must send "out", while
// the list, ping and metric requests send "svc".
TOnlineSettings Settings()
{
    TOnlineSettings settings = {};
    strcpy(settings.mServiceUrl, "http://127.0.0.1:8080/zirur_idizezir/wexvandre");
    strcpy(settings.mServicePassword, "svc");
    strcpy(settings.mLogoutPassword, "out");
    return settings;
}
} // namespace

TEST(OnlineService, StatusCodes)
{
    // A code is one or two characters, each a digit or a minus, and the number is read as far as
    // it goes: "1-" gives 1 and "--" gives 0. Other characters, an empty token or three
    // characters, as in "100" and "-10", give -3.
    const struct
    {
        const char* token;
        s32 code;
    } cases[] = {{"0", 0},    {"12", 12},  {"-1", -1}, {"-", 0},   {"--", 0},  {"1-", 1},  {"", -3},
                 {"100", -3}, {"abc", -3}, {"a", -3},  {"+1", -3}, {"1.", -3}, {"-10", -3}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseStatusCode(c.token, u32(strlen(c.token))), c.code) << c.token;
    }
    // No body at all and a body of nothing but white space are different results. Otherwise the
    // first token decides and the rest is ignored.
    EXPECT_EQ(ReadServiceStatus(nullptr, 0), SERVICE_STATUS_NO_ANSWER);
    EXPECT_EQ(ReadServiceStatus(" \n ", 3), SERVICE_STATUS_MISSING);
    EXPECT_EQ(ReadServiceStatus("  7 rest", 8), 7);
}

TEST(OnlineService, Addresses)
{
    const char* good[] = {"203.0.113.5", "0.0.0.0", "255.255.255.255", "10.0.0.1"};
    for (const char* text : good)
    {
        u32 address;
        ASSERT_TRUE(ParseIPv4(text, u32(strlen(text)), &address)) << text;
        char back[16];
        FormatIPv4(address, back);
        EXPECT_STREQ(back, text);
    }
    EXPECT_EQ(Address("203.0.113.5") & 0xFF, 203u); // network order: first byte first
    // Groups are checked by length as well as value: "1.2.3.0004" is refused although its last
    // group is only 4.
    const char* bad[] = {"",         "1.2.3",   "1.2.3.4.5",  "256.1.1.1", "1..2.3",
                         "1.2.3.4 ", "a.b.c.d", "1.2.3.0004", "-1.2.3.4",  "1.2.3.4x"};
    for (const char* text : bad)
    {
        // The 5 is a marker: a refused text must leave the caller's variable untouched.
        u32 address = 5;
        EXPECT_FALSE(ParseIPv4(text, u32(strlen(text)), &address)) << text;
        EXPECT_EQ(address, 5u);
    }
}

TEST(OnlineService, EveryValueIsPercentEncoded)
{
    char out[64];
    // The last byte is above 0x7F and must come out as the two digits E9, whether char is signed
    // or not.
    ASSERT_TRUE(PercentEncode("a Z-._~9&=?%/\xe9", out, sizeof(out)));
    EXPECT_STREQ(out, "a%20Z-._~9%26%3D%3F%25%2F%E9");
    // Each & becomes three characters, so the result needs 9 plus the terminator: a size of 9
    // fails and 10 is just enough.
    EXPECT_FALSE(PercentEncode("&&&", out, 9));
    EXPECT_TRUE(PercentEncode("&&&", out, 10));
}

TEST(OnlineService, RequestForms)
{
    const TOnlineSettings settings = Settings();
    const std::string base = settings.mServiceUrl;
    char url[ONLINE_REQUEST_SIZE];
    // Unencoded, the & and = in this login would add a parameter x to the request.
    ASSERT_TRUE(MakeLoginUrl(settings, "AB12", "bob&x=1", "p w", url));
    // The std::string on the right makes this compare contents; two char pointers would be
    // compared by address.
    EXPECT_EQ(url, base + "/auth.php?serial_num=AB12&login=bob%26x%3D1&password=p%20w");
    ASSERT_TRUE(MakeLobbyListUrl(settings, url));
    EXPECT_EQ(url, base + "/lobby.php?password=svc");
    ASSERT_TRUE(MakePingUrl(settings, "AB12", url));
    EXPECT_EQ(url, base + "/ping.php?serial_num=AB12&password=svc");
    ASSERT_TRUE(MakeLogoutUrl(settings, "AB12", url));
    EXPECT_EQ(url, base + "/logout.php?pwd=out&serial=AB12");
    ASSERT_TRUE(MakeMetricUrl(settings, "AB12", "Total_Kills", -3, "ADD", url));
    EXPECT_EQ(url, base + "/metrics.php?serial_num=AB12&password=svc&stringName=Total_Kills"
                          "&stringValue=-3&set=ADD");
    // The login alone is as long as the whole buffer. The failure must also empty url, which still
    // holds the metric request from the call before.
    const std::string huge(ONLINE_REQUEST_SIZE, 'x');
    EXPECT_FALSE(MakeLoginUrl(settings, "AB12", huge.c_str(), "p", url));
    EXPECT_STREQ(url, "");
    TOnlineSettings none = {};
    EXPECT_FALSE(MakeLobbyListUrl(none, url));
}

TEST(OnlineService, LoginAnswers)
{
    // Code 0 needs a valid address after it, otherwise the answer turns into -3. An empty body
    // gives -10 and one of only white space gives -1.
    const struct
    {
        const char* body;
        s32 code;
        const char* address;
    } cases[] = {
        {"0 203.0.113.5", 0, "203.0.113.5"},
        {"\n 0\t203.0.113.5\n", 0, "203.0.113.5"},
        {"12", 12, nullptr},
        {"wrong", -3, nullptr},
        {" \n", -1, nullptr},
        {"", -10, nullptr},
        {"0", -3, nullptr}, // accepted without an address
        {"0 not.an.address", -3, nullptr},
        {"0 203.0.113.5.7", -3, nullptr},
    };
    for (const auto& c : cases)
    {
        const TLoginAnswer answer = ReadLoginAnswer(c.body, u32(strlen(c.body)));
        EXPECT_EQ(answer.mCode, c.code) << c.body;
        if (c.address != nullptr)
        {
            EXPECT_EQ(answer.mPublicAddress, Address(c.address)) << c.body;
        }
    }
    EXPECT_EQ(ReadLoginAnswer(nullptr, 0).mCode, -10);
    // The body is read only within its length.
    const char cut[] = "0 203.0.113.59";
    // The first 13 characters end after "113.5"; reading on to the 9 would give 203.0.113.59.
    EXPECT_EQ(ReadLoginAnswer(cut, 13).mPublicAddress, Address("203.0.113.5"));
}

TEST(OnlineService, LobbyListAnswers)
{
    KernelArray<u32> list;
    const u32 own = Address("203.0.113.9");
    // The count covers three entries, but "word" is no address and the last is the player's own,
    // so one remains.
    const char body[] = "3 203.0.113.5 word 203.0.113.9";
    ASSERT_TRUE(ReadLobbyList(body, u32(strlen(body)), own, &list));
    ASSERT_EQ(list.NumElements(), 1u);
    EXPECT_EQ(list[0], Address("203.0.113.5"));

    // The first entry counts even after leading white space, and every entry the count gives
    // is read, as far as the body goes.
    const char spaced[] = "  \n2\n10.0.0.1\n10.0.0.2\n10.0.0.3";
    ASSERT_TRUE(ReadLobbyList(spaced, u32(strlen(spaced)), own, &list));
    ASSERT_EQ(list.NumElements(), 2u);
    EXPECT_EQ(list[0], Address("10.0.0.1"));
    EXPECT_EQ(list[1], Address("10.0.0.2"));
    // A count of 9 with a single entry is still accepted. The address read here is also what the
    // refused answers below must leave in the list.
    const char shortBody[] = "9 10.0.0.7";
    ASSERT_TRUE(ReadLobbyList(shortBody, u32(strlen(shortBody)), own, &list));
    ASSERT_EQ(list.NumElements(), 1u);

    // Answers that keep the list as it was.
    const char* kept[] = {"-1 10.0.0.9", "x 10.0.0.9", "", "100 10.0.0.9"};
    for (const char* text : kept)
    {
        EXPECT_FALSE(ReadLobbyList(text, u32(strlen(text)), own, &list)) << text;
        ASSERT_EQ(list.NumElements(), 1u) << text;
        EXPECT_EQ(list[0], Address("10.0.0.7"));
    }
    EXPECT_FALSE(ReadLobbyList(nullptr, 0, own, &list));
    // An accepted count replaces the list even when no entry is usable: the 4000-digit token is no
    // address, so the old entry goes and the list ends up empty.
    const std::string longToken = "1 " + std::string(4000, '1');
    ASSERT_TRUE(ReadLobbyList(longToken.c_str(), u32(longToken.size()), own, &list));
    EXPECT_EQ(list.NumElements(), 0u);
    ASSERT_TRUE(ReadLobbyList("0", 1, own, &list));
    EXPECT_EQ(list.NumElements(), 0u);
}

TEST(OnlineService, SettingsFilesUserOverSystem)
{
    test::TempFolder folder;
    // The two names differ only in case, so the test needs a file system that keeps them apart.
    const std::string system = folder.Path() + "/online.txt";
    const std::string user = folder.Path() + "/ONLINE.TXT";
    // Also covers the forms a file may use: a slash at the end of the address is dropped, key
    // names match in any case, and spaces around a value are trimmed.
    test::WriteWholeFile(system, "ServiceUrl http://a.example/zirur_idizezir/wexvandre/\n"
                                 "# a comment\nservicepassword one\nLogoutPassword   two  \n");
    // Only the key named here is overridden; the address and the logout password still come from
    // the system file.
    test::WriteWholeFile(user, "ServicePassword three\n");
    TOnlineSettings settings;
    LoadOnlineSettings(&settings, system.c_str(), user.c_str());
    EXPECT_STREQ(settings.mServiceUrl, "http://a.example/zirur_idizezir/wexvandre");
    EXPECT_STREQ(settings.mServicePassword, "three");
    EXPECT_STREQ(settings.mLogoutPassword, "two");
    EXPECT_TRUE(HasOnlineService(settings));

    // The user's address replaces the system's even when its scheme is not accepted, so the result
    // is no service and not a return to the system's address.
    test::WriteWholeFile(user, "ServiceUrl file:///etc/passwd\n");
    LoadOnlineSettings(&settings, system.c_str(), user.c_str());
    EXPECT_FALSE(HasOnlineService(settings));
    test::WriteWholeFile(user, "ServiceUrl https://b.example/zirur_idizezir/wexvandre\n");
    LoadOnlineSettings(&settings, system.c_str(), user.c_str());
    EXPECT_STREQ(settings.mServiceUrl, "https://b.example/zirur_idizezir/wexvandre");
    // settings still holds the https address from the load before, so this also shows that each
    // load starts afresh. A null user path is allowed.
    LoadOnlineSettings(&settings, (folder.Path() + "/none").c_str(), nullptr);
    EXPECT_FALSE(HasOnlineService(settings));
}

TEST(OnlineService, TheSerialIsUpperCasedAndBounded)
{
    SetServiceSerial("ab12");
    EXPECT_STREQ(gServiceSerial, "AB12");
    // 100 characters are cut to SERVICE_SERIAL_SIZE - 1, which leaves room for the terminator.
    // gServiceSerial is a global and keeps this value after the test.
    const std::string longSerial(100, 'c');
    SetServiceSerial(longSerial.c_str());
    EXPECT_EQ(std::string(gServiceSerial), std::string(SERVICE_SERIAL_SIZE - 1, 'C'));
}
