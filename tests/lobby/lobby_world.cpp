// The lobby's test world and the scripted other player.
#include "lobby_world.h"

#include "net/web_request_queue.h"
#include "ui/ui_list_box.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test
{
// Sets up a UI world for the lobby, replaces the game's hooks with fakes that record into
// gFakeGame, and lets a FakePeer talk to the lobby over UDP. A test builds a LobbyWorld, calls
// Show, and then Pump, which moves the clock, the lobby and the peer's channel forward together.
// The peer's raw records look up the lobby's current port at each send, while its channel messages
// need Pair first. The lobby, the hooks and gFakeGame are globals, so only one world can be in use
// at a time.
TFakeGame gFakeGame;

namespace
{
constexpr const char* LOBBY_UI_FILES[] = {"lobby.txt", "lobbycampaigns.txt", "mplogin.txt"};

// A file that cannot be opened gives an empty string, not an error.
std::string SourceUIFile(const char* name)
{
    std::ifstream in(std::string(VANDRE_SOURCE_ROOT) + "/data/data/ui/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

u32 LoopbackIp(const char* dotted)
{
    u32 address = 0;
    ParseIPv4(dotted, u32(strlen(dotted)), &address);
    return address;
}

void InstallFakeGameHooks()
{
    // Drops what an earlier test recorded and brings back the default campaigns and user name.
    gFakeGame = TFakeGame{};
    gLobbyGameHooks.fillCampaignWheel = [](bool) { ++gFakeGame.fills; };
    gLobbyGameHooks.campaignCount = []() { return u32(gFakeGame.campaigns.size()); };
    gLobbyGameHooks.campaignName = [](u32 i) { return gFakeGame.campaigns[i].c_str(); };
    // Returns 0 only for the first known name after the list was empty. Enabling "#DUEL" and then
    // "#second" records both but returns 0 and then -1; an unknown name also returns -1 and
    // records nothing.
    gLobbyGameHooks.enableCampaignByName = [](const char* name)
    {
        const bool first = gFakeGame.enabled.empty();
        for (const std::string& campaign : gFakeGame.campaigns)
        {
            if (strcasecmp(campaign.c_str(), name) == 0)
            {
                gFakeGame.enabled.push_back(name);
                return first ? s32(0) : s32(-1);
            }
        }
        return s32(-1);
    };
    gLobbyGameHooks.selectCampaignByName = [](const char* name) { gFakeGame.selected = name; };
    gLobbyGameHooks.disableCampaignWheel = []()
    {
        ++gFakeGame.disables;
        gFakeGame.enabled.clear();
    };
    // The field starts at -1, so a test can tell a hook that was never called from one called with
    // false.
    gLobbyGameHooks.setSideZero = [](bool sideZero) { gFakeGame.sideZero = sideZero ? 1 : 0; };
    gLobbyGameHooks.startCampaign = [](const char* name) { gFakeGame.started = name; };
    gLobbyGameHooks.userName = []() { return gFakeGame.userName.c_str(); };
    gLobbyGameHooks.setUserName = [](const char16_t* name) { gFakeGame.userName = name; };
}

// mTransport is declared before mChannel, so it is built first and destroyed last, and the pointer
// given to the channel stays valid for the channel's whole life.
FakePeer::FakePeer(const char* dotted) : mChannel(&mTransport), mIp(LoopbackIp(dotted))
{
    mTransport.Open(0, mIp);
}

FakePeer::~FakePeer() = default;

void FakePeer::SendPresence(u32 state, u32 partner, const std::u16string& name, u32 identity)
{
    TLobbyPlayer player = {};
    // The size is in bytes, two for each char16_t. Longer names are cut, and the zeroed record
    // leaves the rest of a shorter one at 0.
    std::memcpy(player.mName, name.data(), 2 * std::min<size_t>(name.size(), LOBBY_MAX_NAME_CHARS));
    player.mIdentity = identity != 0 ? identity : mIp;
    player.mState = state;
    player.mPartner = partner;
    std::vector<u8> bytes(LOBBY_PRESENCE_SIZE);
    WritePresence(player, bytes.data());
    SendRaw(bytes);
}

void FakePeer::SendRaw(const std::vector<u8>& bytes)
{
    // Looked up at each send, because the lobby's port is known only while its transport is open.
    const TNetAddress lobby =
        gLobby != nullptr && gLobby->mTransport != nullptr
            ? TNetAddress{LoopbackIp("127.0.0.1"),
                          static_cast<CUDPTransportLayer*>(gLobby->mTransport)->Port()}
            : TNetAddress{0, 0};
    mTransport.Send(bytes.data(), s32(bytes.size()), &lobby);
}

void FakePeer::SendChat(const std::u16string& line)
{
    std::vector<u8> bytes(LOBBY_MESSAGE_BUFFER_SIZE);
    // The buffer starts at the largest size for the writer and is then cut to the length written.
    bytes.resize(WriteChatLine(LOBBY_CHAT_MESSAGE, line.c_str(), bytes.data(), u32(bytes.size())));
    SendRaw(bytes);
}

// Has to come before SendCampaign and SendOnChannel, which name no destination themselves.
void FakePeer::Pair(const TNetAddress& lobby)
{
    mChannel.Reset(&lobby);
    mChannel.mOwnAddress = mIp;
}

void FakePeer::SendCampaign(u32 subType, const char* name)
{
    std::vector<u8> bytes(LOBBY_MESSAGE_BUFFER_SIZE);
    bytes.resize(WriteCampaignMessage(subType, name, bytes.data(), u32(bytes.size())));
    SendOnChannel(bytes);
}

void FakePeer::SendOnChannel(const std::vector<u8>& bytes)
{
    mChannel.Send(bytes.data(), s32(bytes.size()));
}

// Drains the channel into mReceived and returns a copy of the whole history, so messages from
// earlier calls appear again. That is why Pump can discard the result without losing a message.
std::vector<std::vector<u8>> FakePeer::Messages()
{
    u8 buffer[LOBBY_MESSAGE_BUFFER_SIZE];
    s32 size;
    while ((size = mChannel.Receive(buffer, sizeof(buffer), false)) > 0)
    {
        mReceived.emplace_back(buffer, buffer + size);
    }
    return mReceived;
}

// The screens, texts, control and handlers are put in place before LoadUI. The port and the hooks
// are set afterwards, but still before Show opens the lobby.
LobbyWorld::LobbyWorld() : mWorld(eUIDevice::eNull)
{
    mWorld.WritePopupFiles();
    for (const char* file : LOBBY_UI_FILES)
    {
        mWorld.WriteUIFile(file, SourceUIFile(file));
    }
    // The menu that leaving the lobby shows.
    mWorld.WriteUIFile("menu.txt", "[MainMenu]\nTYPE OBJECT\nLEVEL 0\n");
    mWorld.WriteUIFile("menuoverlay.txt", "[MainMenuOverlay]\nTYPE OBJECT\nLEVEL 1\n");
    // The bundled core texts, which hold the lobby's.
    std::ifstream texts(std::string(VANDRE_SOURCE_ROOT) + "/data/data/text/Text0.txt");
    std::stringstream lines;
    lines << texts.rdbuf();
    std::u16string wide = u"\xFEFF";
    for (char c : lines.str())
    {
        // The cast to unsigned char prevents sign extension: byte 0xE9 becomes U+00E9, where a
        // signed char would give U+FFE9.
        wide += char16_t(static_cast<unsigned char>(c));
    }
    gStringStore->LoadText("Text0.txt", 1, wide.data(), u32(wide.size() * 2));
    RegisterLobbyControl();
    RegisterUIHandler("LOBBYHANDLER", LobbyHandler);
    RegisterUIHandler("COMMONUI", CommonUIHandler);
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    gUIManager->mFadesOn = 0;
    gLobbyPort = 0;
    gOnlineSettings = {};
    InstallFakeGameHooks();
}

// Puts back globals that outlive this object, so the next test does not inherit them. The checks
// cover a lobby that was never shown or has already closed its transport. mWorld is still alive
// here, as members are destroyed after this body.
LobbyWorld::~LobbyWorld()
{
    if (gGMessage != nullptr)
    {
        delete gGMessage;
        gGMessage = nullptr;
    }
    if (gLobby != nullptr && gLobby->mTransport != nullptr)
    {
        delete gLobby->mTransport;
        gLobby->mTransport = nullptr;
    }
    gChatSendHook = nullptr;
    gLobbyGameHooks = {};
    gLobbyPort = LOBBY_PORT;
    gOnlineSettings = {};
}

// Needs an open lobby: unlike FakePeer::SendRaw, it does not check gLobby or its transport for
// null.
TNetAddress LobbyWorld::LobbyAddress() const
{
    return {LoopbackIp("127.0.0.1"), static_cast<CUDPTransportLayer*>(gLobby->mTransport)->Port()};
}

void LobbyWorld::Show()
{
    gUIManager->ShowScreen(LOBBY_SCREEN);
}

void LobbyWorld::SetIdentity(u32 ip)
{
    gLobby->mLanAddress = ip;
    gLobby->mLocalPlayer.mIdentity = ip;
}

void LobbyWorld::Pump(FakePeer* peer, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // The lobby's time moves a full tick while the real sleep below is only 1 ms, so long
        // timeouts pass quickly and datagrams on loopback still get some time to arrive.
        AdvanceClock(UI_TICK_MS);
        gLobby->ProcessFrame();
        if (peer != nullptr)
        {
            peer->mChannel.Update();
            peer->Messages();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LobbyWorld::Press(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    // A failed assertion returns from Press only; the calling test goes on unless it checks for
    // the failure.
    ASSERT_NE(control, nullptr) << name;
    TUIEvent event{control->mId, 0, 0};
    CUIObject::SendEvent(control, &event);
}

// A missing control and one that is not a list box both give no rows, just like an empty list. In
// wrap mode the rows come from mSourceItems instead of mItems.
std::vector<std::u16string> LobbyWorld::Rows(const char* list)
{
    std::vector<std::u16string> rows;
    CUIObject* control = gUIManager->FindObject(list);
    if (control == nullptr || control->mType != eUITypeListBox)
    {
        return rows;
    }
    CUIListBox* box = static_cast<CUIListBox*>(control);
    KernelArray<TListBoxItem>& items = box->mWrapMode ? box->mSourceItems : box->mItems;
    for (u32 i = 0; i < items.NumElements(); ++i)
    {
        rows.emplace_back(items[i].text.GetText());
    }
    return rows;
}

// Keeps the order of arrival and silently skips whatever ReadCampaignMessage does not accept, so a
// full history from FakePeer::Messages can be passed in.
std::vector<std::pair<u32, std::string>>
CampaignMessages(const std::vector<std::vector<u8>>& messages)
{
    std::vector<std::pair<u32, std::string>> out;
    for (const std::vector<u8>& message : messages)
    {
        u32 subType = 0;
        char name[LOBBY_CAMPAIGN_NAME_SIZE];
        if (ReadCampaignMessage(message.data(), u32(message.size()), &subType, name) ==
            eLobbyReadOk)
        {
            out.emplace_back(subType, name);
        }
    }
    return out;
}
} // namespace test
