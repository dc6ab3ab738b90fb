// Starts and stops the test's online service process.
#include "lobby_service_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <curl/curl.h>

// Spawns the Python service, learns its port from a file the service writes, and stops it in the
// destructor. The constructor reports no error itself: mPort stays 0 when the spawn or the wait
// fails, so Running() has to be asked before BaseUrl() is of use.
extern char** environ;

namespace test
{
namespace
{
constexpr int START_TRIES = 200;
constexpr int START_STEP_MS = 25;

// libcurl may deliver a body in several pieces, so each is appended; returning anything but size *
// count would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}
} // namespace

LobbyServiceProcess::LobbyServiceProcess(const char* address) : mAddress(address)
{
    const std::string portFile = mFolder / "port";
    const std::string db = mFolder / "service.db";
    std::vector<std::string> args = {VANDRE_PYTHON,
                                     VANDRE_LOBBY_SERVICE,
                                     "--db",
                                     db,
                                     "--address",
                                     mAddress,
                                     "--port",
                                     "0",
                                     "--password",
                                     SERVICE_PASSWORD,
                                     "--logout-password",
                                     LOGOUT_PASSWORD,
                                     "--port-file",
                                     portFile};
    // The pointers go into the strings of args, so args must be complete here and stay unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (mFolder / "log").c_str(), O_WRONLY | O_CREAT,
                                     0600);
    if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    {
        mPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Waits at most 200 * 25 ms = 5 s. A port file that is missing or still empty leaves mPort at
    // 0, and the next round opens it afresh.
    for (int i = 0; mPid > 0 && i < START_TRIES && mPort == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(START_STEP_MS));
        std::ifstream in(portFile);
        in >> mPort;
    }
}

LobbyServiceProcess::~LobbyServiceProcess()
{
    // With a pid of -1, kill would signal every process it may reach.
    if (mPid > 0)
    {
        kill(mPid, SIGTERM);
        // Reaps the child; mFolder is destroyed after this body, so the process has ended by then.
        waitpid(mPid, nullptr, 0);
    }
}

std::string LobbyServiceProcess::BaseUrl() const
{
    return "http://" + mAddress + ":" + std::to_string(mPort) + "/zirur_idizezir/wexvandre";
}

std::string FetchBody(const std::string& url)
{
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // An HTTP error status still gives CURLE_OK, so its page is returned; a broken transfer drops
    // what was collected.
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok ? body : std::string();
}
} // namespace test
