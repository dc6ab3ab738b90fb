// The lobby control: its construction and showing, the network it opens, the login screen, the
// buttons of the lobby's screens, the per-frame work and leaving the lobby.
#include "lobby/ui_lobby.h"

#include "engine/scene.h"
#include "kernel/report.h"
#include "kernel/string_store.h"
#include "lobby/lobby_game_hooks.h"
#include "net/gmessage.h"
#include "net/udp_transport_layer.h"
#include "platform/win32/time.h"
#include "platform/winsock/winsock.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs the lobby from opening to leaving. OnShow calls OpenLobby, which creates the transport and
// message objects if they do not exist, finds the list controls and starts the service check.
// Update then drives ProcessFrame while the transport exists, and button events arrive through
// LobbyHandler and HandleEvent in HandleLobbyButton. LeaveLobby announces the departure, deletes
// the network objects and returns to the main menu. The plain callback functions reach the control
// through gLobby, which they test for null.
CUILobby* gLobby = nullptr;
// Read when OpenLobby creates the transport, so a change made while the lobby is open waits until
// it has been left and opened again.
u16 gLobbyPort = LOBBY_PORT;
// Starts with null pointers, so a hook must be tested before it is called.
TLobbyGameHooks gLobbyGameHooks = {};

namespace
{
constexpr u32 PRIVATE_10 = 10;
constexpr u32 PRIVATE_172 = 172;
constexpr u32 PRIVATE_172_FIRST = 16;
constexpr u32 PRIVATE_172_LAST = 31;
constexpr u32 PRIVATE_192 = 192;
constexpr u32 PRIVATE_168 = 168;

bool IsPrivateAddress(u32 address)
{
    u8 b[4];
    // The address is in network order, so b[0] is its first dotted part on any host. For a first
    // part of 172 the second must be 16 to 31: 20 passes, 32 does not.
    std::memcpy(b, &address, 4);
    return b[0] == PRIVATE_10 ||
           (b[0] == PRIVATE_172 && b[1] >= PRIVATE_172_FIRST && b[1] <= PRIVATE_172_LAST) ||
           (b[0] == PRIVATE_192 && b[1] == PRIVATE_168);
}

const char16_t* LobbyString(const char* id)
{
    return gStringStore != nullptr ? gStringStore->GetString(id) : u"";
}

CUIEditBox* FindEditBox(const char* name)
{
    // The type is checked before the cast, so a control of another kind that bears the name counts
    // as missing. Callers must expect null.
    CUIObject* box = gUIManager->FindObject(name);
    return box != nullptr && box->mType == eUITypeEditBox ? static_cast<CUIEditBox*>(box) : nullptr;
}

CUIListBox* FindList(CUIObject* root, const char* name, const char* fault)
{
    CUIObject* list = root->FindObject(name);
    // Unlike FindEditBox, a missing or mistyped list is a fatal error, reported with the caller's
    // text.
    if (list == nullptr || list->mType != eUITypeListBox)
    {
        FatalError("%s", fault);
    }
    return static_cast<CUIListBox*>(list);
}

void SetUpChatList(CUIListBox* list)
{
    list->mNoScrollBar = 1;
    list->mSelectionHighlight = 0;
    list->mWrapMode = 1;
}
} // namespace

CWideString WideText(const char16_t* text)
{
    CWideString wide;
    wide.Set(text);
    return wide;
}

void NarrowLatin1(const char16_t* text, char* out, u32 size)
{
    u32 i = 0;
    // i + 1 keeps room for the terminator, so size must be at least 1. With size 4, "Łódź" becomes
    // a space, "ó" and "d": the first letter lies above 0xFF and the last no longer fits.
    for (; i + 1 < size && text[i] != 0; ++i)
    {
        out[i] = text[i] > 0xFF ? ' ' : char(text[i]);
    }
    out[i] = 0;
}

