// The lobby's test world: the UI world with the bundled lobby screens and the popups, the lobby
// shown on a port of its own on every address, and a scripted other player on 127.0.0.2 with a
// transport and a channel of its own, which speaks the lobby's records as another machine
// would. The game object's hooks are fakes that record what the lobby asks of them.
#pragma once

#include "kernel/wide_string.h"
#include "lobby/lobby_game_hooks.h"
#include "lobby/lobby_messages.h"
#include "lobby/ui_lobby.h"
#include "net/gmessage.h"
#include "net/udp_transport_layer.h"
#include "ui_fixture.h"

#include <string>
#include <vector>

namespace test
{
u32 LoopbackIp(const char* dotted);

// What the fake game object was asked.
struct TFakeGame
{
    std::vector<std::string> campaigns{"#duel", "#second"};
    std::vector<std::string> enabled;
    std::string selected;
    std::string started;
    int fills = 0;
    int disables = 0;
    int sideZero = -1;
    std::u16string userName = u"Hostling";
};
extern TFakeGame gFakeGame;
void InstallFakeGameHooks();

// The other player: its own transport on 127.0.0.2 and a channel to the lobby.
class FakePeer
{
public:
    explicit FakePeer(const char* dotted = "127.0.0.2");
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    u32 Ip() const { return mIp; }
    TNetAddress Address() const { return {mIp, mTransport.Port()}; }
    // A presence record as this machine (or, with identity, as another) announces it.
    void SendPresence(u32 state, u32 partner, const std::u16string& name, u32 identity = 0);
    void SendRaw(const std::vector<u8>& bytes);
    void SendChat(const std::u16string& line);
    // Pairs the channel with the lobby at its address.
    void Pair(const TNetAddress& lobby);
    void SendCampaign(u32 subType, const char* name);
    void SendOnChannel(const std::vector<u8>& bytes);
    // Every message the channel has delivered so far.
    std::vector<std::vector<u8>> Messages();

    CUDPTransportLayer mTransport;
    CGMessage mChannel;

private:
    u32 mIp;
    std::vector<std::vector<u8>> mReceived;
};

class LobbyWorld
{
public:
    LobbyWorld();
    ~LobbyWorld();

    CUILobby* Lobby() const { return gLobby; }
    TNetAddress LobbyAddress() const;
    // Shows the lobby screen (its OnShow opens the lobby).
    void Show();
    // Runs the lobby's frame work and the peer's channel a number of times.
    void Pump(FakePeer* peer, int frames = 20);
    // Presses a button of the lobby's screens by name.
    void Press(const char* name);
    // The rows of a list box.
    std::vector<std::u16string> Rows(const char* list);
    // Gives the lobby this identity (the tests' machine may have no private address).
    void SetIdentity(u32 ip);

    UIWorld mWorld;
};

// The campaign messages among the messages, as sub-type and name.
std::vector<std::pair<u32, std::string>>
CampaignMessages(const std::vector<std::vector<u8>>& messages);
} // namespace test
