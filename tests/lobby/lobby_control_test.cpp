// The lobby control with its bundled screens: the network it opens, the local-network name,
// presence from other machines (checked against their sender), pairing as host and as joiner,
// the campaign agreement to the start on both sides, chat, hostile messages, and the online
// login against the real service.
#include "lobby_service_process.h"
#include "lobby_world.h"
#include "net/web_request_queue.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
using test::CampaignMessages;
using test::FakePeer;
using test::gFakeGame;
using test::LobbyWorld;
using test::LoopbackIp;

// The address the lobby is given as its identity. Peers put it in their presence as partner when
// they mean to pair with this lobby.
const u32 LOBBY_IP = LoopbackIp("127.0.0.1");

// True when some row contains the text anywhere, so tests can look for a name without repeating
// the whole line around it.
bool Contains(const std::vector<std::u16string>& rows, const std::u16string& text)
{
    for (const std::u16string& row : rows)
    {
        if (row.find(text) != std::u16string::npos)
        {
            return true;
        }
    }
    return false;
}

// The name must belong to an edit box, as the cast is not checked. A failed assertion leaves only
// this helper, and the calling test runs on.
void TypeInto(const char* box, const std::u16string& text)
{
    CUIObject* control = gUIManager->FindObject(box);
    ASSERT_NE(control, nullptr);
    CWideString wide;
    wide.Set(text.c_str());
    static_cast<CUIEditBox*>(control)->SetText(&wide);
}

void SelectRow(const char* list, s32 row)
{
    CUIObject* control = gUIManager->FindObject(list);
    ASSERT_NE(control, nullptr);
    // Writes the selection straight into the list, so nothing that would answer a mouse click on
    // the row runs. What follows must read mSelection itself, as the join button does.
    static_cast<CUIListBox*>(control)->mSelection = row;
}
// Shows the lobby, hears the host's game and joins it.
CUILobby* JoinAHost(LobbyWorld& world, FakePeer& host)
{
    world.Show();
    world.SetIdentity(LOBBY_IP);
    // The order matters: Show opens the network, the host's record then has to be sent and pumped,
    // and only after that does row 0 exist to be selected. A partner of 0 means that the host is
    // still free.
    host.SendPresence(LOBBY_STATE_HOSTING, 0, u"Boss");
    world.Pump(&host);
    SelectRow("LobbyGameList", 0);
    world.Press("LobbyJoinButton");
    return world.Lobby();
}
} // namespace

TEST(LobbyControl, ShowOpensTheNetworkOnceAndPlaysOnTheLocalNetworkWithoutAService)
{
    LobbyWorld world;
    world.Show();
    CUILobby* lobby = world.Lobby();
    ASSERT_NE(lobby, nullptr);
    ASSERT_NE(lobby->mTransport, nullptr);
    ASSERT_NE(gGMessage, nullptr);
    EXPECT_TRUE(lobby->mTransport->IsOpen());
    EXPECT_EQ(lobby->mOnline, 0);
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN)); // the name is known
    EXPECT_EQ(std::u16string(lobby->mLocalPlayer.mName), u"Hostling");
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_LOBBY);

    // Both pointers are kept to show that a second Show reuses the transport and the channel and
    // does not open new ones.
    CTransportLayer* transport = lobby->mTransport;
    CGMessage* channel = gGMessage;
    FakePeer peer;
    peer.SendPresence(LOBBY_STATE_LOBBY, 0, u"Ann");
    world.Pump(&peer);
    // Without a listed player at this point, the empty list after the second Show would prove
    // nothing. The network is kept across hiding and showing, but the players heard before are
    // forgotten.
    ASSERT_EQ(lobby->mPlayers.NumElements(), 1u);
    gUIManager->HideScreen(LOBBY_SCREEN);
    world.Show();
    EXPECT_EQ(lobby->mTransport, transport);
    EXPECT_EQ(gGMessage, channel);
    EXPECT_EQ(lobby->mPlayers.NumElements(), 0u);
}

