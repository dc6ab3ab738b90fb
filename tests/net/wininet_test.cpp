// The WinINet stand-in against the tests' HTTP server: answers read in chunks, closed handles
// refused, and a blocked request cancelled from another thread by closing its session.
#include "platform/wininet/wininet.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
using test::CTestHttpServer;
using test::THttpAnswer;

TEST(WinInet, AnswerIsReadInChunksUpToItsEnd)
{
    CTestHttpServer server;
    THttpAnswer answer;
    answer.mBody = "0123456789";
    server.Answer("/page.txt", answer);
    HINTERNET session =
        InternetOpenA("QuorvMPOpen", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET file = InternetOpenUrlA(session, (server.BaseUrl() + "/page.txt").c_str(), nullptr, 0,
                                      INTERNET_FLAG_NO_CACHE_WRITE, 0);
    ASSERT_NE(file, nullptr);
    std::string body;
    char chunk[4];
    DWORD read = 0;
    // The end of the answer is a successful read of 0 bytes, so both conditions are needed. With a
    // buffer of 4, ten bytes take at least three reads, such as 4, 4 and 2, and then the empty
    // one.
    while (InternetReadFile(file, chunk, sizeof(chunk), &read) && read > 0)
    {
        EXPECT_LE(read, sizeof(chunk));
        body.append(chunk, read);
    }
    EXPECT_EQ(body, "0123456789");
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_FALSE(InternetReadFile(file, chunk, sizeof(chunk), &read));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(InternetCloseHandle(file));
    // A closed handle is refused as a session too.
    EXPECT_EQ(InternetOpenUrlA(file, "http://127.0.0.1:1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(InternetCloseHandle(session));
}

TEST(WinInet, UnreachableServiceFailsTheRequest)
{
    HINTERNET session = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_EQ(InternetOpenUrlA(session, "http://127.0.0.1:1/", nullptr, 0, 0, 0), nullptr);
    // Read straight after the call that failed, since a later call may replace the error.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(InternetOpenUrlA(session, "gopher://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    InternetCloseHandle(session);
}

TEST(WinInet, ClosingTheSessionCancelsABlockedRequest)
{
    CTestHttpServer server;
    THttpAnswer hang;
    hang.mMode = THttpAnswer::eHang;
    server.Answer("/hang.php", hang);
    HINTERNET session = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // Starts as a value that is not null, so the check for nullptr proves that the call returned
    // and stored its result.
    HINTERNET file = reinterpret_cast<HINTERNET>(1);
    DWORD error = 0;
    std::thread worker(
        [&]()
        {
            file = InternetOpenUrlA(session, (server.BaseUrl() + "/hang.php").c_str(), nullptr, 0,
                                    0, 0);
            // The last error is kept for each thread, so it has to be fetched here; the main
            // thread would see its own.
            error = GetLastError();
        });
    // Closing the session before the request is under way would not show that a blocked call is
    // cancelled.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_TRUE(InternetCloseHandle(session));
    // Both variables are written by the worker and may be read only after the join.
    worker.join();
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(server.WaitForAbandoned(1));
}

TEST(WinInet, ConnectedStateNamesTheKindOfLink)
{
    DWORD flags = 0xFFFF;
    BOOL connected = InternetGetConnectedState(&flags, 0);
    // The starting value has to be replaced outright, not added to. Either state passes, so the
    // test also runs on a machine without a network.
    EXPECT_EQ(flags, connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE);
}
} // namespace
