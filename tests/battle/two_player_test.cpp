// Two headless runners play one battle as two players over real UDP on the loopback address,
// with orders from both sides: both must print the same lines (every event and checksum, the same
// winner) and find no out-of-sync. Once over a plain link, once through a relay of this test
// that loses a fifth of the datagrams each way and holds every other one back 200 ms, and once
// over a loopback with the same loss and delay made by the kernel (tc netem in a network
// namespace of our own), which is skipped where namespaces or netem are not allowed.
#include "common/test_support.h"
#include "kernel/types.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <thread>

namespace
{
constexpr const char* DUEL = VANDRE_TEST_SOURCE_DIR "/two_player_duel.txt";
constexpr int SKIPPED = 77;
constexpr double LOSS = 0.2;
constexpr auto DELAY = std::chrono::milliseconds(200);

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// The two runs of one battle.
struct TTwoRuns
{
    int status = -1;
    std::string host, guest, errors;
};

// The shell lines that start the host, wait for its port and run the guest against it (or
// against the port the relay file names, when it is given), then wait for the host.
std::string PlayCommands(const test::TempFolder& folder, const std::string& script,
                         const std::string& relayPort)
{
    const std::string program = Quote(BATTLESIM_PROGRAM);
    const std::string port = Quote(folder / "port");
    const std::string joinAt = relayPort.empty() ? "$(cat " + port + ")" : relayPort;
    return "cd " + Quote(VANDRE_DATA_DIR) + " || exit 1\n" + "export HOME=" + Quote(folder.Path()) +
           "\n" + program + " --host " + port + " " + Quote(script) + " > " +
           Quote(folder / "host.txt") + " 2> " + Quote(folder / "host.err") + " &\n" +
           "host=$!\n"
           "for i in $(seq 600); do [ -s " +
           port + " ] && break; sleep 0.05; done\n" + program + " --join " + joinAt + " " +
           Quote(script) + " > " + Quote(folder / "guest.txt") + " 2> " +
           Quote(folder / "guest.err") + "\n" +
           "guest=$?\n"
           "wait $host\n"
           "host=$?\n"
           "[ $guest = 0 ] && [ $host = 0 ]\n";
}

TTwoRuns Collect(const test::TempFolder& folder, int status)
{
    TTwoRuns runs;
    runs.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    runs.host = test::ReadWholeFile(folder / "host.txt");
    runs.guest = test::ReadWholeFile(folder / "guest.txt");
    runs.errors =
        test::ReadWholeFile(folder / "host.err") + test::ReadWholeFile(folder / "guest.err");
    return runs;
}

TTwoRuns Play(const test::TempFolder& folder, const std::string& prelude,
              const std::string& relayPort, bool inNamespace)
{
    test::WriteWholeFile(folder / "play.sh", prelude + PlayCommands(folder, DUEL, relayPort));
    const std::string command =
        (inNamespace ? "unshare -rn sh " : "sh ") + Quote(folder / "play.sh") + " 2>/dev/null";
    return Collect(folder, std::system(command.c_str()));
}

void ExpectInStep(const TTwoRuns& runs)
{
    ASSERT_EQ(runs.status, 0) << runs.errors;
    EXPECT_NE(runs.host.find("battle woodvalley"), std::string::npos) << runs.host;
    EXPECT_NE(runs.host.find(" checksum "), std::string::npos);
    const size_t end = runs.host.rfind("\nend ");
    ASSERT_NE(end, std::string::npos) << runs.host;
    EXPECT_EQ(runs.host.find("winner none", end), std::string::npos) << runs.host.substr(end);
    EXPECT_NE(runs.host.find(" event killed "), std::string::npos);
    EXPECT_EQ(runs.host.find("out-of-sync"), std::string::npos);
    EXPECT_EQ(runs.host, runs.guest);
}

// A relay between the guest and the host on one loopback socket: the first datagram not from
// the host names the guest; each datagram is lost at the loss rate or passed on after the delay.
class CLossyRelay
{
public:
    explicit CLossyRelay(const std::string& hostPortFile) : mPortFile(hostPortFile)
    {
        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(local);
        bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &size);
        mPort = ntohs(local.sin_port);
        mThread = std::thread([this] { Run(); });
    }
    ~CLossyRelay()
    {
        mStop = true;
        mThread.join();
        close(mSocket);
    }
    u16 Port() const { return mPort; }
    u32 Lost() const { return mLost; }
    u32 Passed() const { return mPassed; }

private:
    struct TDelayed
    {
        std::chrono::steady_clock::time_point due;
        sockaddr_in to;
        std::string data;
    };

