// The web-request queue and its worker against the tests' own HTTP server: results by owner
// tag, the owner that keeps nothing, failures, the body and URL length limits, and stopping,
// also while a request hangs on a server, on a host-name look-up or somewhere no abort reaches.
#include "common/test_support.h"
#include "held_network.h"
#include "net/web_request_queue.h"
#include "net_test_support.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using test::CTestHttpServer;
using test::THttpAnswer;

// Gives each test a fresh queue with its worker and a server of its own. TearDown runs before the
// members are destroyed, so the worker is stopped while mServer still exists.
class WebRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { StartWebRequests(); }
    void TearDown() override { StopWebRequests(WEB_STOP_TIMEOUT_MS); }

    // The owner's next result, waiting up to about five seconds for it.
    bool WaitForResult(u32 owner, TWebResult* result)
    {
        // GetResult does not wait, so it is polled: 500 tries with 10 ms between them make the
        // five seconds. A result taken here has left the queue and its body now belongs to the
        // test.
        for (int i = 0; i < 500; ++i)
        {
            if (gWebRequestQueue->GetResult(owner, result))
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Takes over the body and frees it, so call it once for each result and do not touch mBody
    // afterwards. A missing body reads as an empty string, and the length check also notices a
    // zero byte inside the text, which would cut the copy short.
    std::string BodyOf(const TWebResult& result)
    {
        std::string body = result.mBody != nullptr ? result.mBody : "";
        EXPECT_EQ(body.size(), result.mLength);
        free(result.mBody);
        return body;
    }

    CTestHttpServer mServer;
};

// An answer with this body and defaults for the rest; tests change the mode, status or headers on
// the copy they get.
THttpAnswer Body(const std::string& body)
{
    THttpAnswer answer;
    answer.mBody = body;
    return answer;
}

TEST_F(WebRequestTest, ResultsComeOutPerOwnerOldestFirst)
{
    // The blanks around the text are deliberate: the body has to come out untrimmed.
    mServer.Answer("/auth.php", Body(" OK 192.168.1.20 "));
    mServer.Answer("/lobby.php", Body("10.0.0.1\n10.0.0.2\n"));
    mServer.Answer("/news.txt", Body("news"));
    SendUrl((mServer.BaseUrl() + "/auth.php?login=a").c_str(), WEB_OWNER_LOBBY, 1, 0);
    // Queued between the two lobby requests, so fetching for one owner has to pass over another's
    // result without losing it.
    SendUrl((mServer.BaseUrl() + "/news.txt").c_str(), WEB_OWNER_NEWS, 7, 1234);
    SendUrl((mServer.BaseUrl() + "/lobby.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    ASSERT_TRUE(mServer.WaitForRequests(3));

    TWebResult result;
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(result.mKind, 1u);
    EXPECT_EQ(BodyOf(result), " OK 192.168.1.20 ");
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(result.mKind, 2u);
    EXPECT_EQ(BodyOf(result), "10.0.0.1\n10.0.0.2\n");
    EXPECT_FALSE(gWebRequestQueue->GetResult(WEB_OWNER_LOBBY, &result));
    // A tag that no request used finds nothing, even while the news result is still waiting.
    EXPECT_FALSE(gWebRequestQueue->GetResult(0x5555, &result));

    ASSERT_TRUE(WaitForResult(WEB_OWNER_NEWS, &result));
    EXPECT_EQ(result.mOwner, WEB_OWNER_NEWS);
    EXPECT_EQ(result.mKind, 7u);
    // The queue only carries this value along: what SendUrl was given comes back unchanged.
    EXPECT_EQ(result.mSpare, 1234u);
    EXPECT_EQ(BodyOf(result), "news");
}

TEST_F(WebRequestTest, OwnerNoneKeepsNothingEvenWithABody)
{
    mServer.Answer("/metrics.php", Body("ok"));
    mServer.Answer("/ping.php", Body("pong"));
    SendUrl((mServer.BaseUrl() + "/metrics.php?stringName=Games_Played").c_str(), WEB_OWNER_NONE, 0,
            0);
    // A marker behind the request without an owner. The single worker takes requests in order, so
    // once this result is there the first request is finished too, and the check for an empty
    // result list cannot come too early.
    SendUrl((mServer.BaseUrl() + "/ping.php").c_str(), WEB_OWNER_LOBBY, 3, 0);
    TWebResult result;
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(BodyOf(result), "pong");
    EXPECT_EQ(mServer.Requests().size(), 2u);
    EXPECT_FALSE(gWebRequestQueue->GetResult(WEB_OWNER_NONE, &result));
    EXPECT_EQ(gWebRequestQueue->mResults.NumElements(), 0u);
}

TEST_F(WebRequestTest, FailedRequestsStillGiveAResultWithoutABody)
{
    // The connection ends before the whole body has come. The part that did arrive must not be
    // handed out as if it were an answer.
    THttpAnswer brokenOff = Body("partial");
    brokenOff.mMode = THttpAnswer::eBreakOff;
    mServer.Answer("/broken.php", brokenOff);
    THttpAnswer empty;
    // A proper answer of zero bytes also counts as having no body: mBody is null and not an empty
    // string.
    mServer.Answer("/empty.php", empty);
    // A downloaded redirect may not lead to a local file.
    THttpAnswer toFile = Body("moved");
    toFile.mStatus = 302;
    toFile.mExtraHeaders = "Location: file:///etc/hostname\r\n";
    mServer.Answer("/moved.php", toFile);
    struct
    {
        std::string url;
    } cases[] = {
        // A port nobody listens on: the service is unreachable.
        {"http://127.0.0.1:1/auth.php"},    {mServer.BaseUrl() + "/broken.php"},
        {mServer.BaseUrl() + "/empty.php"}, {mServer.BaseUrl() + "/moved.php"},
        {"file:///etc/hostname"},           {"not a url"},
    };
    // One request at a time, each waited for, so a result can be matched to its URL. That every
    // case gives a result matters to the owner, who would otherwise wait for an answer that never
    // comes.
    for (const auto& c : cases)
    {
        SendUrl(c.url.c_str(), WEB_OWNER_LOBBY, 4, 0);
        TWebResult result;
        ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result)) << c.url;
        EXPECT_EQ(result.mBody, nullptr) << c.url;
        EXPECT_EQ(result.mLength, 0u) << c.url;
        EXPECT_EQ(result.mKind, 4u);
    }
}

TEST_F(WebRequestTest, SlowAnswersAndErrorPagesArriveWhole)
{
    THttpAnswer slow = Body("slow answer");
    slow.mMode = THttpAnswer::eSlow;
    slow.mDelayMs = 300;
    mServer.Answer("/slow.php", slow);
    THttpAnswer error = Body("Internal error");
    // The HTTP status is not taken as a failure: the text of an error page reaches the owner like
    // any other body.
    error.mStatus = 500;
    mServer.Answer("/error.php", error);
    std::string large(600000, 'x');
    mServer.Answer("/large.txt", Body(large));

    SendUrl((mServer.BaseUrl() + "/slow.php").c_str(), WEB_OWNER_LOBBY, 1, 0);
    SendUrl((mServer.BaseUrl() + "/error.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    SendUrl((mServer.BaseUrl() + "/large.txt").c_str(), WEB_OWNER_NEWS, 3, 0);
    TWebResult result;
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(BodyOf(result), "slow answer");
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(BodyOf(result), "Internal error");
    ASSERT_TRUE(WaitForResult(WEB_OWNER_NEWS, &result));
    EXPECT_EQ(BodyOf(result), large);
}

// A server that answers a byte at a time, never stalling, is cut off at the request's deadline,
// and the request after it still runs.
TEST_F(WebRequestTest, ARequestThatOutlivesItsDeadlineFailsAndTheNextRuns)
{
    const DWORD deadline = 1000;
    // Restores the time-out in a destructor because a failed ASSERT leaves the test early, and the
    // setting is global and would shorten the requests of later tests.
    struct TShortDeadline
    {
        explicit TShortDeadline(DWORD ms) { SetInternetRequestTimeout(ms); }
        ~TShortDeadline() { SetInternetRequestTimeout(0); }
    } shortDeadline(deadline);
    // 100 bytes at 50 ms each would take about 5 seconds, far past the deadline of 1 second. As
    // bytes keep coming, a limit on silence alone would never end this request.
    THttpAnswer trickle = Body(std::string(100, 't'));
    trickle.mMode = THttpAnswer::eTrickle;
    trickle.mDelayMs = 50;
    mServer.Answer("/trickle.php", trickle);
    mServer.Answer("/ping.php", Body("pong"));
    // Taken before the request is queued, so the measured time covers all of it and cannot come
    // out shorter than the deadline.
    const auto start = std::chrono::steady_clock::now();
    SendUrl((mServer.BaseUrl() + "/trickle.php").c_str(), WEB_OWNER_LOBBY, 1, 0);
    SendUrl((mServer.BaseUrl() + "/ping.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    TWebResult result;
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(deadline));
    EXPECT_EQ(result.mKind, 1u);
    EXPECT_EQ(result.mBody, nullptr);
    EXPECT_EQ(result.mLength, 0u);
    // The server saw the connection dropped, so the request was really ended and not merely
    // reported as failed.
    EXPECT_TRUE(mServer.WaitForAbandoned(1));
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(result.mKind, 2u);
    EXPECT_EQ(BodyOf(result), "pong");
}

// The limit itself is allowed: WEB_MAX_BODY_SIZE bytes arrive whole, one byte more fails. An
// answer that is too long is not cut to fit, since half a text could be mistaken for a full one.
TEST_F(WebRequestTest, AnswersPastTheBodyLimitFail)
{
    const std::string limit(WEB_MAX_BODY_SIZE, 'a');
    mServer.Answer("/limit.txt", Body(limit));
    mServer.Answer("/over.txt", Body(limit + "b"));
    mServer.Answer("/double.txt", Body(limit + limit));
    const struct
    {
        const char* mPath;
        bool mWhole;
    } cases[] = {{"/limit.txt", true}, {"/over.txt", false}, {"/double.txt", false}};
    for (const auto& c : cases)
    {
        SendUrl((mServer.BaseUrl() + c.mPath).c_str(), WEB_OWNER_NEWS, 1, 0);
        TWebResult result;
        ASSERT_TRUE(WaitForResult(WEB_OWNER_NEWS, &result)) << c.mPath;
        if (c.mWhole)
        {
            EXPECT_EQ(BodyOf(result), limit) << c.mPath;
        }
        else
        {
            EXPECT_EQ(result.mBody, nullptr) << c.mPath;
            EXPECT_EQ(result.mLength, 0u) << c.mPath;
        }
    }
}

TEST_F(WebRequestTest, RequestsCarryTheAgentAndNoCookiesAndUseNoProxy)
{
    // Points at a port where nobody listens: if the proxy setting were followed, no request would
    // reach the server and the wait below would fail.
    test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
    THttpAnswer withCookie = Body("first");
    // The first answer hands out a cookie, so the second request is the one that could bring it
    // back.
    withCookie.mExtraHeaders = "Set-Cookie: session=secret\r\n";
    mServer.Answer("/auth.php", withCookie);
    mServer.Answer("/ping.php", Body("second"));
    SendUrl((mServer.BaseUrl() + "/auth.php").c_str(), WEB_OWNER_LOBBY, 1, 0);
    SendUrl((mServer.BaseUrl() + "/ping.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    ASSERT_TRUE(mServer.WaitForRequests(2));
    for (const std::string& request : mServer.Requests())
    {
        // The leading newline ties the match to the start of a header line.
        EXPECT_NE(request.find("\nUser-Agent: QuorvMPOpen"), std::string::npos) << request;
        EXPECT_EQ(request.find("Cookie"), std::string::npos) << request;
    }
}

TEST_F(WebRequestTest, UrlsUpToFiveHundredElevenCharactersAreSent)
{
    mServer.Answer("/long.php", Body("long"));
    std::string url = mServer.BaseUrl() + "/long.php?x=";
    // Pads the URL to exactly the limit: with 40 characters so far, 471 more are added to make
    // 511.
    url += std::string(WEB_MAX_URL_LENGTH - url.size(), 'a');
    ASSERT_EQ(url.size(), 511u);
    SendUrl(url.c_str(), WEB_OWNER_LOBBY, 1, 0);
    TWebResult result;
    ASSERT_TRUE(WaitForResult(WEB_OWNER_LOBBY, &result));
    EXPECT_EQ(BodyOf(result), "long");
    ASSERT_EQ(mServer.Requests().size(), 1u);
    // The server must have received path and query to the last character; an answer alone would
    // not show a URL that was cut short.
    EXPECT_NE(mServer.Requests()[0].find(url.substr(url.find("/long.php"))), std::string::npos);
}

// No queue is started here, so the length check has to come before the step that drops requests
// for want of a queue.
TEST(WebRequestDeathTest, LongerUrlIsFatalAndShownWithoutItsQuery)
{
    std::string url = "http://service.invalid/wexvandre/auth.php?login=me&password=";
    // Pads to 512 characters, one more than may be sent.
    url += std::string(512 - url.size(), 's');
    ASSERT_EQ(url.size(), 512u);
    // The line ends with the path: the query and its password never reach the log.
    EXPECT_DEATH(SendUrl(url.c_str(), WEB_OWNER_LOBBY, 1, 0),
                 test::LiteralRegex("Trying to send a URL which is too long:\n"
                                    "http://service.invalid/wexvandre/auth.php\n"));
}

TEST(WebRequestQueue, SecondStartMakesNoSecondWorkerAndStopWithoutQueueDoesNothing)
{
    // There is normally no queue at this point, so this is the stop that must do nothing.
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
    EXPECT_EQ(gWebRequestQueue, nullptr);
    StartWebRequests();
    CWebRequestQueue* queue = gWebRequestQueue;
    // Remembered to compare after the second start: the same queue with another thread handle
    // would mean a second worker had been made.
    HANDLE thread = queue->mThread;
    ASSERT_NE(thread, nullptr);
    StartWebRequests();
    EXPECT_EQ(gWebRequestQueue, queue);
    EXPECT_EQ(gWebRequestQueue->mThread, thread);

    // An idle worker leaves its loop and is joined: it is never left behind.
    test::LogCapture log;
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
    EXPECT_EQ(gWebRequestQueue, nullptr);
    EXPECT_EQ(log.Text().find(WEB_WORKER_LEFT_LINE), std::string::npos) << log.Text();
    // Without a queue requests are dropped.
    SendUrl("http://127.0.0.1:1/", WEB_OWNER_LOBBY, 1, 0);
    EXPECT_EQ(gWebRequestQueue, nullptr);
}

TEST(WebRequestQueue, StopPerformsQueuedRequestsFirst)
{
    CTestHttpServer server;
    server.Answer("/metrics.php", Body("ok"));
    StartWebRequests();
    for (int i = 0; i < 3; ++i)
    {
        SendUrl((server.BaseUrl() + "/metrics.php").c_str(), WEB_OWNER_NONE, 0, 0);
    }
    // Called at once, with no wait for the server, so requests are probably still queued. Stopping
    // has to let the worker finish them, as nobody would send them again.
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(WebRequestQueue, StopWithinItsTimeOutWhileARequestHangs)
{
    CTestHttpServer server;
    THttpAnswer hang;
    hang.mMode = THttpAnswer::eHang;
    server.Answer("/auth.php", hang);
    test::LogCapture log;
    StartWebRequests();
    SendUrl((server.BaseUrl() + "/auth.php").c_str(), WEB_OWNER_LOBBY, 1, 0);
    // Waits behind the hung request. It shows that a stop which had to abort does not go on to
    // start what is left.
    SendUrl((server.BaseUrl() + "/lobby.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    // Only once the request has reached the server is the worker sure to be inside it; an earlier
    // stop would test something else.
    ASSERT_TRUE(server.WaitForRequests(1));

    const DWORD timeout = 1000;
    auto start = std::chrono::steady_clock::now();
    StopWebRequests(timeout);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(gWebRequestQueue, nullptr);
    // The worker gave up the hung connection and was joined; the queued request never went.
    EXPECT_TRUE(server.WaitForAbandoned(1));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(log.Text().find(WEB_WORKER_LEFT_LINE), std::string::npos) << log.Text();
    // The worker gets most of the time-out to finish by itself before it is aborted. Two steps of
    // slack are allowed, as the stop keeps back the end of its time for the abort and the join.
    EXPECT_GE(took, std::chrono::milliseconds(timeout - 2 * WEB_STOP_STEP_MS));
}
// Stops the queue with the given time-out; how long that took.
std::chrono::milliseconds TimedStop(DWORD timeout)
{
    // The steady clock does not jump when the system time is changed.
    auto start = std::chrono::steady_clock::now();
    StopWebRequests(timeout);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(WebRequestQueue, StopReachesAHostNameLookUpThatNeverEnds)
{
    // Has to exist before the worker starts its look-up, or the request would get past the point
    // where it is to be held.
    test::CHeldLookUps lookUps;
    test::LogCapture log;
    StartWebRequests();
    SendUrl((std::string("http://lobby") + test::HELD_DOMAIN + "/auth.php").c_str(),
            WEB_OWNER_LOBBY, 1, 0);
    ASSERT_TRUE(lookUps.WaitUntilEntered());

    StopWebRequests(1000);
    EXPECT_EQ(gWebRequestQueue, nullptr);
    // The abort reached the worker inside the look-up: it left its loop and was joined.
    EXPECT_EQ(log.Text().find(WEB_WORKER_LEFT_LINE), std::string::npos) << log.Text();
    // One look-up is still held although the worker has been joined, so it cannot have been
    // running on the worker's own thread.
    EXPECT_EQ(lookUps.Waiting(), 1) << "the look-up itself is left to end on its own";
}

TEST(WebRequestQueue, AWorkerThatNoAbortReachesIsLeftBehind)
{
    CTestHttpServer server;
    THttpAnswer hang;
    hang.mMode = THttpAnswer::eHang;
    server.Answer("/auth.php", hang);
    // Holds the worker at a place that closing its connection does not reach, so the stop can
    // neither abort nor join it.
    test::CHeldTransfers transfers;
    test::LogCapture log;
    StartWebRequests();
    SendUrl((server.BaseUrl() + "/auth.php").c_str(), WEB_OWNER_LOBBY, 1, 0);
    ASSERT_TRUE(transfers.WaitUntilEntered());

    const DWORD timeout = 1000;
    const std::chrono::milliseconds took = TimedStop(timeout);
    EXPECT_EQ(gWebRequestQueue, nullptr);
    // The stop has to return even so, but not before the worker has had its time.
    EXPECT_GE(took.count(), timeout - 2 * WEB_STOP_STEP_MS);
    EXPECT_NE(log.Text().find(WEB_WORKER_LEFT_LINE), std::string::npos) << log.Text();

    // Let go, the worker ends by itself and frees the queue it held; a new queue works as ever.
    transfers.Release();
    server.Answer("/ping.php", Body("pong"));
    StartWebRequests();
    SendUrl((server.BaseUrl() + "/ping.php").c_str(), WEB_OWNER_LOBBY, 2, 0);
    // Zeroed because the loop below may end without a result: the checks then fail on a kind of 0
    // and a null body, and do not read stray memory.
    TWebResult result{};
    for (int i = 0; i < 500 && !gWebRequestQueue->GetResult(WEB_OWNER_LOBBY, &result); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Kind 2 belongs to the new request. A late result from the old worker, of kind 1, must not
    // turn up in the new queue.
    EXPECT_EQ(result.mKind, 2u);
    EXPECT_STREQ(result.mBody, "pong");
    free(result.mBody);
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
}
} // namespace
