// Lobby presence, pairing and chat: the presence datagram every 3000 ms (broadcast with the LAN
// address as identity, and to each online player with the public address), the records of the
// other players with their 60 s of silence, the pairing of a host with the first joiner that
// names it, and the lobby chat.
//
// A record is taken only from the address it names as its identity, and its channel address is
// that sender's, so no datagram can speak for another machine or steer the channel elsewhere. A
// chat line is taken only from a player heard of. The lobby's own chat line is shown when it is
// typed (a socket does not always hear its own broadcast), so its echo is left out.
#include "lobby/ui_lobby.h"

#include "kernel/report.h"
#include "kernel/string_store.h"
#include "lobby/lobby_game_hooks.h"
#include "net/gmessage.h"
#include "net/transport_layer.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstring>
#include <string>

namespace
{
// The message buffer's size in UTF-16 units, so a text that came in a buffer of that size has
// room.
constexpr u32 CHAT_TEXT_UNITS = LOBBY_MESSAGE_BUFFER_SIZE / 2;

const char16_t* StringText(const char* id)
{
    return gStringStore != nullptr ? gStringStore->GetString(id) : u"";
}
} // namespace

// Copies the plain runs between the marks: "%s has 100%%" with the name "Al" gives "Al has 100%".
// A second "%s" is dropped, and a "%" before another character stays as it is.
void FormatWithName(const char16_t* pattern, const char16_t* name, CWideString* out)
{
    // The name goes where the text's first "%s" stands; it is never read as a format.
    CWideString result;
    bool placed = false;
    const char16_t* run = pattern;
    for (const char16_t* p = pattern; *p != 0; ++p)
    {
        if (p[0] != u'%' || (p[1] != u's' && p[1] != u'%'))
        {
            continue;
        }
        std::u16string before(run, p);
        result.Append(before.c_str());
        if (p[1] == u'%')
        {
            result.Append(u"%");
        }
        else if (!placed)
        {
            result.Append(name);
            placed = true;
        }
        run = p + 2;
        // Steps over the mark's second character, so "%%s" gives "%s" as text and its last two
        // characters are not taken for a place for the name.
        ++p;
    }
    result.Append(run);
    // The result is built apart and assigned last, so the pattern or the name may be text of *out
    // itself.
    out->Assign(result);
}

void ChatLineOf(const char16_t* name, const char16_t* text, CWideString* out)
{
    CWideString line;
    line.Append(u"[");
    line.Append(name);
    line.Append(u"] ");
    line.Append(text);
    out->Assign(line);
}

void CUILobby::SendPresence()
{
    // Noted even when there is no transport, so the interval starts anew either way.
    mLastPresenceTick = mNow;
    if (mTransport == nullptr)
    {
        return;
    }
    const u32 size = WritePresence(mLocalPlayer, mMessageBuffer);
    mTransport->Broadcast(mMessageBuffer, s32(size));
    if (mOnlineAddresses.NumElements() == 0)
    {
        return;
    }
    // A copy carries the public address, because a receiver drops a record whose identity differs
    // from the address it came from. The lobby's own record keeps its LAN identity.
    TLobbyPlayer online = mLocalPlayer;
    online.mIdentity = mPublicAddress;
    WritePresence(online, mMessageBuffer);
    SendToOnlinePlayers(mMessageBuffer, size);
}

// Uses mTransport without a test, so the caller must have checked it, as SendPresence and SendChat
// do.
void CUILobby::SendToOnlinePlayers(const u8* message, u32 size)
{
    for (u32 i = 0; i < mOnlineAddresses.NumElements(); ++i)
    {
        const TNetAddress to{mOnlineAddresses[i], gLobbyPort};
        mTransport->Send(message, s32(size), &to);
    }
}

void CUILobby::SendChat(const CWideString& text)
{
    CWideString line;
    ChatLineOf(mLocalPlayer.mName, text.GetText(), &line);
    const u32 size =
        WriteChatLine(LOBBY_CHAT_MESSAGE, line.GetText(), mMessageBuffer, sizeof(mMessageBuffer));
    // A line that could not be written, or has no transport to go out on, is not shown either, so
    // the player does not take it for sent.
    if (size == 0 || mTransport == nullptr)
    {
        return;
    }
    mTransport->Broadcast(mMessageBuffer, s32(size));
    SendToOnlinePlayers(mMessageBuffer, size);
    ShowLine(mChat, line.GetText());
}

bool CUILobby::IsOwnAddress(u32 address) const
{
    // mLanAddress may still be 0, which must not make a sender of address 0 count as this machine.
    if (address == mLanAddress && address != 0)
    {
        return true;
    }
    for (u32 i = 0; i < mLocalAddressCount; ++i)
    {
        if (mLocalAddresses[i] == address)
        {
            return true;
        }
    }
    return false;
}

// Address and port must both match; HandleDatagram stored them from the player's last accepted
// presence.
bool CUILobby::IsKnownSender(const TNetAddress& from)
{
    for (u32 i = 0; i < mPlayers.NumElements(); ++i)
    {
        if (mPlayers[i].mAddress == from.mIp && mPlayers[i].mPort == from.mPort)
        {
            return true;
        }
    }
    return false;
}

