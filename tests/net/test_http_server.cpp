// The test HTTP server over POSIX sockets.
#include "test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace test
{
namespace
{
// One thread does all the serving: Run waits for a connection, Serve reads the request head,
// records it, chooses the answer by path and sends it as its mode says, and Run closes the socket.
// Waits for a readable socket are cut into short polls, so that they notice mStop soon after the
// destructor sets it. mLock guards mAnswers and mRequests, which the test's thread shares with the
// server's; mStop and mAbandoned are atomic and need no lock.
constexpr int POLL_MS = 20;

bool WaitReadable(int fd, const std::atomic<bool>& stop)
{
    while (!stop.load())
    {
        pollfd entry = {fd, POLLIN, 0};
        // A hang-up or error also makes poll return above zero, so true only means that the next
        // call will not block; callers still check what recv returns.
        if (poll(&entry, 1, POLL_MS) > 0)
        {
            return true;
        }
    }
    return false;
}

void SendAll(int fd, const std::string& text)
{
    size_t at = 0;
    while (at < text.size())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test program. One send may take only part of the text, hence the
        // loop.
        ssize_t sent = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
        {
            return;
        }
        at += static_cast<size_t>(sent);
    }
}

// The extra text goes in right before the blank line, so it must be empty or whole header lines,
// each ending in "\r\n".
std::string Head(int status, size_t length, const std::string& extra)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra +
           "\r\n";
}

// Waits the time out on a connection; false when the client closed it meanwhile.
bool ClientStays(int fd, int milliseconds)
{
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) <= 0)
    {
        return true;
    }
    char byte;
    // A readable socket that yields no byte has been closed by the client. A byte that does arrive
    // is thrown away and ends the pause early.
    return recv(fd, &byte, 1, MSG_DONTWAIT) > 0;
}

template <typename TCondition> bool WaitFor(TCondition condition)
{
    for (int i = 0; i < 500; ++i)
    {
        if (condition())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}
} // namespace

CTestHttpServer::CTestHttpServer()
{
    mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListener, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(mListener, reinterpret_cast<sockaddr*>(&local), &length);
    mPort = ntohs(local.sin_port);
    listen(mListener, 16);
    // Started last, because Run uses mListener at once; the port is known and listening before the
    // constructor returns.
    mThread = std::thread([this]() { Run(); });
}

CTestHttpServer::~CTestHttpServer()
{
    mStop = true;
    // Joined before the listener closes, so Run never polls a closed descriptor. An eSlow pause in
    // progress runs to its end first.
    mThread.join();
    close(mListener);
}

void CTestHttpServer::Answer(const std::string& path, const THttpAnswer& answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAnswers[path] = answer;
}

std::string CTestHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(mPort);
}

std::vector<std::string> CTestHttpServer::Requests()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests;
}

bool CTestHttpServer::WaitForRequests(size_t count)
{
    return WaitFor([&]() { return Requests().size() >= count; });
}

bool CTestHttpServer::WaitForAbandoned(int count)
{
    return WaitFor([&]() { return mAbandoned.load() >= count; });
}

void CTestHttpServer::Run()
{
    while (WaitReadable(mListener, mStop))
    {
        int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
        {
            Serve(client);
            close(client);
        }
    }
}

void CTestHttpServer::Serve(int client)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(client, mStop))
    {
        ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
        {
            return;
        }
        request.append(buffer, static_cast<size_t>(got));
    }
    std::string head = request.substr(0, request.find("\r\n\r\n"));
    for (size_t at; (at = head.find("\r\n")) != std::string::npos;)
    {
        head.replace(at, 2, "\n");
    }
    // For "GET /a?b=1 HTTP/1.1" the target starts at 4 and ends before the space at 10, giving
    // "/a?b=1" and the path "/a". Without a '?' the whole target is the path.
    size_t targetStart = head.find(' ') + 1;
    std::string target = head.substr(targetStart, head.find(' ', targetStart) - targetStart);
    std::string path = target.substr(0, target.find('?'));
    THttpAnswer answer;
    {
        // The answer is copied under the lock and sent after it is released, so a slow one does
        // not block Answer or Requests. The request is recorded before its answer goes out.
        std::lock_guard<std::mutex> guard(mLock);
        mRequests.push_back(head);
        auto found = mAnswers.find(path);
        if (found == mAnswers.end())
        {
            answer.mStatus = 404;
            answer.mBody = "not found";
        }
        else
        {
            answer = found->second;
        }
    }
    switch (answer.mMode)
    {
    case THttpAnswer::eAnswer:
        SendAll(client,
                Head(answer.mStatus, answer.mBody.size(), answer.mExtraHeaders) + answer.mBody);
        return;
    case THttpAnswer::eSlow:
        SendAll(client, Head(answer.mStatus, answer.mBody.size(), answer.mExtraHeaders));
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.mDelayMs));
        SendAll(client, answer.mBody);
        return;
    case THttpAnswer::eBreakOff:
        // A body of 5 bytes is announced as 105, so the client is still waiting for 100 when the
        // connection closes.
        SendAll(client, Head(answer.mStatus, answer.mBody.size() + 100, answer.mExtraHeaders) +
                            answer.mBody);
        return;
    case THttpAnswer::eTrickle:
        SendAll(client, Head(answer.mStatus, answer.mBody.size(), answer.mExtraHeaders));
        for (char byte : answer.mBody)
        {
            SendAll(client, std::string(1, byte));
            // ClientStays is also the pause between bytes. Stopping the server here counts as an
            // abandoned connection too.
            if (mStop.load() || !ClientStays(client, answer.mDelayMs))
            {
                ++mAbandoned;
                return;
            }
        }
        return;
    case THttpAnswer::eHang:
        // Whatever else the client sends is read and dropped. Only its closing or a receive error
        // counts as abandoned; a server stop just ends the loop.
        while (WaitReadable(client, mStop))
        {
            if (recv(client, buffer, sizeof(buffer), 0) <= 0)
            {
                ++mAbandoned;
                return;
            }
        }
        return;
    }
}
} // namespace test