TEST(LobbyControl, WithoutANameTheLocalNetworkAsksForOne)
{
    LobbyWorld world;
    // Has to be set before Show, which decides there whether the login screen is needed.
    gFakeGame.userName = u"";
    world.Show();
    CUILobby* lobby = world.Lobby();
    EXPECT_TRUE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN));
    EXPECT_EQ(lobby->mLoginMode, LOBBY_LOGIN_LAN);
    TypeInto("MPLoginLoginBox", u"Zed");
    world.Press("MPLoginOK");
    // The typed name goes to two places: the player the lobby announces and the game's own user
    // name.
    EXPECT_EQ(std::u16string(lobby->mLocalPlayer.mName), u"Zed");
    EXPECT_EQ(gFakeGame.userName, u"Zed");
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN));
}

TEST(LobbyControl, TheLanAddressIsTheFirstPrivateOne)
{
    LobbyWorld world;
    world.Show();
    CUILobby* lobby = world.Lobby();
    const struct
    {
        std::vector<const char*> addresses;
        const char* lan;
    } cases[] = {
        {{"127.0.0.1", "84.10.2.3"}, nullptr},
        {{"172.15.0.2", "172.16.0.9"}, "172.16.0.9"},
        {{"172.32.0.1", "192.168.1.4", "10.0.0.1"}, "192.168.1.4"},
        {{"10.1.2.3"}, "10.1.2.3"},
        {{}, nullptr},
    };
    for (const auto& c : cases)
    {
        // The list is overwritten by hand so that the outcome does not depend on the network
        // adapters of the machine running the test.
        lobby->mLocalAddressCount = u32(c.addresses.size());
        for (size_t i = 0; i < c.addresses.size(); ++i)
        {
            lobby->mLocalAddresses[i] = LoopbackIp(c.addresses[i]);
        }
        EXPECT_EQ(lobby->GetLanAddress(), c.lan != nullptr ? LoopbackIp(c.lan) : 0u);
    }
}

TEST(LobbyControl, PresenceListsPlayersAndGamesFromTheirOwnAddressOnly)
{
    LobbyWorld world;
    world.Show();
    world.SetIdentity(LOBBY_IP);
    FakePeer peer;
    peer.SendPresence(LOBBY_STATE_LOBBY, 0, u"Ann");
    // A record that names another machine than its sender is not taken.
    peer.SendPresence(LOBBY_STATE_HOSTING, 0, u"Impostor", LoopbackIp("127.0.0.3"));
    world.Pump(&peer);
    std::vector<std::u16string> players = world.Rows("LobbyPlayerList");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0], u"Hostling");
    EXPECT_EQ(players[1], u"Ann");
    EXPECT_TRUE(world.Rows("LobbyGameList").empty());

    // The same sender now hosts, so its entry moves: the game list gains a row and the player list
    // falls back to the own name.
    peer.SendPresence(LOBBY_STATE_HOSTING, 0, u"Ann");
    world.Pump(&peer);
    ASSERT_EQ(world.Rows("LobbyGameList").size(), 1u);
    EXPECT_TRUE(Contains(world.Rows("LobbyGameList"), u"Ann"));
    EXPECT_EQ(world.Rows("LobbyPlayerList").size(), 1u);
    // The port is the one the peer really sends from. WritePresence puts 0 in that field, so the
    // record itself is no source for it.
    EXPECT_EQ(world.Lobby()->mPlayers[0].mPort, peer.Address().mPort);

    // Silence for a minute drops the player; a leaving record drops it at once.
    test::AdvanceClock(LOBBY_PLAYER_TIMEOUT_MS + 1000);
    world.Pump(&peer, 1);
    EXPECT_TRUE(world.Rows("LobbyGameList").empty());
    // A player who was dropped for silence is listed again with its next record, and nothing has
    // to be reset for that.
    peer.SendPresence(LOBBY_STATE_LOBBY, 0, u"Ann");
    world.Pump(&peer);
    EXPECT_EQ(world.Rows("LobbyPlayerList").size(), 2u);
    peer.SendPresence(LOBBY_STATE_LEAVING, 0, u"Ann");
    world.Pump(&peer);
    EXPECT_EQ(world.Rows("LobbyPlayerList").size(), 1u);
}

