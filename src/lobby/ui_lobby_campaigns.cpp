// The campaign agreement of two paired lobbies on the screen "LobbyCampaigns": over the channel
// each side lists the campaigns it owns, the host chooses one both own, the joiner accepts it,
// the host starts and the joiner confirms, and both start the same campaign, the host as side 0.
//
// Each message is taken only by the side it is meant for (the joiner takes the acceptance, the
// choice and the start; the host the joiner's acceptance and the confirmation), and the
// confirmation only after the host has asked for the start. A malformed campaign message, or a
// campaign name that is no plain folder name, is a protocol error: the pairing ends. Messages
// for other parts of the program stay on the channel.
#include "lobby/ui_lobby.h"

#include "kernel/report.h"
#include "kernel/string_store.h"
#include "lobby/lobby_game_hooks.h"
#include "net/gmessage.h"
#include "ui/chat_line.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* PLAY_BUTTON = "LobbyCampaignPlay";
constexpr u32 CHAT_TEXT_UNITS = LOBBY_MESSAGE_BUFFER_SIZE / 2;

void SendCampaignMessage(u32 subType, const char* name)
{
    u8 message[LOBBY_MESSAGE_BUFFER_SIZE];
    const u32 size = WriteCampaignMessage(subType, name, message, sizeof(message));
    if (size != 0 && gGMessage != nullptr)
    {
        gGMessage->Send(message, s32(size));
    }
}

void EnablePlay(bool enabled)
{
    gUIManager->SetEnabledByName(PLAY_BUTTON, enabled, true);
}
} // namespace

void CUILobby::SetPlayButton(bool enabled, const char* stringId)
{
    const CWideString text =
        WideText(gStringStore != nullptr ? gStringStore->GetString(stringId) : u"");
    gUIManager->SetTextByName(PLAY_BUTTON, &text);
    EnablePlay(enabled);
}

void CUILobby::ShowCampaigns()
{
    const bool host = mLocalPlayer.mState == LOBBY_STATE_HOSTING;
    mChosenCampaign[0] = 0;
    mStartSent = 0;
    mCampaignChat->Clear();
    gUIManager->ShowScreen(LOBBY_CAMPAIGN_SCREEN);
    if (host)
    {
        SendCampaignChat(
            WideText(gStringStore != nullptr ? gStringStore->GetString("IDS_MP_CAM_WAIT") : u""));
    }
    if (gLobbyGameHooks.fillCampaignWheel != nullptr)
    {
        gLobbyGameHooks.fillCampaignWheel(host);
    }
    gChatSendHook = CampaignChatHook;
    SetPlayButton(!host, host ? "IDS_MP_START" : "IDS_MP_ACCEPT");
}

void CUILobby::SendCampaignChat(const CWideString& text)
{
    CWideString line;
    ChatLineOf(mLocalPlayer.mName, text.GetText(), &line);
    ShowLine(mCampaignChat, line.GetText());
    if (mLocalPlayer.mState == LOBBY_STATE_LOBBY || mLocalPlayer.mPartner == 0 ||
        FindPlayer(mLocalPlayer.mPartner) == nullptr || gGMessage == nullptr)
    {
        return;
    }
    const u32 size = WriteChatLine(LOBBY_CAMPAIGN_CHAT_MESSAGE, line.GetText(), mMessageBuffer,
                                   sizeof(mMessageBuffer));
    if (size != 0)
    {
        gGMessage->Send(mMessageBuffer, s32(size));
    }
}

void CUILobby::SendCampaignList()
{
    const u32 count =
        gLobbyGameHooks.campaignCount != nullptr ? gLobbyGameHooks.campaignCount() : 0;
    for (u32 i = 0; i < count; ++i)
    {
        SendCampaignMessage(eCampaignOwned, gLobbyGameHooks.campaignName(i));
    }
}

void CUILobby::SendCampaignChoice(const char* name)
{
    if (mLocalPlayer.mState != LOBBY_STATE_HOSTING || mSelecting != 0 ||
        !IsCampaignFolderName(name, u32(strlen(name))))
    {
        return;
    }
    snprintf(mChosenCampaign, sizeof(mChosenCampaign), "%s", name);
    mStartSent = 0;
    SendCampaignMessage(eCampaignChoice, mChosenCampaign);
    EnablePlay(false);
}

