// The UI's hooks into the peer channel.
#include "app/network_ui.h"

#include "app/options.h"
#include "kernel/string_store.h"
#include "kernel/wide_string.h"
#include "net/gmessage.h"
#include "ui/chat_line.h"
#include "ui/ui_manager.h"

namespace
{
// Joins the chat line and the peer channel to the UI through three global hooks. Once they are
// installed, a chat message goes out through gGMessage, the sender's name is read from gOptions,
// and link notices reach the UI manager. The objects are looked up on each call, so with one of
// them missing the call does nothing or yields an empty name.
void SendChatToPeer(const void* message, s32 size)
{
    if (gGMessage != nullptr)
    {
        gGMessage->Send(message, size);
    }
}

const char16_t* LocalPlayerName()
{
    return gOptions != nullptr ? gOptions->mUserName : u"";
}
} // namespace

void ShowLinkBoxScreen(const char* stringId, s32 secondsLeft)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    const bool shown = gUIManager->IsScreenShown(LINK_BOX_SCREEN);
    if (stringId == nullptr)
    {
        if (shown)
        {
            gUIManager->HideScreen(LINK_BOX_SCREEN);
        }
        return;
    }
    const char16_t* text = gStringStore != nullptr ? gStringStore->GetString(stringId) : u"";
    CWideString line;
    FormatLinkBoxText(text, secondsLeft, &line);
    gUIManager->SetTextByName(LINK_BOX_TEXT, &line);
    // A countdown from 5 to 4 replaces the text alone, because the screen is already up.
    if (!shown)
    {
        gUIManager->ShowScreen(LINK_BOX_SCREEN);
    }
}

void InstallNetworkUIHooks()
{
    gChatPeerSend = SendChatToPeer;
    gChatPlayerName = LocalPlayerName;
    gLinkBoxHook = ShowLinkBoxScreen;
}

void RemoveNetworkUIHooks()
{
    gChatPeerSend = nullptr;
    gChatPlayerName = nullptr;
    gLinkBoxHook = nullptr;
}