    void Run()
    {
        std::mt19937 random(4242);
        std::bernoulli_distribution lose(LOSS);
        sockaddr_in host = {}, guest = {};
        bool haveGuest = false;
        std::deque<TDelayed> held;
        while (!mStop)
        {
            if (host.sin_port == 0)
            {
                const std::string text = test::ReadWholeFile(mPortFile);
                if (!text.empty())
                {
                    host.sin_family = AF_INET;
                    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    host.sin_port = htons(u16(std::stoul(text)));
                }
            }
            pollfd wait = {mSocket, POLLIN, 0};
            if (poll(&wait, 1, 1) > 0)
            {
                char buffer[2048];
                sockaddr_in from = {};
                socklen_t size = sizeof(from);
                const ssize_t got = recvfrom(mSocket, buffer, sizeof(buffer), 0,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                const bool fromHost = from.sin_port == host.sin_port && host.sin_port != 0;
                if (got > 0 && !fromHost && !haveGuest)
                {
                    guest = from;
                    haveGuest = true;
                }
                if (got > 0 && host.sin_port != 0 && (fromHost ? haveGuest : true))
                {
                    if (lose(random))
                    {
                        ++mLost;
                    }
                    else
                    {
                        held.push_back({std::chrono::steady_clock::now() + DELAY,
                                        fromHost ? guest : host, std::string(buffer, size_t(got))});
                    }
                }
            }
            while (!held.empty() && held.front().due <= std::chrono::steady_clock::now())
            {
                const TDelayed& next = held.front();
                sendto(mSocket, next.data.data(), next.data.size(), 0,
                       reinterpret_cast<const sockaddr*>(&next.to), sizeof(next.to));
                ++mPassed;
                held.pop_front();
            }
        }
    }

    std::string mPortFile;
    int mSocket;
    u16 mPort;
    std::atomic<bool> mStop{false};
    std::atomic<u32> mLost{0};
    std::atomic<u32> mPassed{0};
    std::thread mThread;
};

TEST(TwoPlayerBattle, TwoRunnersOverLoopbackEndInStep)
{
    test::TempFolder folder;
    ExpectInStep(Play(folder, "", "", false));
}

TEST(TwoPlayerBattle, TwoRunnersThroughALossySlowRelayEndInStep)
{
    test::TempFolder folder;
    CLossyRelay relay(folder / "port");
    ExpectInStep(Play(folder, "", std::to_string(relay.Port()), false));
    EXPECT_GT(relay.Lost(), 0u);
    // About a fifth lost.
    EXPECT_GT(relay.Passed(), 3 * relay.Lost()) << relay.Passed() << " passed, " << relay.Lost();
}

TEST(TwoPlayerBattle, TwoRunnersOverALossySlowKernelLinkEndInStep)
{
    test::TempFolder folder;
    const std::string prelude = "ip link set lo up 2>/dev/null && tc qdisc add dev lo root netem "
                                "delay 200ms loss 20% 2>/dev/null || exit " +
                                std::to_string(SKIPPED) + "\n";
    const TTwoRuns runs = Play(folder, prelude, "", true);
    if (runs.status == SKIPPED || !test::PathExists(folder / "host.err"))
    {
        GTEST_SKIP() << "network namespaces or tc netem are not allowed here";
    }
    ExpectInStep(runs);
}
} // namespace