TEST(LobbyControl, MalformedPresenceAndChatFromStrangersAreRefused)
{
    LobbyWorld world;
    world.Show();
    world.SetIdentity(LOBBY_IP);
    FakePeer peer;
    // The buffer has the full record size, so its length is not what refuses it. After the four id
    // bytes everything is 'x', which leaves the name without a terminator.
    std::vector<u8> bad(LOBBY_PRESENCE_SIZE, 'x');
    bad[0] = 0x01, bad[1] = 0x09, bad[2] = 0xED, bad[3] = 0xFE;
    peer.SendRaw(bad);
    // The line is sent from an address that has announced no player yet. The same peer is heard
    // further down, once its presence has been taken.
    peer.SendChat(u"[Nobody] hello");
    world.Pump(&peer);
    EXPECT_EQ(world.Lobby()->mPlayers.NumElements(), 0u);
    EXPECT_TRUE(world.Rows("LobbyChat").empty());

    peer.SendPresence(LOBBY_STATE_LOBBY, 0, u"Ann");
    world.Pump(&peer);
    peer.SendChat(u"[Ann] hello");
    world.Pump(&peer);
    EXPECT_EQ(world.Rows("LobbyChat"), std::vector<std::u16string>{u"[Ann] hello"});
    // The own line shows at once.
    CWideString typed;
    typed.Set(u"hi all");
    // There is no pump between this call and the check, so the line cannot have come back over the
    // network. The lobby adds the name in brackets itself.
    LobbyChatHook(typed);
    EXPECT_TRUE(Contains(world.Rows("LobbyChat"), u"[Hostling] hi all"));
}

TEST(LobbyControl, AHostPairsWithItsJoinerAndTheyAgreeOnACampaign)
{
    LobbyWorld world;
    world.Show();
    world.SetIdentity(LOBBY_IP);
    world.Press("LobbyHostButton");
    CUILobby* lobby = world.Lobby();
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_HOSTING);
    EXPECT_TRUE(gUIManager->IsScreenShown(LOBBY_CAMPAIGN_SCREEN));
    EXPECT_EQ(gFakeGame.fills, 1);
    // The host cannot start yet. The button waits for the joiner's acceptance, unlike the joiner's
    // own button, which is enabled from the beginning.
    EXPECT_FALSE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));
    world.Press("LobbyHostButton"); // already hosting: nothing
    EXPECT_EQ(gFakeGame.fills, 1);

    FakePeer joiner;
    // The peer's channel is set up before its presence goes out, because the lobby sends its
    // campaign list as soon as it takes the joiner as partner.
    joiner.Pair(world.LobbyAddress());
    joiner.SendPresence(LOBBY_STATE_JOINING, LOBBY_IP, u"Guest");
    world.Pump(&joiner);
    // The host takes this peer as partner because its record says it is joining and names the
    // host's address.
    EXPECT_EQ(lobby->mLocalPlayer.mPartner, joiner.Ip());
    // The joined line, the host's campaigns, then the acceptance.
    const auto sent = CampaignMessages(joiner.Messages());
    // Asserted and not just expected, since the next lines index into the list.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(u32(eCampaignOwned), std::string("#duel")));
    EXPECT_EQ(sent[1], std::make_pair(u32(eCampaignOwned), std::string("#second")));
    EXPECT_EQ(sent[2].first, u32(eCampaignAccepted));
    EXPECT_TRUE(Contains(world.Rows("LobbyCampaignChat"), u"Guest"));

    // The joiner's list: the first campaign enabled on an empty wheel is the choice.
    joiner.SendCampaign(eCampaignOwned, "#duel");
    joiner.SendCampaign(eCampaignOwned, "#second");
    world.Pump(&joiner);
    auto now = CampaignMessages(joiner.Messages());
    // Messages() returns everything received so far, so the three earlier messages are still in
    // front and the new one is at index 3.
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[3], std::make_pair(u32(eCampaignChoice), std::string("#duel")));
    // The choice is set on the host's side in the same step as it is sent, so the lobby and the
    // game's own selection already agree.
    EXPECT_STREQ(lobby->mChosenCampaign, "#duel");
    EXPECT_EQ(gFakeGame.selected, "#duel");

    // Start before the joiner accepted: the button stays disabled.
    EXPECT_FALSE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));
    joiner.SendCampaign(eCampaignStartConfirmed, nullptr); // not asked for: ignored
    world.Pump(&joiner);
    EXPECT_EQ(gFakeGame.started, "");
    // This acceptance is what enables the host's button. The campaign choice alone did not.
    joiner.SendCampaign(eCampaignJoinerAccepts, nullptr);
    world.Pump(&joiner);
    EXPECT_TRUE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));
    world.Press("LobbyCampaignPlay");
    // The button goes off as soon as the start has been sent, so a second press cannot send
    // another while the answer is awaited.
    EXPECT_FALSE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));
    world.Pump(&joiner);
    now = CampaignMessages(joiner.Messages());
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[4], std::make_pair(u32(eCampaignStart), std::string("#duel")));
    // The same message was ignored earlier. It counts now because the host has asked for it, and
    // only then does the host's game start.
    joiner.SendCampaign(eCampaignStartConfirmed, nullptr);
    world.Pump(&joiner);
    EXPECT_EQ(gFakeGame.started, "#duel");
    // The host plays side zero. The joiner's test expects 0 here.
    EXPECT_EQ(gFakeGame.sideZero, 1);
}

