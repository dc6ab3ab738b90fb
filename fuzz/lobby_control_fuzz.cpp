// Fuzzes the lobby control with what other machines send it: each input is a run of messages,
// each a kind byte, a length byte and that many bytes. The kind's low bit picks a plain datagram
// (presence or chat, from one of two senders) or a message of the paired player's channel
// (campaign chat or campaign message); the first byte of the input makes the lobby a host or a
// joiner paired with the first sender. Whatever arrives, the lobby keeps a bounded list of
// players and only ever a plain campaign folder name as its choice.
#include "lobby/lobby_game_hooks.h"
#include "lobby/ui_lobby.h"
#include "net/gmessage.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui_fuzz_world.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
constexpr u32 SENDER_A = 0x0200007F; // 127.0.0.2
constexpr u32 SENDER_B = 0x0300007F; // 127.0.0.3
constexpr u32 OWN = 0x0100007F;
const char* const CAMPAIGNS[] = {"#duel", "#second"};

std::string SourceFile(const char* name)
{
    std::ifstream in(std::string(VANDRE_SOURCE_ROOT) + "/data/data/ui/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteUIFile(const std::string& root, const char* name, const std::string& text)
{
    WriteFuzzFile(root + "/data/ui/" + name, text.data(), text.size());
}

void InstallHooks()
{
    gLobbyGameHooks.campaignCount = []() { return u32(2); };
    gLobbyGameHooks.campaignName = [](u32 i) { return CAMPAIGNS[i % 2]; };
    gLobbyGameHooks.enableCampaignByName = [](const char* name)
    { return strcmp(name, CAMPAIGNS[0]) == 0 ? s32(0) : s32(-1); };
    gLobbyGameHooks.userName = []() { return u"Fuzz"; };
}

void Reset(bool host)
{
    gLobby->LeaveGame();
    gLobby->mPlayers.mArrayCount = 0;
    gLobby->mChat->Clear();
    gLobby->mCampaignChat->Clear();
    gLobby->mLanAddress = OWN;
    gLobby->mLocalPlayer.mIdentity = OWN;
    gLobby->mChosenCampaign[0] = 0;
    TLobbyPlayer partner = {};
    partner.mIdentity = SENDER_A;
    partner.mAddress = SENDER_A;
    partner.mPort = 7562;
    partner.mState = host ? LOBBY_STATE_JOINING : LOBBY_STATE_HOSTING;
    partner.mPartner = host ? OWN : 0;
    gLobby->mPlayers.Add(partner);
    gLobby->mLocalPlayer.mState = host ? LOBBY_STATE_HOSTING : LOBBY_STATE_JOINING;
    gLobby->mLocalPlayer.mPartner = SENDER_A;
    const TNetAddress peer{SENDER_A, 7562};
    gGMessage->Reset(&peer);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string root = MakeUIFuzzWorld();
    for (const char* file : {"lobby.txt", "lobbycampaigns.txt", "mplogin.txt"})
    {
        WriteUIFile(root, file, SourceFile(file));
    }
    WriteUIFile(root, "~confirm.txt",
                "[CONFIRM]\nTYPE OBJECT\nLEVEL 13\nMODAL\n[CONFIRMTEXT]\nTYPE TEXT\n"
                "[ConfirmOKBack]\nTYPE OBJECT\n[CONFIRMOK]\nTYPE BUTTON\nPARENT ConfirmOKBack\n"
                "[ConfirmCancelBack]\nTYPE OBJECT\n[CONFIRMCANCEL]\nTYPE BUTTON\n"
                "PARENT ConfirmCancelBack\n");
    WriteUIFile(root, "~getstring.txt",
                "[GETSTRING]\nTYPE OBJECT\nLEVEL 12\n[GETSTRINGEDITBOX]\nTYPE EDITBOX\n"
                "[GETSTRINGOK]\nTYPE BUTTON\n[GETSTRINGCANCEL]\nTYPE BUTTON\n");
    WriteUIFile(root, "~disconnect.txt",
                "[DISCONNECT]\nTYPE OBJECT\nLEVEL 15\n"
                "[DISCONNECTTEXT]\nTYPE TEXT\n"
                "[DISCONNECTOK]\nTYPE BUTTON\n");
    WriteUIFile(
        root, "~error.txt",
        "[ERROR]\nTYPE OBJECT\nLEVEL 14\n[ERRORTEXT]\nTYPE TEXT\n[ERRORCLOSE]\nTYPE BUTTON\n");
    WriteUIFile(root, "~menu.txt", "[MainMenu]\nTYPE OBJECT\nLEVEL 0\n");
    RegisterLobbyControl();
    RegisterUIHandler("LOBBYHANDLER", LobbyHandler);
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    gUIManager->mFadesOn = 0;
    gLobbyPort = 0;
    InstallHooks();
    gUIManager->ShowScreen(LOBBY_SCREEN);
    return gLobby != nullptr && gGMessage != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    Reset((data[0] & 1) != 0);
    RunFuzzBody(
        [&]()
        {
            size_t at = 1;
            while (at + 2 <= size)
            {
                const u8 kind = data[at];
                const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
                const u8* message = data + at + 2;
                at += 2 + length;
                if ((kind & 1) == 0)
                {
                    const TNetAddress from{(kind & 2) != 0 ? SENDER_B : SENDER_A, 7562};
                    gLobby->HandleDatagram(message, u32(length), from);
                }
                else if (gLobby->mLocalPlayer.mPartner != 0 &&
                         !gLobby->HandleChannelMessage(message, u32(length)))
                {
                    break;
                }
            }
            gLobby->RefreshLists();
        });
    const char* chosen = gLobby->mChosenCampaign;
    if (gLobby->mPlayers.NumElements() > LOBBY_MAX_PLAYERS ||
        (chosen[0] != 0 && !IsCampaignFolderName(chosen, u32(strlen(chosen)))))
    {
        abort();
    }
    return 0;
}
