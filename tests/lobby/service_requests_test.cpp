// Every request of the lobby and the metrics against the real online service of tools/, through
// the web-request queue as the game sends them, and what its answers mean to the readers.
#include "lobby/online_service.h"
#include "lobby/usage_metrics.h"
#include "lobby_service_process.h"
#include "net/web_request_queue.h"
#include "platform/win32/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Runs the lobby and metric requests against a live service process and checks how the readers
// take its answers. SetUp fills a settings block with the service's address and passwords and
// starts the web-request queue; TearDown stops it. The lobby tests build an address with a Make
// function, send it through Ask, which waits for the worker's result, and give the body to a Read
// function. The metric tests put their settings into gOnlineSettings, since SendMetric takes none,
// and look at the queue length or at the totals Stat fetches.
class ServiceRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no request goes to a
        // service that did not start.
        ASSERT_TRUE(mService.Running());
        // Just the fixture's copy is filled: the Make functions take it as an argument, and a
        // metric test fills gOnlineSettings itself.
        mSettings = {};
        snprintf(mSettings.mServiceUrl, sizeof(mSettings.mServiceUrl), "%s",
                 mService.BaseUrl().c_str());
        strcpy(mSettings.mServicePassword, test::LobbyServiceProcess::SERVICE_PASSWORD);
        strcpy(mSettings.mLogoutPassword, test::LobbyServiceProcess::LOGOUT_PASSWORD);
        StartWebRequests();
    }
    void TearDown() override
    {
        // The wait for the worker is bounded. Emptying the global settings afterwards keeps this
        // service's address from reaching the next test.
        StopWebRequests(WEB_STOP_TIMEOUT_MS);
        gOnlineSettings = {};
    }

    // Sends a lobby request and waits for its answer's body ("" for none).
    std::string Ask(const char* url, u32 kind)
    {
        SendUrl(url, WEB_OWNER_LOBBY, kind, 0);
        TWebResult result;
        // The worker answers on its own thread, so the result is polled: 500 tries 10 ms apart,
        // about 5 seconds. A timeout is a non-fatal failure and the caller goes on with "".
        for (int i = 0; i < 500; ++i)
        {
            if (gWebRequestQueue->GetResult(WEB_OWNER_LOBBY, &result))
            {
                // Requests are asked one at a time, so another kind here would be the late answer
                // to an earlier request.
                EXPECT_EQ(result.mKind, kind);
                // The body belongs to the caller and may be null. It is copied before it is freed,
                // and free accepts the null.
                std::string body = result.mBody != nullptr ? result.mBody : "";
                free(result.mBody);
                return body;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no answer";
        return "";
    }

    // Reads back what the service has stored, past the queue, so that asking does not change the
    // queue under test. The name goes into the address unencoded and must hold plain characters.
    std::string Stat(const char* name)
    {
        return test::FetchBody(mService.BaseUrl() + "/stats.php?password=" +
                               test::LobbyServiceProcess::SERVICE_PASSWORD + "&stringName=" + name);
    }

    // googletest builds a new fixture object for each test. The tests count on that: the lobby
    // list, for example, must start with no player online.
    test::LobbyServiceProcess mService;
    TOnlineSettings mSettings;
};

// The address under which the service sees a client on the same machine, in the form ParseIPv4
// gives, which the readers' results are compared with. The 9 is the text's length.
u32 Loopback()
{
    u32 address = 0;
    ParseIPv4("127.0.0.1", 9, &address);
    return address;
}
} // namespace