CUILobby::CUILobby(CUIObject* parent, u32 id)
    : CUIObject(id, parent), mLocalPlayer{}, mMessageBuffer{}, mTransport(nullptr), mLanAddress(0),
      mLocalAddressCount(0), mLocalAddresses{}, mLastPresenceTick(0), mNow(0), mLoggedIn(0),
      mOnline(0), mFirstShowDone(0), mPublicAddress(0), mPingFailures(0),
      mLoginMode(LOBBY_LOGIN_OTHER), mPlayers(0, LOBBY_ARRAY_STEP),
      mOnlineAddresses(0, LOBBY_ARRAY_STEP), mPlayerList(nullptr), mGameList(nullptr),
      mChat(nullptr),
      mCampaignChat(nullptr), mInstallId{}, mLoginName{}, mPassword{}, mChosenCampaign{},
      mServiceCheckTick(0), mStartSent(0), mSelecting(0)
{
    mType = eUITypeLobby;
    // Lets the chat hooks and the wait callback, which are plain functions, find the control.
    gLobby = this;
}

CUILobby::~CUILobby()
{
    std::memset(mPassword, 0, sizeof(mPassword));
    // A lobby constructed later may have taken over gLobby, and its pointer must survive the end
    // of this one.
    if (gLobby == this)
    {
        gLobby = nullptr;
    }
}

CUIObject* CUILobby::FromFile(TUIControlSetup& setup)
{
    return new CUILobby(setup.parent, setup.id);
}

void RegisterLobbyControl()
{
    RegisterUIControlMaker(eUITypeLobby, CUILobby::FromFile);
}

void CUILobby::Update(bool, bool)
{
    // mTransport is null before the first OpenLobby and after LeaveLobby, so the frame work stays
    // idle then.
    if (gUIManager->mTransition != UI_NO_TRANSITION || mTransport == nullptr)
    {
        return;
    }
    ProcessFrame();
    if (mChat != nullptr)
    {
        ++mChat->mScroll;
        mChat->ClampScroll();
    }
}

void CUILobby::OnShow(s32)
{
    if (gUIManager->mScene != nullptr)
    {
        gUIManager->mScene->mClearColour = 0;
    }
    OpenLobby();
}

void CUILobby::OnHide()
{
    // The transport and gGMessage stay open while hidden, so the next OpenLobby reuses them.
    // LeaveLobby is what closes them.
    mPlayers.mArrayCount = 0;
}

// Runs at each showing, so it separates what starts afresh (record, players, online addresses)
// from what lasts until LeaveLobby (transport, login flags, first-show flag). The player's name is
// carried over.
void CUILobby::OpenLobby()
{
    mChosenCampaign[0] = 0;
    mPlayers.mArrayCount = 0;
    mLastPresenceTick = 0;
    mNow = 0;
    // Copying the name into a zeroed record clears state, partner and identity together, so a game
    // from an earlier showing leaves no trace in the next presence.
    TLobbyPlayer cleared = {};
    std::memcpy(cleared.mName, mLocalPlayer.mName, sizeof(cleared.mName));
    mLocalPlayer = cleared;
    if (gGMessage != nullptr)
    {
        gGMessage->Reset();
    }
    mOnlineAddresses.mArrayCount = 0;
    if (mTransport == nullptr)
    {
        mTransport = new CUDPTransportLayer();
        // Must come before GetLanAddress, which searches the array filled here.
        FindLocalAddresses();
        mLanAddress = GetLanAddress();
        // Bound to every address: on Linux only such a socket hears the broadcasts.
        mTransport->Open(gLobbyPort, 0);
        gGMessage = new CGMessage(mTransport);
        const CWideString wait = WideText(LobbyString("IDS_MP_SERVER_WAIT"));
        // Cancelling this box calls ServerWaitCallback, which switches to LAN mode.
        gUIManager->Confirm(&wait, ServerWaitCallback, LOBBY_CONFIRM_CANCEL_ONLY);
    }
    if (mLocalPlayer.mName[0] == 0 && gLobbyGameHooks.userName != nullptr)
    {
        const char16_t* name = gLobbyGameHooks.userName();
        // The name field is all zero here, so copying 21 units at most leaves it terminated.
        for (u32 i = 0; i < LOBBY_MAX_NAME_CHARS && name[i] != 0; ++i)
        {
            mLocalPlayer.mName[i] = name[i];
        }
    }
    snprintf(mInstallId, sizeof(mInstallId), "%s", gServiceSerial);
    mLocalPlayer.mIdentity = mLanAddress;
    mLocalPlayer.mState = LOBBY_STATE_LOBBY;
    gUIManager->SetChatInput(true);
    gChatSendHook = LobbyChatHook;
    // LeaveLobby clears the flag, so the service is checked once per stay and not at each return
    // to this screen.
    if (mFirstShowDone == 0)
    {
        StartServiceCheck();
        mFirstShowDone = 1;
    }
    FindLists();
    SetUpLoginBoxes();
    // True when the lobby is shown again during a logged-in stay.
    if (mOnline != 0 && mLoggedIn != 0)
    {
        RequestLobbyList();
    }
}