TEST(LobbyControl, AJoinerFollowsTheHostsChoiceAndStartsOnlyWithIt)
{
    LobbyWorld world;
    world.Show();
    world.SetIdentity(LOBBY_IP);
    CUILobby* lobby = world.Lobby();
    FakePeer host;
    host.SendPresence(LOBBY_STATE_HOSTING, 0, u"Boss");
    world.Pump(&host);
    world.Press("LobbyJoinButton"); // no row selected: nothing
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_LOBBY);
    SelectRow("LobbyGameList", 0);
    world.Press("LobbyJoinButton");
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_JOINING);
    EXPECT_EQ(lobby->mLocalPlayer.mPartner, host.Ip());
    EXPECT_TRUE(gUIManager->IsScreenShown(LOBBY_CAMPAIGN_SCREEN));
    EXPECT_TRUE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));

    // The join above needed only the presence record. The channel is needed from here on, for the
    // campaign messages.
    host.Pair(world.LobbyAddress());
    host.SendPresence(LOBBY_STATE_HOSTING, LOBBY_IP, u"Boss");
    host.SendCampaign(eCampaignOwned, "#duel");
    host.SendCampaign(eCampaignAccepted, nullptr);
    world.Pump(&host);
    // The host has offered just this campaign, so it is the only one enabled for the joiner.
    EXPECT_EQ(gFakeGame.enabled, std::vector<std::string>{"#duel"});
    auto sent = CampaignMessages(host.Messages());
    // Two messages and no more: the joiner answers with its list but does not accept before its
    // own button is pressed.
    ASSERT_EQ(sent.size(), 2u); // the joiner's own list
    EXPECT_EQ(sent[0].second, "#duel");

    host.SendCampaign(eCampaignChoice, "#duel");
    world.Pump(&host);
    EXPECT_STREQ(lobby->mChosenCampaign, "#duel");
    // On the joiner's side this button gives consent and starts nothing. The game waits for the
    // host's start message.
    world.Press("LobbyCampaignPlay");
    EXPECT_FALSE(gUIManager->IsEnabledByName("LobbyCampaignPlay"));
    host.SendCampaign(eCampaignStart, "#second"); // not the choice: nothing starts
    world.Pump(&host);
    EXPECT_EQ(gFakeGame.started, "");
    // Names are compared without regard to case. What starts is "#duel", the name already chosen,
    // and not the spelling that came in.
    host.SendCampaign(eCampaignStart, "#DUEL");
    world.Pump(&host);
    EXPECT_EQ(gFakeGame.started, "#duel");
    EXPECT_EQ(gFakeGame.sideZero, 0);
    sent = CampaignMessages(host.Messages());
    // The confirmation is the joiner's last message, and the host waits for it before it starts
    // its own game.
    EXPECT_EQ(sent.back().first, u32(eCampaignStartConfirmed));
}