void CUILobby::ReceiveDatagrams()
{
    if (gGMessage == nullptr)
    {
        return;
    }
    TNetAddress from;
    s32 size;
    // Reads until nothing is left. OnPresence may write its own messages into mMessageBuffer,
    // which does no harm: the record has been decoded by then and the next pass fills the buffer
    // anew.
    while ((size = gGMessage->ReceiveUnsequenced(mMessageBuffer, sizeof(mMessageBuffer), &from)) >
           0)
    {
        HandleDatagram(mMessageBuffer, u32(size), from);
    }
}

void CUILobby::HandleDatagram(const u8* data, u32 size, const TNetAddress& from)
{
    const u32 id = LobbyMessageId(data, size);
    if (id == LOBBY_PRESENCE_MESSAGE)
    {
        TLobbyPlayer player;
        // Identity 0 is refused because mPartner uses 0 for "no partner".
        if (ReadPresence(data, size, &player) == eLobbyReadOk && player.mIdentity == from.mIp &&
            player.mIdentity != 0)
        {
            player.mAddress = from.mIp;
            player.mPort = from.mPort;
            OnPresence(player);
        }
    }
    else if (id == LOBBY_CHAT_MESSAGE && !IsOwnAddress(from.mIp) && IsKnownSender(from))
    {
        char16_t text[CHAT_TEXT_UNITS];
        if (ReadChatLine(LOBBY_CHAT_MESSAGE, data, size, text, CHAT_TEXT_UNITS) == eLobbyReadOk)
        {
            ShowLine(mChat, text);
        }
    }
}

// The pointer leads into mPlayers, so use it before players are added or removed.
TLobbyPlayer* CUILobby::FindPlayer(u32 identity)
{
    for (u32 i = 0; i < mPlayers.NumElements(); ++i)
    {
        if (mPlayers[i].mIdentity == identity)
        {
            return &mPlayers[i];
        }
    }
    return nullptr;
}

// The address under which that player knows this lobby: the public one for players on the
// service's list, else the LAN identity. A peer's mPartner has to be compared with this, not
// simply with mIdentity.
u32 CUILobby::GetOwnAddressFor(u32 identity) const
{
    for (u32 i = 0; i < mOnlineAddresses.NumElements(); ++i)
    {
        if (mOnlineAddresses[i] == identity)
        {
            return mPublicAddress;
        }
    }
    return mLocalPlayer.mIdentity;
}

// Stores the record, then acts on it: a paired lobby checks whether its partner is still there,
// and an unpaired host looks for a joiner.
void CUILobby::OnPresence(TLobbyPlayer& player)
{
    if (player.mIdentity == mLocalPlayer.mIdentity)
    {
        return;
    }
    player.mLastSeen = mNow;
    bool stored = false;
    for (u32 i = 0; i < mPlayers.NumElements(); ++i)
    {
        if (mPlayers[i].mIdentity == player.mIdentity)
        {
            mPlayers[i] = player;
            stored = true;
        }
    }
    // A full list turns away new players, while those already in it are still updated above.
    if (!stored && mPlayers.NumElements() < LOBBY_MAX_PLAYERS)
    {
        mPlayers.Add(player);
    }
    const u32 ownForThem = GetOwnAddressFor(player.mIdentity);
    if (mLocalPlayer.mPartner != 0)
    {
        if (player.mIdentity != mLocalPlayer.mPartner)
        {
            return;
        }
        // Partner 0 does not count as another: a host goes on announcing 0 until it has heard the
        // joiner's record, and the joiner must not leave during that time.
        const bool namesAnother = player.mPartner != 0 && player.mPartner != ownForThem;
        if ((mLocalPlayer.mState == LOBBY_STATE_JOINING && namesAnother) ||
            player.mState == LOBBY_STATE_LOBBY)
        {
            // The host stays in its game and can take another joiner; the joiner goes back to the
            // lobby.
            if (mLocalPlayer.mState == LOBBY_STATE_HOSTING)
            {
                DropPartner(player);
            }
            else
            {
                LeaveGame();
            }
        }
        // The host is stricter: its partner must go on naming it, so even 0 ends the pairing.
        // mPartner is tested again because the block above may have dropped the player already.
        if (mLocalPlayer.mPartner != 0 && mLocalPlayer.mState == LOBBY_STATE_HOSTING &&
            player.mPartner != ownForThem)
        {
            DropPartner(player);
        }
        return;
    }
    if (mLocalPlayer.mState != LOBBY_STATE_HOSTING || player.mPartner != ownForThem ||
        player.mState != LOBBY_STATE_JOINING)
    {
        return;
    }
    // Set before the chat line below, since SendCampaignChat sends nothing while there is no
    // partner.
    mLocalPlayer.mPartner = player.mIdentity;
    const TNetAddress peer{player.mAddress, player.mPort};
    // The channel is turned to the joiner before anything is sent; the chat line, the campaign
    // list and the acceptance then go out in that order. The joiner answers the acceptance with
    // its own list, from which the host makes its choice.
    gGMessage->Reset(&peer);
    gGMessage->mOwnAddress = ownForThem;
    FormatWithName(StringText("IDS_MP_PLAYER_JOINED"), player.mName, &mScratch);
    SendCampaignChat(mScratch);
    SendCampaignList();
    const u32 size =
        WriteCampaignMessage(eCampaignAccepted, nullptr, mMessageBuffer, sizeof(mMessageBuffer));
    gGMessage->Send(mMessageBuffer, s32(size));
}

