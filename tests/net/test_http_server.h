// A small HTTP server of the tests on 127.0.0.1, answering like the online service: by path it
// answers at once, slowly, a byte at a time, with an error status, breaks off mid-answer, or
// never answers and holds the connection until the client gives up. It records each request's first
// line and headers. Connections are served one at a time on the server's own thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test
{
struct THttpAnswer
{
    enum EMode
    {
        eAnswer,   // status and body
        eSlow,     // headers, a pause of delayMs, then the body
        eBreakOff, // announces more body than it sends, then closes
        eHang,     // reads the request and never answers
        eTrickle,  // headers, then the body a byte every delayMs while the client stays
    };
    EMode mMode = eAnswer;
    int mStatus = 200;
    std::string mBody;
    int mDelayMs = 0;
    std::string mExtraHeaders;
};

class CTestHttpServer
{
public:
    CTestHttpServer();
    ~CTestHttpServer();

    // The answer for a path (the part of the request target before '?').
    void Answer(const std::string& path, const THttpAnswer& answer);
    std::string BaseUrl() const;
    int Port() const { return mPort; }

    // Each request as received: request line, then the header lines, "\n"-separated.
    std::vector<std::string> Requests();
    // Waits up to about five seconds for that many requests.
    bool WaitForRequests(size_t count);
    // Hung connections the client has closed.
    int AbandonedConnections() const { return mAbandoned.load(); }
    // Waits up to about five seconds for that many.
    bool WaitForAbandoned(int count);

private:
    void Run();
    void Serve(int client);

    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mAbandoned{0};
    std::mutex mLock;
    std::map<std::string, THttpAnswer> mAnswers;
    std::vector<std::string> mRequests;
    std::thread mThread;
};
} // namespace test