TEST(LobbyControl, AHostileCampaignNameEndsThePairing)
{
    LobbyWorld world;
    FakePeer host;
    CUILobby* lobby = JoinAHost(world, host);
    host.Pair(world.LobbyAddress());
    // The message is put together byte by byte, because WriteCampaignMessage refuses such a name
    // and would produce nothing to send. The second word, low byte first, is sub-type 2, which
    // carries a name.
    std::vector<u8> hostile = {0x1F, 0xCA, 0xED, 0xFE, 2, 0, 0, 0};
    for (char c : std::string("..\\..\\Config"))
    {
        hostile.push_back(u8(c));
    }
    // With the terminator in place the message is well formed, so it is the name that gets it
    // refused.
    hostile.push_back(0);
    host.SendOnChannel(hostile);
    world.Pump(&host);
    // One bad name undoes the whole pairing: the state, the partner, the choice and the campaign
    // screen all go back to where they were before the join.
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_LOBBY);
    EXPECT_EQ(lobby->mLocalPlayer.mPartner, 0u);
    EXPECT_STREQ(lobby->mChosenCampaign, "");
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_CAMPAIGN_SCREEN));
}

TEST(LobbyControl, AJoinerWhoseHostGoesBackToTheLobbyReturnsToo)
{
    LobbyWorld world;
    FakePeer host;
    CUILobby* lobby = JoinAHost(world, host);
    // No channel was paired in this test, so the presence record alone is enough to send the
    // joiner back.
    host.SendPresence(LOBBY_STATE_LOBBY, 0, u"Boss");
    world.Pump(&host);
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_LOBBY);
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_CAMPAIGN_SCREEN));
}

TEST(LobbyControl, AHostWhoseJoinerNamesAnotherDropsIt)
{
    LobbyWorld world;
    world.Show();
    world.SetIdentity(LOBBY_IP);
    world.Press("LobbyHostButton");
    CUILobby* lobby = world.Lobby();
    FakePeer joiner;
    // Presence alone makes the host take a partner; the campaign channel is not needed for that.
    joiner.SendPresence(LOBBY_STATE_JOINING, LOBBY_IP, u"Guest");
    world.Pump(&joiner);
    ASSERT_EQ(lobby->mLocalPlayer.mPartner, joiner.Ip());
    // The peer is still joining but now names another host. The lobby frees the place and goes on
    // hosting, so someone else can still join, and the campaigns enabled for the lost partner are
    // disabled once.
    joiner.SendPresence(LOBBY_STATE_JOINING, LoopbackIp("127.0.0.9"), u"Guest");
    world.Pump(&joiner);
    EXPECT_EQ(lobby->mLocalPlayer.mPartner, 0u);
    EXPECT_EQ(lobby->mLocalPlayer.mState, LOBBY_STATE_HOSTING);
    EXPECT_EQ(gFakeGame.disables, 1);
    EXPECT_TRUE(Contains(world.Rows("LobbyCampaignChat"), u"Guest"));
}