void CUILobby::JoinGame()
{
    TListBoxItem* row = gUIManager->GetListItemByName("LobbyGameList");
    // The row's value is the index into mPlayers that RefreshLists gave it, so it is checked
    // against the present size.
    if (row == nullptr || row->value >= mPlayers.NumElements())
    {
        return;
    }
    const TLobbyPlayer host = mPlayers[row->value];
    // Looked at again, as a newer record may have changed the player since the row was made.
    if (host.mPartner != 0 || host.mState != LOBBY_STATE_HOSTING)
    {
        return;
    }
    mLocalPlayer.mState = LOBBY_STATE_JOINING;
    mLocalPlayer.mPartner = host.mIdentity;
    const TNetAddress peer{host.mAddress, host.mPort};
    gGMessage->Reset(&peer);
    gGMessage->mOwnAddress = GetOwnAddressFor(host.mIdentity);
    // Makes the next presence due without waiting out the interval; the host pairs only when it
    // hears a record that names it.
    mLastPresenceTick = 0;
    // Comes after the state is set, because ShowCampaigns takes the role, and with it the button,
    // from mState.
    ShowCampaigns();
}

// Sends the partner no message over the channel: it learns of the end from the next presence,
// whose state is LOBBY_STATE_LOBBY.
void CUILobby::LeaveGame()
{
    if (gGMessage != nullptr)
    {
        gGMessage->Reset();
        gGMessage->mOwnAddress = 0;
    }
    mLocalPlayer.mState = LOBBY_STATE_LOBBY;
    mLocalPlayer.mPartner = 0;
    mLastPresenceTick = 0;
    gUIManager->HideScreen(LOBBY_CAMPAIGN_SCREEN);
    gChatSendHook = LobbyChatHook;
}

void CUILobby::DropPartner(const TLobbyPlayer& player)
{
    // Cleared first, so the "left" line below is shown here but not sent over the channel just
    // reset.
    mLocalPlayer.mPartner = 0;
    gGMessage->Reset();
    gGMessage->mOwnAddress = 0;
    FormatWithName(StringText("IDS_MP_PLAYER_LEFT"), player.mName, &mScratch);
    SendCampaignChat(mScratch);
    gUIManager->SetEnabledByName("LobbyCampaignPlay", false, true);
    if (gLobbyGameHooks.disableCampaignWheel != nullptr)
    {
        gLobbyGameHooks.disableCampaignWheel();
    }
}

void CUILobby::RefreshLists()
{
    for (u32 i = 0; i < mPlayers.NumElements();)
    {
        TLobbyPlayer& player = mPlayers[i];
        // A last-seen time ahead of mNow would make the unsigned difference huge: 4000 - 5000
        // gives 4294966296, and a player just heard of would be removed as silent.
        if (player.mLastSeen > mNow)
        {
            player.mLastSeen = mNow;
        }
        // Exactly 60000 ms of silence still keeps the player; 60001 does not.
        if (mNow - player.mLastSeen <= LOBBY_PLAYER_TIMEOUT_MS &&
            player.mState != LOBBY_STATE_LEAVING)
        {
            ++i;
            continue;
        }
        if (player.mIdentity == mLocalPlayer.mPartner && mLocalPlayer.mState != LOBBY_STATE_LOBBY)
        {
            LeaveGame();
        }
        // i stays where it is, since the next player moves into this place.
        mPlayers.RemoveAt(i);
    }
    mPlayerList->Clear();
    mGameList->Clear();
    if (mLocalPlayer.mState == LOBBY_STATE_LOBBY)
    {
        // The own row's value, -1 as unsigned, is 0xFFFFFFFF and so matches no index in mPlayers.
        mPlayerList->AddItem(WideText(mLocalPlayer.mName), u32(LOBBY_OWN_ROW), 0, nullptr, nullptr);
    }
    // Rows carry the player's index, so they hold only until a removal shifts the list; that is
    // why both lists are rebuilt after the removals above. Players in the joining state appear in
    // neither list.
    for (u32 i = 0; i < mPlayers.NumElements(); ++i)
    {
        const TLobbyPlayer& player = mPlayers[i];
        if (player.mState == LOBBY_STATE_LOBBY)
        {
            mPlayerList->AddItem(WideText(player.mName), i, 0, nullptr, nullptr);
        }
        else if (player.mState == LOBBY_STATE_HOSTING)
        {
            CWideString row = WideText(StringText("IDS_MP_GAME"));
            row.Append(player.mName);
            mGameList->AddItem(row, i, 0, nullptr, nullptr);
        }
    }
}
