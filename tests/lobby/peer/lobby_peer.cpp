// One lobby as a program of its own, for the tests that run two of them against each other
// (tests/lobby/two_lobbies.sh): the bundled lobby screens on the game's port, a fake game object
// owning the campaigns named on the command line, and a player who hosts or joins, chats and
// plays the campaign agreement to its start, after which the host leaves the lobby. It prints what
// it saw, one line each, and ends with 0 when the campaign started, 1 otherwise.
//
//   lobby_peer host|join NAME CAMPAIGNS [SERVICE_URL LOGIN PASSWORD]
//
// CAMPAIGNS is a comma-separated list of folder names. With a service address the lobby logs in
// there first; without one it plays on the local network.
#include "lobby_world.h"
#include "net/web_request_queue.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

namespace
{
constexpr int WAIT_SECONDS = 30;
// Frames of 33 ms in which a player that leaves must be gone: far below the minute of silence.
constexpr int LEAVE_FRAMES = 300;

// One frame of the lobby, paced like the game's so that the lobby's clock (33 ms a frame) keeps
// up with the other program's and with the online service's answers.
void Frame(test::LobbyWorld& world)
{
    world.Pump(nullptr, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(UI_TICK_MS));
}

void Frames(test::LobbyWorld& world, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Frame(world);
    }
}

bool PumpUntil(test::LobbyWorld& world, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_SECONDS);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        Frame(world);
    }
    return true;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
    {
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

void Type(const char* box, const char* text)
{
    CWideString wide(text);
    static_cast<CUIEditBox*>(gUIManager->FindObject(box))->SetText(&wide);
}

bool SawLine(test::LobbyWorld& world, const char* list, const std::u16string& text)
{
    for (const std::u16string& row : world.Rows(list))
    {
        if (row.find(text) != std::u16string::npos)
        {
            return true;
        }
    }
    return false;
}

int Fail(const char* what)
{
    printf("FAILED %s\n", what);
    fflush(stdout);
    return 1;
}

bool LogIn(test::LobbyWorld& world, const char* url, const char* login, const char* password)
{
    snprintf(gOnlineSettings.mServiceUrl, sizeof(gOnlineSettings.mServiceUrl), "%s", url);
    strcpy(gOnlineSettings.mServicePassword, "svc-word");
    strcpy(gOnlineSettings.mLogoutPassword, "out-word");
    SetServiceSerial(login);
    world.Show();
    if (!PumpUntil(world, [] { return gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN); }))
    {
        return false;
    }
    Type("MPLoginLoginBox", login);
    Type("MPLoginPWBox", password);
    world.Press("MPLoginOK");
    if (!PumpUntil(world, [] { return gLobby->mLoggedIn != 0; }))
    {
        return false;
    }
    printf("LOGGED IN\n");
    // Presence goes to the online players once the service has listed the other one.
    return PumpUntil(world, [] { return gLobby->mOnlineAddresses.NumElements() > 0; });
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 7)
    {
        fprintf(stderr, "usage: lobby_peer host|join NAME CAMPAIGNS [URL LOGIN PASSWORD]\n");
        return 2;
    }
    const bool host = strcmp(argv[1], "host") == 0;
    const bool online = argc == 7;
    if (online)
    {
        StartWebRequests();
    }
    int result = 0;
    {
        test::LobbyWorld world;
        gLobbyPort = LOBBY_PORT;
        test::gFakeGame.userName.clear();
        for (const char* c = argv[2]; *c != 0; ++c)
        {
            test::gFakeGame.userName += char16_t(*c);
        }
        test::gFakeGame.campaigns.clear();
        std::stringstream list(argv[3]);
        for (std::string campaign; std::getline(list, campaign, ',');)
        {
            test::gFakeGame.campaigns.push_back(campaign);
        }
        if (online ? !LogIn(world, argv[4], argv[5], argv[6]) : (world.Show(), false))
        {
            return Fail("login");
        }
        printf("IDENTITY %08x\n", gLobby->mLocalPlayer.mIdentity);
        result = [&]()
        {
            // Both players meet in the lobby's lists and its chat.
            if (!PumpUntil(world, [&] { return gLobby->mPlayers.NumElements() > 0; }))
            {
                return Fail("no other player heard of");
            }
            printf("MET %s\n", Narrow(gLobby->mPlayers[0].mName).c_str());
            // Two rounds of presence later the other side knows this one too.
            Frames(world, 2 * LOBBY_PRESENCE_INTERVAL_MS / UI_TICK_MS + 10);
            CWideString hello("hello lobby");
            LobbyChatHook(hello);
            const std::u16string other =
                u"[" + std::u16string(gLobby->mPlayers[0].mName) + u"] hello lobby";
            if (!PumpUntil(world, [&] { return SawLine(world, "LobbyChat", other); }))
            {
                return Fail("no lobby chat line from the other player");
            }
            printf("LOBBY CHAT %s\n", Narrow(other).c_str());
            if (host)
            {
                world.Press("LobbyHostButton");
                if (!PumpUntil(world, [] { return gLobby->mLocalPlayer.mPartner != 0; }))
                {
                    return Fail("no joiner");
                }
                printf("PAIRED\n");
                CWideString line("hello joiner");
                CampaignChatHook(line);
                if (!PumpUntil(world,
                               [] { return gUIManager->IsEnabledByName("LobbyCampaignPlay"); }))
                {
                    return Fail("the joiner never accepted");
                }
                world.Press("LobbyCampaignPlay");
            }
            else
            {
                if (!PumpUntil(world, [&] { return !world.Rows("LobbyGameList").empty(); }))
                {
                    return Fail("no game to join");
                }
                static_cast<CUIListBox*>(gUIManager->FindObject("LobbyGameList"))->mSelection = 0;
                world.Press("LobbyJoinButton");
                if (!PumpUntil(world, [] { return gLobby->mChosenCampaign[0] != 0; }) ||
                    !PumpUntil(world, [&]
                               { return SawLine(world, "LobbyCampaignChat", u"hello joiner"); }))
                {
                    return Fail("no choice or campaign chat from the host");
                }
                printf("PAIRED\nCAMPAIGN CHAT hello joiner\n");
                world.Press("LobbyCampaignPlay");
            }
            if (!PumpUntil(world, [] { return !test::gFakeGame.started.empty(); }))
            {
                return Fail("the campaign did not start");
            }
            printf("STARTED %s SIDE0 %d\n", test::gFakeGame.started.c_str(),
                   test::gFakeGame.sideZero);
            if (host)
            {
                // The joiner must hear the confirmation's acknowledgement before the host goes.
                Frames(world, 30);
                world.Press("LobbyExitButton");
                printf("LEFT\n");
                return gLobby->mTransport == nullptr ? 0 : Fail("the network stayed open");
            }
            // The host's leaving records drop it at once, long before its silence would.
            for (int frame = 0; frame < LEAVE_FRAMES; ++frame)
            {
                Frame(world);
                if (gLobby->mPlayers.NumElements() == 0)
                {
                    printf("SAW THE HOST LEAVE\n");
                    return 0;
                }
            }
            return Fail("the host did not leave");
        }();
        fflush(stdout);
    }
    if (online)
    {
        StopWebRequests(WEB_STOP_TIMEOUT_MS);
    }
    return result;
}