TEST(LobbyControl, LeavingTheLobbyClosesTheNetworkAndShowsTheMenu)
{
    LobbyWorld world;
    world.Show();
    world.Press("LobbyExitButton");
    // The lobby object outlives its network. The transport and the global channel are both gone,
    // so code that runs after leaving has to expect null in either.
    EXPECT_EQ(world.Lobby()->mTransport, nullptr);
    EXPECT_EQ(gGMessage, nullptr);
    EXPECT_EQ(world.Lobby()->mLocalPlayer.mState, LOBBY_STATE_LEAVING);
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_SCREEN));
    EXPECT_TRUE(gUIManager->IsScreenShown("MainMenu"));
}

TEST(LobbyControl, NamesGoIntoTextsAsTextNeverAsFormats)
{
    CWideString out;
    // The name is inserted as plain characters. If it were passed through a formatter, its %s, %n
    // and %x would ask for arguments that do not exist.
    FormatWithName(u"%s joined.", u"%s%n%x", &out);
    EXPECT_EQ(std::u16string(out.GetText()), u"%s%n%x joined.");
    // The first %s takes the name and a later one becomes empty, while %% gives a single percent
    // sign.
    FormatWithName(u"100%% sure %s is %s", u"Ann", &out);
    EXPECT_EQ(std::u16string(out.GetText()), u"100% sure Ann is ");
    FormatWithName(u"left.", u"Ann", &out);
    EXPECT_EQ(std::u16string(out.GetText()), u"left.");
    // Other directives and a percent sign at the very end are copied unchanged, and no name is
    // inserted for them.
    FormatWithName(u"%d %", u"Ann", &out);
    EXPECT_EQ(std::u16string(out.GetText()), u"%d %");
}

// Gives each test its own service process, as mService is a member and the fixture is built anew
// for each test. The order within a test is fixed: build the world, call UseService, then Show,
// because Show is where the lobby decides whether to go online.
class LobbyOnlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(mService.Running());
        StartWebRequests();
    }
    void TearDown() override { StopWebRequests(WEB_STOP_TIMEOUT_MS); }

    void UseService(LobbyWorld&)
    {
        snprintf(gOnlineSettings.mServiceUrl, sizeof(gOnlineSettings.mServiceUrl), "%s",
                 mService.BaseUrl().c_str());
        strcpy(gOnlineSettings.mServicePassword, test::LobbyServiceProcess::SERVICE_PASSWORD);
        strcpy(gOnlineSettings.mLogoutPassword, test::LobbyServiceProcess::LOGOUT_PASSWORD);
        SetServiceSerial("ab12");
    }

    // Pumps until the condition holds, up to about ten seconds.
    template <typename TCondition> bool PumpUntil(LobbyWorld& world, TCondition condition)
    {
        // The condition is tested before the first pump, so one that already holds costs no time.
        // Each round sleeps at least 30 ms, and the final return tests once more after the last
        // pump.
        for (int i = 0; i < 1000 && !condition(); ++i)
        {
            world.Pump(nullptr, 1);
            // The service is a separate process and needs real time to answer. Moving the test
            // clock forward would not help it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return condition();
    }

    test::LobbyServiceProcess mService;
};

