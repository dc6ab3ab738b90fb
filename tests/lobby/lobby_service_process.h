// The online service of tools/lobbyservice run for a test: a Python process on a loopback
// address with its own SQLite file in a temporary folder, on a port the system chooses. The
// process ends with the object.
#pragma once

#include "common/test_support.h"

#include <string>
#include <sys/types.h>

namespace test
{
class LobbyServiceProcess
{
public:
    explicit LobbyServiceProcess(const char* address = "127.0.0.1");
    ~LobbyServiceProcess();
    LobbyServiceProcess(const LobbyServiceProcess&) = delete;
    LobbyServiceProcess& operator=(const LobbyServiceProcess&) = delete;

    bool Running() const { return mPort != 0; }
    int Port() const { return mPort; }
    // The base address of the lobby's requests.
    std::string BaseUrl() const;
    const std::string& Address() const { return mAddress; }

    static constexpr const char* SERVICE_PASSWORD = "svc-word";
    static constexpr const char* LOGOUT_PASSWORD = "out-word";

private:
    TempFolder mFolder;
    std::string mAddress;
    pid_t mPid = -1;
    int mPort = 0;
};

// A plain blocking GET of a URL on the service; the body, or "" when it fails.
std::string FetchBody(const std::string& url);
} // namespace test
