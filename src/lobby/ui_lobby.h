// CUILobby, the "LOBBY" control of the "Lobby" screen (one instance, gLobby): where two players
// meet before a two-player campaign. The control draws nothing; its screens' list boxes, buttons
// and edit boxes come from the UI files, and the screen handler "LOBBYHANDLER" passes their
// events on to it.
//
// Showing the lobby opens the network: the UDP transport on the lobby's port and the reliable
// channel gGMessage over it, kept until the player leaves the lobby for the main menu (a
// two-player game started from the lobby keeps them). On the first show of a visit the lobby asks
// the online service whether it answers, behind the popup "IDS_MP_SERVER_WAIT": an answer opens
// the online login, no answer (or Cancel, or no service set up) plays on the local network.
//
// Every 3000 ms each lobby announces its player record in a presence datagram, broadcast on the
// local network and sent to every online player the service lists; from these records it keeps
// its list of players and open games (ui_lobby_presence.cpp), pairs a host with one joiner and
// carries the lobby chat. A record is taken only from the address it names as its identity, so
// nobody can speak for another machine. The paired lobbies then agree on a campaign over the
// channel and start it (ui_lobby_campaigns.cpp). The online service's requests and answers are
// ui_lobby_online.cpp's.
//
// Peer names are shown through the localised strings as arguments, never as formats, and no
// password is written to the log or shown.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "lobby/lobby_messages.h"
#include "lobby/online_service.h"
#include "net/transport_packet.h"
#include "ui/ui_object.h"

class CTransportLayer;
class CUIListBox;
struct TUIControlSetup;

constexpr u16 LOBBY_PORT = 7562;
constexpr u32 LOBBY_PRESENCE_INTERVAL_MS = 3000;
constexpr u32 LOBBY_PLAYER_TIMEOUT_MS = 60000;
constexpr u32 LOBBY_LEAVE_REPEATS = 10;
constexpr u32 LOBBY_LEAVE_PAUSE_MS = 10;
constexpr u32 LOBBY_MAX_LOCAL_ADDRESSES = 8;
constexpr u32 LOBBY_HOST_NAME_SIZE = 256;
constexpr u32 LOBBY_LOGIN_FIELD_SIZE = 21;
constexpr u32 LOBBY_MAX_LOGIN_CHARS = 19; // the boxes take 20; 20 is refused
constexpr u32 LOBBY_LOGIN_BOX_CHARS = 20;
constexpr u32 LOBBY_ARRAY_STEP = 32;
// Players heard of at most: a flood of made-up records cannot grow the list without end.
constexpr u32 LOBBY_MAX_PLAYERS = 256;
// How long the entry waits for the online service before it plays on the local network.
constexpr u32 LOBBY_SERVICE_WAIT_MS = 5000;
constexpr u8 LOBBY_CONFIRM_CANCEL_ONLY = 2;
constexpr s32 LOBBY_OWN_ROW = -1;
// Chat lines kept in a chat list; older ones are dropped.
constexpr u32 LOBBY_MAX_CHAT_LINES = 200;

// Login modes of the login screen.
constexpr u32 LOBBY_LOGIN_OTHER = 0;
constexpr u32 LOBBY_LOGIN_ONLINE = 1;
constexpr u32 LOBBY_LOGIN_LAN = 3;

constexpr const char* LOBBY_SCREEN = "Lobby";
constexpr const char* LOBBY_CAMPAIGN_SCREEN = "LobbyCampaigns";
constexpr const char* LOBBY_LOGIN_SCREEN = "MPLogin";

class CUILobby : public CUIObject
{
public:
    CUILobby(CUIObject* parent, u32 id);
    ~CUILobby() override;

    void Update(bool active, bool ticked) override;
    void OnShow(s32 unused) override;
    void OnHide() override;
    bool HandleEvent(TUIEvent* event) override;

    static CUIObject* FromFile(TUIControlSetup& setup);

    // The lobby control (ui_lobby.cpp).
    void OpenLobby();
    void ShowLoginScreen(u32 mode);
    void StartLanMode();
    void FindLocalAddresses();
    u32 GetLanAddress() const;
    void ProcessFrame();
    void LeaveLobby();

    // The online service (ui_lobby_online.cpp).
    void SendWebRequest(const char* url, u32 kind);
    bool SendLogin();
    void RequestLobbyList();
    void SendPing();
    void SendLogout();
    void ProcessWebReplies();
    void StartServiceCheck();