TEST_F(LobbyOnlineTest, ALoginAgainstTheServiceShowsThePublicAddress)
{
    LobbyWorld world;
    UseService(world);
    world.Show();
    CUILobby* lobby = world.Lobby();
    // The lobby counts as online from the start of the attempt. The Confirm screen covers the
    // wait, and the login screen replaces it once the service has answered.
    EXPECT_EQ(lobby->mOnline, 1);
    EXPECT_TRUE(gUIManager->IsScreenShown("Confirm"));
    ASSERT_TRUE(PumpUntil(world, [] { return gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN); }));
    EXPECT_FALSE(gUIManager->IsScreenShown("Confirm"));
    EXPECT_EQ(lobby->mLoginMode, LOBBY_LOGIN_ONLINE);

    // Nineteen characters at most: twenty are refused before anything is sent.
    TypeInto("MPLoginLoginBox", std::u16string(20, u'n'));
    TypeInto("MPLoginPWBox", u"secret");
    world.Press("MPLoginOK");
    EXPECT_TRUE(gUIManager->IsScreenShown("Error"));
    gUIManager->HideScreen("Error");

    // The ampersand and the equals sign separate fields in a web form. The login and the name
    // check below succeed only if both survive the trip as plain characters.
    TypeInto("MPLoginLoginBox", u"Ann & Bob");
    TypeInto("MPLoginPWBox", u"p=w&x");
    world.Press("MPLoginOK");
    // The screen stays visible but disabled while the request runs, which prevents a second login
    // on top of the first.
    EXPECT_FALSE(gUIManager->IsEnabledByName(LOBBY_LOGIN_SCREEN));
    ASSERT_TRUE(PumpUntil(world, [lobby] { return lobby->mLoggedIn != 0; }));
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN));
    // The address comes from the service, which sees this machine over loopback and so reports
    // 127.0.0.1.
    EXPECT_EQ(lobby->mPublicAddress, LOBBY_IP);
    EXPECT_TRUE(Contains(world.Rows("LobbyChat"), u"127.0.0.1"));
    EXPECT_EQ(std::u16string(lobby->mLocalPlayer.mName), u"Ann & Bob");
    // The password is not kept once it has been sent.
    EXPECT_STREQ(lobby->mPassword, "");

    // The lobby list and the ping follow every 3000 ms; the own address is left out.
    test::AdvanceClock(LOBBY_PRESENCE_INTERVAL_MS + 1);
    ASSERT_TRUE(
        PumpUntil(world, [lobby]
                  { return gWebRequestQueue->NumRequests() == 0 && lobby->mPingFailures == 0; }));
    EXPECT_EQ(lobby->mOnlineAddresses.NumElements(), 0u);
}

TEST_F(LobbyOnlineTest, AWrongPasswordShowsTheServicesErrorAndTheLoginAgain)
{
    {
        // The inner block ends this world before the next is built, while the service keeps
        // running. The second login therefore meets the same service that has just accepted Ann
        // with another password.
        LobbyWorld first;
        UseService(first);
        first.Show();
        ASSERT_TRUE(PumpUntil(first, [] { return gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN); }));
        TypeInto("MPLoginLoginBox", u"Ann");
        TypeInto("MPLoginPWBox", u"right");
        first.Press("MPLoginOK");
        ASSERT_TRUE(PumpUntil(first, [] { return gLobby->mLoggedIn != 0; }));
    }
    LobbyWorld world;
    UseService(world);
    world.Show();
    ASSERT_TRUE(PumpUntil(world, [] { return gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN); }));
    TypeInto("MPLoginLoginBox", u"Ann");
    TypeInto("MPLoginPWBox", u"wrong");
    world.Press("MPLoginOK");
    ASSERT_TRUE(PumpUntil(world, [] { return gUIManager->IsScreenShown("Error"); }));
    // After the refusal the login screen is both shown and enabled again, so the player can
    // correct the password without leaving the lobby.
    EXPECT_EQ(gLobby->mLoggedIn, 0);
    EXPECT_TRUE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN));
    EXPECT_TRUE(gUIManager->IsEnabledByName(LOBBY_LOGIN_SCREEN));
}

TEST_F(LobbyOnlineTest, AServiceThatDoesNotAnswerLeavesTheLobbyOnTheLocalNetwork)
{
    LobbyWorld world;
    // Nothing is expected to listen on this port, so the connection fails. The lobby then drops
    // its online state and closes the Confirm screen, and no login appears because the player's
    // name is already known.
    strcpy(gOnlineSettings.mServiceUrl, "http://127.0.0.1:9/zirur_idizezir/wexvandre");
    world.Show();
    ASSERT_TRUE(PumpUntil(world, [] { return gLobby->mOnline == 0; }));
    EXPECT_FALSE(gUIManager->IsScreenShown("Confirm"));
    EXPECT_FALSE(gUIManager->IsScreenShown(LOBBY_LOGIN_SCREEN));
}