void CUILobby::FindLists()
{
    mPlayerList = FindList(this, "LobbyPlayerList", "Failed to find LobbyPlayerList UI Object");
    mGameList = FindList(this, "LobbyGameList", "Failed to find LobbyGameList UI Object");
    mChat = FindList(this, "LobbyChat", "Failed to find LobbyChat UI Object");
    // Looked up through the manager, not below this control as the three lists above are.
    CUIObject* campaignChat = gUIManager->FindObject("LobbyCampaignChat");
    if (campaignChat == nullptr || campaignChat->mType != eUITypeListBox)
    {
        FatalError("Failed to find LobbyCampaignChat UI Object");
    }
    mCampaignChat = static_cast<CUIListBox*>(campaignChat);
    SetUpChatList(mChat);
    SetUpChatList(mCampaignChat);
    mChat->Clear();
}

void CUILobby::SetUpLoginBoxes()
{
    CUIEditBox* login = FindEditBox("MPLoginLoginBox");
    CUIEditBox* password = FindEditBox("MPLoginPWBox");
    // Both boxes are needed because the login box links to the password box; with one missing,
    // neither is changed.
    if (login == nullptr || password == nullptr)
    {
        return;
    }
    login->mMaxLength = LOBBY_LOGIN_BOX_CHARS;
    password->mMaxLength = LOBBY_LOGIN_BOX_CHARS;
    login->mNextBox = password;
    password->mPassword = 1;
}

// mLoginMode decides later what MPLoginOK does: in LAN mode the text becomes the player's name,
// otherwise SendLogin runs. The password box is hidden for LAN and emptied at each showing.
void CUILobby::ShowLoginScreen(u32 mode)
{
    mLoginMode = mode;
    gUIManager->SetChatInput(false);
    gUIManager->ShowScreen(LOBBY_LOGIN_SCREEN);
    gUIManager->SetEnabledByName(LOBBY_LOGIN_SCREEN, true, true);
    gUIManager->SetVisibleByName(LOBBY_LOGIN_SCREEN, true, true);
    gUIManager->SetVisibleByName("MPLoginPWBox", mode != LOBBY_LOGIN_LAN, true);
    // An unknown mode is stored as LOBBY_LOGIN_OTHER, after the raw value has chosen whether the
    // password box shows.
    if (mode != LOBBY_LOGIN_ONLINE && mode != LOBBY_LOGIN_LAN)
    {
        mLoginMode = LOBBY_LOGIN_OTHER;
    }
    CUIEditBox* password = FindEditBox("MPLoginPWBox");
    if (password != nullptr)
    {
        CWideString empty;
        password->SetText(&empty);
    }
    CUIEditBox* login = FindEditBox("MPLoginLoginBox");
    if (login != nullptr)
    {
        gUIManager->SetFocus(login);
    }
}

void CUILobby::StartLanMode()
{
    mOnline = 0;
    mServiceCheckTick = 0;
    // A player who already has a name goes straight on; the login screen serves here just to ask
    // for one.
    if (mLocalPlayer.mName[0] != 0)
    {
        return;
    }
    ShowLoginScreen(LOBBY_LOGIN_LAN);
    const CWideString title = WideText(LobbyString("IDS_MP_LAN_NAME"));
    gUIManager->SetTextByName("MPLOginTitle", &title);
}