    // Presence, pairing and chat (ui_lobby_presence.cpp).
    void SendPresence();
    void SendToOnlinePlayers(const u8* message, u32 size);
    void SendChat(const CWideString& text);
    void ReceiveDatagrams();
    // One plain datagram from a sender.
    void HandleDatagram(const u8* data, u32 size, const TNetAddress& from);
    void OnPresence(TLobbyPlayer& player);
    TLobbyPlayer* FindPlayer(u32 identity);
    u32 GetOwnAddressFor(u32 identity) const;
    void JoinGame();
    void LeaveGame();
    void DropPartner(const TLobbyPlayer& player);
    void RefreshLists();
    bool IsOwnAddress(u32 address) const;
    bool IsKnownSender(const TNetAddress& from);

    // The campaign agreement (ui_lobby_campaigns.cpp).
    void ShowCampaigns();
    void SendCampaignChat(const CWideString& text);
    void SendCampaignList();
    void SendCampaignChoice(const char* name);
    void SetCampaign(const char* name);
    void ReceiveCampaignMessages();
    // One campaign chat line or campaign message of the paired player; false when reading
    // stops (the pairing ended).
    bool HandleChannelMessage(const u8* data, u32 size);
    void PressCampaignPlay();
    void OnCampaignMessage(u32 subType, const char* name);
    void StartAgreedCampaign(bool sideZero);

    TLobbyPlayer mLocalPlayer;
    u8 mMessageBuffer[LOBBY_MESSAGE_BUFFER_SIZE];
    CTransportLayer* mTransport;
    u32 mLanAddress;
    u32 mLocalAddressCount;
    u32 mLocalAddresses[LOBBY_MAX_LOCAL_ADDRESSES];
    u32 mLastPresenceTick;
    u32 mNow;
    u8 mLoggedIn;
    u8 mOnline;
    u8 mFirstShowDone;
    u32 mPublicAddress;
    u32 mPingFailures;
    u32 mLoginMode;
    KernelArray<TLobbyPlayer> mPlayers;
    KernelArray<u32> mOnlineAddresses;
    CUIListBox* mPlayerList;
    CUIListBox* mGameList;
    CUIListBox* mChat;
    CUIListBox* mCampaignChat;
    CWideString mScratch;
    char mInstallId[SERVICE_SERIAL_SIZE];
    char mLoginName[LOBBY_LOGIN_FIELD_SIZE];
    char mPassword[LOBBY_LOGIN_FIELD_SIZE];
    char mChosenCampaign[LOBBY_CAMPAIGN_NAME_SIZE];
    // The entry's check of the online service: waiting since this tick (0: not waiting).
    u32 mServiceCheckTick;
    // The host has asked for the start and waits for the confirmation.
    u8 mStartSent;
    // The lobby itself selects the chosen entry on the wheel.
    u8 mSelecting;

private:
    void FindLists();
    void SetUpLoginBoxes();
    void ShowLine(CUIListBox* list, const char16_t* text);
    void SetPlayButton(bool enabled, const char* stringId);
    bool HandleLobbyButton(const char* name);
};

extern CUILobby* gLobby;
// The port of the lobby's transport (LOBBY_PORT; tests move it off the game's port).
extern u16 gLobbyPort;

// The lobby's chat hooks: the lobby list's and the campaign screen's.
void LobbyChatHook(const CWideString& text);
void CampaignChatHook(const CWideString& text);
// The popup's callback: Cancel plays on the local network.
void ServerWaitCallback(bool ok);
// The screen handler "LOBBYHANDLER": the LOBBY control's HandleEvent with the event.
bool LobbyHandler(TUIEvent* event);
// Registers the control's maker with the UI loader.
void RegisterLobbyControl();

// The text with the name in place of its first "%s" ("%%" gives "%"); the name is never read
// as a format.
void FormatWithName(const char16_t* pattern, const char16_t* name, CWideString* out);
// "[name] text".
void ChatLineOf(const char16_t* name, const char16_t* text, CWideString* out);
// A wide string holding a copy of the text.
CWideString WideText(const char16_t* text);
// Narrow text of a wide one, characters above 0xFF as blanks (size bytes with the terminator).
void NarrowLatin1(const char16_t* text, char* out, u32 size);
