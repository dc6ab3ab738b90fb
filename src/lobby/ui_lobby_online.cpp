// The lobby's side of the online service: the check on entry whether the service answers, the
// login from the login screen, the lobby list and the ping every 3000 ms, the logout, and the
// answers, at most one a frame. The request addresses carry the passwords, so none is logged.
#include "lobby/ui_lobby.h"

#include "kernel/report.h"
#include "kernel/string_store.h"
#include "net/web_request_queue.h"
#include "platform/win32/time.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* LOGIN_ERROR_PREFIX = "IDS_LOGIN_ERROR";
constexpr u32 WEB_SPARE = 0;

// Null for an unknown name and also for a control of another type: the type is tested before the
// static_cast, which checks nothing itself.
CUIEditBox* FindBox(const char* name)
{
    CUIObject* box = gUIManager->FindObject(name);
    return box != nullptr && box->mType == eUITypeEditBox ? static_cast<CUIEditBox*>(box) : nullptr;
}

const char16_t* StringOf(const char* id)
{
    return gStringStore != nullptr ? gStringStore->GetString(id) : u"";
}
} // namespace

void CUILobby::SendWebRequest(const char* url, u32 kind)
{
    CheckUrlLength(url);
    if (gWebRequestQueue != nullptr)
    {
        gWebRequestQueue->AddRequest(url, WEB_OWNER_LOBBY, kind, WEB_SPARE);
    }
}

// The check sends the lobby list request itself, since RequestLobbyList sends nothing before a
// login. ProcessWebReplies then takes the answer or gives up after LOBBY_SERVICE_WAIT_MS.
void CUILobby::StartServiceCheck()
{
    // Must be set before the wait: ProcessWebReplies returns at once while mOnline is 0, so
    // neither the answer nor the timeout would be noticed.
    mOnline = 1;
    mLoggedIn = 0;
    char url[ONLINE_REQUEST_SIZE];
    if (gWebRequestQueue == nullptr || !MakeLobbyListUrl(gOnlineSettings, url))
    {
        // No service to ask: the local network at once.
        gUIManager->CloseConfirm();
        StartLanMode();
        return;
    }
    SendWebRequest(url, eServiceLobbyList);
    mServiceCheckTick = GetTickCount();
    // 0 stands for "not waiting", so a tick count that happens to be 0 is stored as 1; the wait is
    // then off by a single millisecond.
    if (mServiceCheckTick == 0)
    {
        mServiceCheckTick = 1;
    }
}

// False when a box is missing, a text is too long or no address could be made; no request is
// queued then.
bool CUILobby::SendLogin()
{
    CUIEditBox* login = FindBox("MPLoginLoginBox");
    CUIEditBox* password = FindBox("MPLoginPWBox");
    if (login == nullptr || password == nullptr ||
        WideLength(login->mText.GetText()) > LOBBY_MAX_LOGIN_CHARS ||
        WideLength(password->mText.GetText()) > LOBBY_MAX_LOGIN_CHARS)
    {
        return false;
    }
    // Both texts have at most 19 characters here, so they fit the 21-byte fields with their
    // terminator. mLoginName is kept, because a successful answer makes it the player's name.
    NarrowLatin1(login->mText.GetText(), mLoginName, sizeof(mLoginName));
    NarrowLatin1(password->mText.GetText(), mPassword, sizeof(mPassword));
    char url[ONLINE_REQUEST_SIZE];
    const bool made = MakeLoginUrl(gOnlineSettings, mInstallId, mLoginName, mPassword, url);
    // Cleared before the result is tested, so the member holds no password after a failure either.
    std::memset(mPassword, 0, sizeof(mPassword));
    if (!made)
    {
        return false;
    }
    gUIManager->SetEnabledByName(LOBBY_LOGIN_SCREEN, false, true);
    gUIManager->SetChatInput(true);
    SendWebRequest(url, eServiceLogin);
    std::memset(url, 0, sizeof(url));
    return true;
}

void CUILobby::RequestLobbyList()
{
    char url[ONLINE_REQUEST_SIZE];
    if (mOnline != 0 && mLoggedIn != 0 && MakeLobbyListUrl(gOnlineSettings, url))
    {
        SendWebRequest(url, eServiceLobbyList);
    }
}