void CUILobby::FindLocalAddresses()
{
    // Reset first, so a failed lookup leaves no addresses and GetLanAddress returns 0.
    mLocalAddressCount = 0;
    char hostName[LOBBY_HOST_NAME_SIZE];
    if (gethostname(hostName, sizeof(hostName)) != 0)
    {
        LogWarning("Error gethostname");
        return;
    }
    hostent* host = gethostbyname(hostName);
    // AF_INET also guarantees the four-byte addresses that the copy below relies on.
    if (host == nullptr || host->h_addrtype != AF_INET)
    {
        LogWarning("Error gethostbyname");
        return;
    }
    for (u32 i = 0; host->h_addr_list[i] != nullptr && i < LOBBY_MAX_LOCAL_ADDRESSES; ++i)
    {
        std::memcpy(&mLocalAddresses[i], host->h_addr_list[i], 4);
        mLocalAddressCount = i + 1;
    }
}

// Returns the first private address in the host's order, or 0 when there is none. OpenLobby puts
// the result into the player's identity.
u32 CUILobby::GetLanAddress() const
{
    for (u32 i = 0; i < mLocalAddressCount; ++i)
    {
        if (IsPrivateAddress(mLocalAddresses[i]))
        {
            return mLocalAddresses[i];
        }
    }
    return 0;
}

void CUILobby::ProcessFrame()
{
    mNow = GetTickCount();
    // The first test covers the wrap of GetTickCount after about 49.7 days: with a last tick of
    // 0xFFFFFF00 and a present tick of 0x10, the lobby sends at once. A last tick of 0 asks for an
    // early send in the same way.
    if (mLastPresenceTick > mNow || mNow - mLastPresenceTick > LOBBY_PRESENCE_INTERVAL_MS)
    {
        RequestLobbyList();
        SendPresence();
        SendPing();
    }
    // Incoming data is handled before RefreshLists, so the lists are refreshed with what arrived
    // in this frame.
    ProcessWebReplies();
    ReceiveDatagrams();
    ReceiveCampaignMessages();
    RefreshLists();
}

bool CUILobby::HandleEvent(TUIEvent* event)
{
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    if (source != nullptr)
    {
        // The source's name, not its id, selects the action. The result is false even when a
        // button was handled.
        HandleLobbyButton(source->mName);
    }
    return false;
}

bool CUILobby::HandleLobbyButton(const char* name)
{
    // Button names are compared without regard to case.
    auto is = [name](const char* button) { return strcasecmp(name, button) == 0; };
    const u32 state = mLocalPlayer.mState;
    if (is("LobbyExitButton") || is("MPLoginCancel"))
    {
        LeaveLobby();
    }
    else if (is("LobbyCampaignPlay"))
    {
        if (state == LOBBY_STATE_JOINING || state == LOBBY_STATE_HOSTING)
        {
            PressCampaignPlay();
        }
    }
    else if (is("LobbyCampaignExit"))
    {
        LeaveGame();
    }
    else if (is("MPLoginOK") && mLoginMode == LOBBY_LOGIN_LAN)
    {
        CUIEditBox* login = FindEditBox("MPLoginLoginBox");
        if (login != nullptr)
        {
            // Clearing first removes the tail of a longer old name: "Anna" copied over "Barbara"
            // would otherwise read "Annaara".
            std::memset(mLocalPlayer.mName, 0, sizeof(mLocalPlayer.mName));
            const char16_t* text = login->mText.GetText();
            for (u32 i = 0; i < LOBBY_MAX_NAME_CHARS && text[i] != 0; ++i)
            {
                mLocalPlayer.mName[i] = text[i];
            }
            if (gLobbyGameHooks.setUserName != nullptr)
            {
                gLobbyGameHooks.setUserName(mLocalPlayer.mName);
            }
        }
        gUIManager->HideScreen(LOBBY_LOGIN_SCREEN);
        gUIManager->SetChatInput(true);
    }
    else if (is("MPLoginOK"))
    {
        // Reached in the modes other than LAN, since the branch above has taken that case.
        if (!SendLogin())
        {
            const CWideString error = WideText(LobbyString("IDS_LOGIN_ERROR8"));
            gUIManager->ShowError(&error);
        }
    }
    else if (is("LobbyHostButton") && state == LOBBY_STATE_LOBBY)
    {
        mLocalPlayer.mState = LOBBY_STATE_HOSTING;
        mLocalPlayer.mPartner = 0;
        // Makes the next frame's interval test pass, so the hosting state is announced without
        // waiting for the interval.
        mLastPresenceTick = 0;
        ShowCampaigns();
    }
    else if (is("LobbyJoinButton") && state == LOBBY_STATE_LOBBY)
    {
        JoinGame();
    }
    return false;
}