void CUILobby::SetCampaign(const char* name)
{
    if (mLocalPlayer.mState == LOBBY_STATE_JOINING)
    {
        EnablePlay(true);
    }
    snprintf(mChosenCampaign, sizeof(mChosenCampaign), "%s", name);
    if (gLobbyGameHooks.selectCampaignByName != nullptr)
    {
        // The wheel's press of the entry is no new choice of the host's.
        mSelecting = 1;
        gLobbyGameHooks.selectCampaignByName(mChosenCampaign);
        mSelecting = 0;
    }
}

void CUILobby::PressCampaignPlay()
{
    if (mLocalPlayer.mState == LOBBY_STATE_JOINING)
    {
        SendCampaignMessage(eCampaignJoinerAccepts, nullptr);
        EnablePlay(false);
        return;
    }
    if (mLocalPlayer.mPartner == 0 || mChosenCampaign[0] == 0)
    {
        return;
    }
    SendCampaignMessage(eCampaignStart, mChosenCampaign);
    mStartSent = 1;
    EnablePlay(false);
}

void CUILobby::StartAgreedCampaign(bool sideZero)
{
    gChatSendHook = SendChatLine;
    if (gLobbyGameHooks.setSideZero != nullptr)
    {
        gLobbyGameHooks.setSideZero(sideZero);
    }
    if (gLobbyGameHooks.startCampaign != nullptr)
    {
        gLobbyGameHooks.startCampaign(mChosenCampaign);
    }
}

void CUILobby::OnCampaignMessage(u32 subType, const char* name)
{
    const bool host = mLocalPlayer.mState == LOBBY_STATE_HOSTING;
    const bool joiner = mLocalPlayer.mState == LOBBY_STATE_JOINING;
    switch (subType)
    {
    case eCampaignOwned:
    {
        const s32 index = gLobbyGameHooks.enableCampaignByName != nullptr
                              ? gLobbyGameHooks.enableCampaignByName(name)
                              : -1;
        if (index >= 0 && host)
        {
            SendCampaignChoice(name);
            SetCampaign(name);
        }
        break;
    }
    case eCampaignAccepted:
        if (joiner)
        {
            EnablePlay(true);
            SendCampaignList();
        }
        break;
    case eCampaignChoice:
        if (joiner)
        {
            EnablePlay(true);
            SetCampaign(name);
        }
        break;
    case eCampaignJoinerAccepts:
        if (host && mChosenCampaign[0] != 0)
        {
            EnablePlay(true);
        }
        break;
    case eCampaignStart:
        if (joiner && !gUIManager->IsEnabledByName(PLAY_BUTTON) && mChosenCampaign[0] != 0 &&
            strcasecmp(name, mChosenCampaign) == 0)
        {
            SendCampaignMessage(eCampaignStartConfirmed, nullptr);
            StartAgreedCampaign(false);
        }
        break;
    case eCampaignStartConfirmed:
        if (host && mStartSent != 0)
        {
            mStartSent = 0;
            StartAgreedCampaign(true);
        }
        break;
    default:
        break;
    }
}

void CUILobby::ReceiveCampaignMessages()
{
    if (gGMessage == nullptr)
    {
        return;
    }
    s32 size;
    while ((size = gGMessage->Receive(mMessageBuffer, sizeof(mMessageBuffer), true)) > 0)
    {
        const u32 id = LobbyMessageId(mMessageBuffer, u32(size));
        if (id != LOBBY_CAMPAIGN_CHAT_MESSAGE && id != LOBBY_CAMPAIGN_MESSAGE)
        {
            return; // another part of the program's message
        }
        gGMessage->Receive(mMessageBuffer, sizeof(mMessageBuffer), false);
        if (!HandleChannelMessage(mMessageBuffer, u32(size)))
        {
            return;
        }
    }
}

bool CUILobby::HandleChannelMessage(const u8* data, u32 size)
{
    const u32 id = LobbyMessageId(data, size);
    if (id == LOBBY_CAMPAIGN_CHAT_MESSAGE)
    {
        char16_t text[CHAT_TEXT_UNITS];
        if (ReadChatLine(id, data, size, text, CHAT_TEXT_UNITS) == eLobbyReadOk)
        {
            ShowLine(mCampaignChat, text);
        }
        return true;
    }
    u32 subType = 0;
    char name[LOBBY_CAMPAIGN_NAME_SIZE];
    const eLobbyReadResult read = ReadCampaignMessage(data, size, &subType, name);
    if (read != eLobbyReadOk)
    {
        LogWarning("The other player's campaign message was refused (%s); the pairing ends",
                   LobbyReadResultText(read));
        LeaveGame();
        return false;
    }
    OnCampaignMessage(subType, name);
    return mLocalPlayer.mPartner != 0;
}