void CUILobby::SendPing()
{
    char url[ONLINE_REQUEST_SIZE];
    if (mOnline != 0 && mLoggedIn != 0 && MakePingUrl(gOnlineSettings, mInstallId, url))
    {
        SendWebRequest(url, eServicePing);
    }
}

// Unlike the list and the ping, this does not ask whether the player is logged in; that is left to
// the caller.
void CUILobby::SendLogout()
{
    char url[ONLINE_REQUEST_SIZE];
    if (MakeLogoutUrl(gOnlineSettings, mInstallId, url))
    {
        SendWebRequest(url, eServiceLogout);
    }
}

// Takes one result at most. Once a result is taken, its body is owned here and freed on both ways
// out.
void CUILobby::ProcessWebReplies()
{
    if (mOnline == 0)
    {
        return;
    }
    Sleep(0);
    TWebResult result;
    if (gWebRequestQueue == nullptr || !gWebRequestQueue->GetResult(WEB_OWNER_LOBBY, &result))
    {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00001300 it is 0x1400, 5120 ms, which is over the 5000.
        if (mServiceCheckTick != 0 && GetTickCount() - mServiceCheckTick > LOBBY_SERVICE_WAIT_MS)
        {
            gUIManager->CloseConfirm();
            StartLanMode();
        }
        return;
    }
    const char* body = result.mBody;
    const u32 length = body != nullptr ? result.mLength : 0;
    // While the check waits, the result is judged by its body alone: a null one means no answer.
    // It returns before the switch, so the addresses in this first list are not read.
    if (mServiceCheckTick != 0)
    {
        // The entry's check: any answer means the service is there.
        mServiceCheckTick = 0;
        gUIManager->CloseConfirm();
        if (body != nullptr)
        {
            ShowLoginScreen(LOBBY_LOGIN_ONLINE);
        }
        else
        {
            StartLanMode();
        }
        free(result.mBody);
        return;
    }
    switch (result.mKind)
    {
    case eServiceLogin:
    {
        const TLoginAnswer answer = ReadLoginAnswer(body, length);
        if (answer.mCode == 0)
        {
            gUIManager->SetChatInput(true);
            gUIManager->HideScreen(LOBBY_LOGIN_SCREEN);
            // Needed from here on: SendPresence names it as the identity towards online players,
            // and GetOwnAddressFor returns it for them.
            mPublicAddress = answer.mPublicAddress;
            mLoggedIn = 1;
            char dotted[16];
            FormatIPv4(mPublicAddress, dotted);
            ShowLine(mChat, StringOf("IDS_MP_CONNECTED"));
            const CWideString address(dotted);
            ShowLine(mChat, address.GetText());
            // The whole field is zeroed first, so a shorter name leaves no tail of the old one.
            std::memset(mLocalPlayer.mName, 0, sizeof(mLocalPlayer.mName));
            for (u32 i = 0; i < LOBBY_MAX_NAME_CHARS && mLoginName[i] != 0; ++i)
            {
                // Through u8, because char may be signed: 0xE9 becomes 0x00E9, where a direct
                // conversion could give 0xFFE9.
                mLocalPlayer.mName[i] = char16_t(u8(mLoginName[i]));
            }
        }
        else
        {
            const CWideString error =
                WideText(gStringStore != nullptr
                             ? gStringStore->GetNumberedString(LOGIN_ERROR_PREFIX, answer.mCode)
                             : u"");
            gUIManager->ShowError(&error);
            ShowLoginScreen(mLoginMode);
        }
        break;
    }
    case eServiceLobbyList:
        ReadLobbyList(body, length, mPublicAddress, &mOnlineAddresses);
        break;
    case eServicePing:
        // Counts failures in a row: two failed pings and a good one give 1, 2, 0.
        mPingFailures = ReadServiceStatus(body, length) == 0 ? 0 : mPingFailures + 1;
        break;
    default:
        ReadServiceStatus(body, length);
        break;
    }
    free(result.mBody);
}