// Blocks its caller for LOBBY_LEAVE_REPEATS pauses. The order matters: the farewells need the
// transport, and the logout test needs the online flags, so both come before the cleanup.
void CUILobby::LeaveLobby()
{
    mLocalPlayer.mState = LOBBY_STATE_LEAVING;
    for (u32 i = 0; i < LOBBY_LEAVE_REPEATS; ++i)
    {
        // Sent several times because a UDP datagram may be lost, and no later presence would make
        // up for it.
        SendPresence();
        Sleep(LOBBY_LEAVE_PAUSE_MS);
    }
    if (mOnline != 0 && mLoggedIn != 0)
    {
        SendLogout();
    }
    mFirstShowDone = 0;
    mServiceCheckTick = 0;
    // gGMessage was built on mTransport, so it goes first. The null transport then stops Update
    // and makes the next OpenLobby build both again.
    delete gGMessage;
    gGMessage = nullptr;
    delete mTransport;
    mTransport = nullptr;
    gUIManager->SetChatInput(false);
    gChatSendHook = nullptr;
    mOnline = 0;
    mLoggedIn = 0;
    std::memset(mPassword, 0, sizeof(mPassword));
    gUIManager->HideScreenById(UI_ALL_SCREENS);
    // Cleared before the menu screens are shown, so no screen change still waiting from the lobby
    // is left in the queue.
    for (TUIPending& pending : gUIManager->mPending)
    {
        pending = TUIPending{UI_NOTHING_PENDING, UI_NOTHING_PENDING};
    }
    gUIManager->ShowScreen("MainMenu");
    gUIManager->ShowScreen("MainMenuOverlay");
}

void CUILobby::ShowLine(CUIListBox* list, const char16_t* text)
{
    CWideString line;
    line.Set(text);
    // Drops the oldest line before adding, so a list filled through here holds
    // LOBBY_MAX_CHAT_LINES source lines at most.
    if (list->mSourceItems.NumElements() >= LOBBY_MAX_CHAT_LINES)
    {
        list->mSourceItems.RemoveAt(0);
    }
    list->AddItem(line, 0, 0, nullptr, nullptr);
    // Scrolls to the end so that the new line comes into view; ClampScroll follows because the
    // item count may lie past the last valid position.
    list->mScroll = s32(list->mItems.NumElements());
    list->ClampScroll();
}

void LobbyChatHook(const CWideString& text)
{
    if (gLobby != nullptr && !text.IsEmpty())
    {
        gLobby->SendChat(text);
    }
}

void CampaignChatHook(const CWideString& text)
{
    if (gLobby != nullptr && !text.IsEmpty())
    {
        gLobby->SendCampaignChat(text);
    }
}

void ServerWaitCallback(bool ok)
{
    // Acts on cancel alone, and a lobby destroyed while the box was open is ignored.
    if (!ok && gLobby != nullptr)
    {
        gLobby->StartLanMode();
    }
}

bool LobbyHandler(TUIEvent* event)
{
    // An event whose source no longer exists is dropped here. Others go to the control named
    // "LOBBY", looked up afresh for each event.
    if (gUIManager == nullptr || gUIManager->FindObjectById(event->mSource) == nullptr)
    {
        return false;
    }
    CUIObject* lobby = gUIManager->FindObject("LOBBY");
    return lobby != nullptr && lobby->HandleEvent(event);
}