// The steps share one service and depend on their order: the first login creates the account that
// the wrong password is tried on, and the pings change from 0 to 1 through the logout.
TEST_F(ServiceRequestTest, EveryLobbyRequestAndItsAnswer)
{
    char url[ONLINE_REQUEST_SIZE];
    struct TStep
    {
        const char* what;
        u32 kind;
        const char* serial;
        const char* login;
        const char* password;
        // 0 where the service accepts the request, 1 where it refuses it.
        s32 expected;
    };
    // A name and password with characters that would break an address unencoded.
    const TStep steps[] = {
        {"first login makes the account", eServiceLogin, "AB12", "Ann & Co", "p=w&x", 0},
        {"wrong password", eServiceLogin, "AB12", "Ann & Co", "p=w", 1},
        {"a second login of the same account", eServiceLogin, "AB12", "Ann & Co", "p=w&x", 0},
        {"ping while logged in", eServicePing, "AB12", nullptr, nullptr, 0},
        {"ping of an installation not logged in", eServicePing, "CD34", nullptr, nullptr, 1},
        {"logout", eServiceLogout, "AB12", nullptr, nullptr, 0},
        {"ping after logout", eServicePing, "AB12", nullptr, nullptr, 1},
    };
    for (const TStep& step : steps)
    {
        switch (step.kind)
        {
        case eServiceLogin:
            ASSERT_TRUE(MakeLoginUrl(mSettings, step.serial, step.login, step.password, url));
            break;
        case eServicePing:
            ASSERT_TRUE(MakePingUrl(mSettings, step.serial, url));
            break;
        default:
            ASSERT_TRUE(MakeLogoutUrl(mSettings, step.serial, url));
            break;
        }
        const std::string body = Ask(url, step.kind);
        EXPECT_EQ(ReadServiceStatus(body.c_str(), u32(body.size())), step.expected)
            << step.what << ": " << body;
        // An accepted login is read twice: as a plain status, like the other answers, and as a
        // login answer that also carries the public address.
        if (step.kind == eServiceLogin && step.expected == 0)
        {
            const TLoginAnswer answer = ReadLoginAnswer(body.c_str(), u32(body.size()));
            EXPECT_EQ(answer.mCode, 0);
            EXPECT_EQ(answer.mPublicAddress, Loopback()) << step.what;
        }
    }
}

TEST_F(ServiceRequestTest, TheLobbyListHoldsThePlayersOnline)
{
    char url[ONLINE_REQUEST_SIZE];
    KernelArray<u32> list;
    ASSERT_TRUE(MakeLobbyListUrl(mSettings, url));
    std::string body = Ask(url, eServiceLobbyList);
    ASSERT_TRUE(ReadLobbyList(body.c_str(), u32(body.size()), 0, &list)) << body;
    EXPECT_EQ(list.NumElements(), 0u);

    ASSERT_TRUE(MakeLoginUrl(mSettings, "AB12", "Ann", "pw", url));
    // The answer itself is not needed, but waiting for it makes sure the player is online before
    // the list is asked for again.
    Ask(url, eServiceLogin);
    ASSERT_TRUE(MakeLobbyListUrl(mSettings, url));
    body = Ask(url, eServiceLobbyList);
    ASSERT_TRUE(ReadLobbyList(body.c_str(), u32(body.size()), 0, &list)) << body;
    ASSERT_EQ(list.NumElements(), 1u);
    EXPECT_EQ(list[0], Loopback());
    // The own public address is left out.
    ASSERT_TRUE(ReadLobbyList(body.c_str(), u32(body.size()), Loopback(), &list));
    // The same body gave one entry before, so this also shows that ReadLobbyList replaces the
    // list's contents instead of appending.
    EXPECT_EQ(list.NumElements(), 0u);

    // A wrong service password is refused with a negative count: the list stays.
    list.Add(7);
    strcpy(mSettings.mServicePassword, "wrong");
    ASSERT_TRUE(MakeLobbyListUrl(mSettings, url));
    body = Ask(url, eServiceLobbyList);
    EXPECT_FALSE(ReadLobbyList(body.c_str(), u32(body.size()), 0, &list)) << body;
    // The list was empty before the 7 went in, so a count of 1 means the refused answer neither
    // cleared nor extended it.
    EXPECT_EQ(list.NumElements(), 1u);
}

TEST_F(ServiceRequestTest, StatusCodesOfUnknownPagesAndNoService)
{
    // A page the service does not have answers 404 with a body that is no status.
    const std::string missing = mService.BaseUrl() + "/nothing.php";
    std::string body = Ask(missing.c_str(), eServicePing);
    EXPECT_EQ(ReadServiceStatus(body.c_str(), u32(body.size())), SERVICE_STATUS_MALFORMED);
    // Nobody listening: no body at all.
    body = Ask("http://127.0.0.1:9/zirur_idizezir/wexvandre/auth.php", eServiceLogin);
    // Ask also returns "" on a timeout, but reports a failure then; passing means a result without
    // a body did arrive.
    EXPECT_EQ(body, "");
    EXPECT_EQ(ReadLoginAnswer(nullptr, 0).mCode, SERVICE_STATUS_NO_ANSWER);
}

// Set 1 adds, 1 + 2 = 3, and set 0 replaces, 5 then 3, so both names end at 3. A counted call with
// set 4 or -1 would put 100 more on "Wins".
TEST_F(ServiceRequestTest, MetricsAreAddedUpAndNeverWaitedFor)
{
    gOnlineSettings = mSettings;
    SetServiceSerial("ab12");
    SendMetric(1, "Wins", 1);
    SendMetric(1, "Wins", 2);
    SendMetric(4, "Wins", 100);  // no such set
    SendMetric(-1, "Wins", 100); // no such set
    SendMetric(0, "Losses", 5);  // replaced ...
    SendMetric(0, "Losses", 3);  // ... by the last value
    for (int i = 0; i < 500 && gWebRequestQueue->NumRequests() > 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The last request may still be in the worker's hands.
    std::string wins, losses;
    // The strings start empty, so the totals are fetched at least once. After 200 tries the loop
    // gives up and the checks below report the last values.
    for (int i = 0; i < 200 && (wins != "0 3\n" || losses != "0 3\n"); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wins = Stat("Wins");
        losses = Stat("Losses");
    }
    EXPECT_EQ(wins, "0 3\n");
    EXPECT_EQ(losses, "0 3\n");
    TWebResult result;
    // Nobody collects the answers to metrics, so they must not be left in the queue as results for
    // either owner.
    EXPECT_FALSE(gWebRequestQueue->GetResult(WEB_OWNER_NONE, &result));
    EXPECT_FALSE(gWebRequestQueue->GetResult(WEB_OWNER_LOBBY, &result));
}

TEST_F(ServiceRequestTest, MetricsToAServiceOutOfReachAreDroppedBeyondTheBound)
{
    // A service that takes the connection and never answers holds the worker on the first.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets bind choose a free one; getsockname then reads the chosen port
    // back for the service address.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The system completes connections to a listening socket without an accept, so the worker
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    snprintf(gOnlineSettings.mServiceUrl, sizeof(gOnlineSettings.mServiceUrl),
             "http://127.0.0.1:%d/zirur_idizezir/wexvandre", ntohs(address.sin_port));
    SetServiceSerial("ab12");
    for (u32 i = 0; i < 10 * METRIC_MAX_QUEUED_REQUESTS; ++i)
    {
        SendMetric(1, "Battles", 1);
    }
    EXPECT_LE(gWebRequestQueue->NumRequests(), METRIC_MAX_QUEUED_REQUESTS);
    // One request may already be with the worker, so the count can be one below the bound.
    EXPECT_GE(gWebRequestQueue->NumRequests(), METRIC_MAX_QUEUED_REQUESTS - 1);
    // Ends the transfer the worker is held on, so that TearDown need not wait for it.
    gWebRequestQueue->AbortTransfers();
    close(listener);
}

TEST(UsageMetrics, SetNames)
{
    EXPECT_STREQ(MetricSetName(0), "REP");
    EXPECT_STREQ(MetricSetName(1), "ADD");
    EXPECT_STREQ(MetricSetName(2), "REG");
    EXPECT_STREQ(MetricSetName(3), "REL");
    EXPECT_EQ(MetricSetName(4), nullptr);
    EXPECT_EQ(MetricSetName(-1), nullptr);
}

// Covers two separate guards. The first call needs the queue to be absent, so it relies on earlier
// tests having stopped theirs.
TEST(UsageMetrics, NothingIsSentWithoutAServiceOrAQueue)
{
    gOnlineSettings = {};
    SendMetric(1, "Wins", 1); // no queue: nothing happens
    StartWebRequests();
    SendMetric(1, "Wins", 1); // no service
    // The count also shows that the call made before the queue existed was not kept for it.
    EXPECT_EQ(gWebRequestQueue->NumRequests(), 0u);
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
}
