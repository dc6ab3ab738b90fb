// The game object's side of the lobby: the lobby's control type and its hooks into the game
// (the player's name in the options, the campaign list and the lobby's campaign wheel, the side
// of a two-player game and the start of its campaign).
#include "app/game.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "lobby/lobby_game_hooks.h"
#include "lobby/ui_lobby.h"

#include "platform/win32/crt.h"
#include "ui/ui_button.h"
#include "ui/ui_wheel.h"

#include <cstring>

namespace
{
const char16_t* LobbyUserName()
{
    return gOptions != nullptr ? gOptions->mUserName : u"";
}

void SetLobbyUserName(const char16_t* name)
{
    if (gOptions == nullptr)
    {
        return;
    }
    memset(gOptions->mUserName, 0, sizeof(gOptions->mUserName));
    for (u32 i = 0; i + 1 < OPTIONS_USER_NAME_CHARS && name[i] != 0; ++i)
    {
        gOptions->mUserName[i] = name[i];
    }
}

u32 LobbyCampaignCount()
{
    return gGame != nullptr ? gGame->mCampaigns.NumElements() : 0;
}

const char* LobbyCampaignName(u32 index)
{
    return gGame != nullptr && index < gGame->mCampaigns.NumElements()
               ? gGame->mCampaigns[index].mFolder
               : "";
}

void SetLobbySideZero(bool sideZero)
{
    if (gGame != nullptr)
    {
        gGame->mLocalSide0 = sideZero ? 1 : 0;
        gGame->mHost = sideZero ? 1 : 0;
    }
}

// A two-player game is a skirmish of two: its '#' campaigns are listed only in that mode.
void FillLobbyCampaignWheel(bool host)
{
    if (gGame != nullptr)
    {
        gGame->FillCampaignWheel(true, true, host);
    }
}

void SelectLobbyCampaign(const char* name)
{
    if (gGame != nullptr)
    {
        gGame->SelectCampaignByName(name);
    }
}

void DisableLobbyCampaignWheel()
{
    if (gGame != nullptr)
    {
        gGame->DisableCampaignWheel();
    }
}

void StartLobbyCampaign(const char* name)
{
    if (gGame != nullptr)
    {
        gGame->StartCampaignFromLobby(name);
    }
}
} // namespace

s32 EnableLobbyCampaign(const char* name)
{
    CUIWheel* wheel = gGame != nullptr ? gGame->mCampaignWheel : nullptr;
    if (wheel == nullptr)
    {
        return -1;
    }
    bool anyEnabled = false;
    s32 found = -1;
    for (u32 k = 0; k < wheel->mItems.NumElements(); ++k)
    {
        const TWheelItem& item = wheel->mItems[k];
        anyEnabled = anyEnabled || item.button->IsEnabled();
        if (found < 0 && item.value < gGame->mCampaigns.NumElements() &&
            _stricmp(gGame->mCampaigns[item.value].mFolder, name) == 0)
        {
            found = s32(k);
        }
    }
    if (found < 0)
    {
        return -1;
    }
    wheel->mItems[u32(found)].button->SetEnabled(true, true);
    return anyEnabled ? -1 : found;
}

void RegisterLobby()
{
    RegisterLobbyControl();
    gLobbyGameHooks.userName = LobbyUserName;
    gLobbyGameHooks.setUserName = SetLobbyUserName;
    gLobbyGameHooks.campaignCount = LobbyCampaignCount;
    gLobbyGameHooks.campaignName = LobbyCampaignName;
    gLobbyGameHooks.setSideZero = SetLobbySideZero;
    gLobbyGameHooks.fillCampaignWheel = FillLobbyCampaignWheel;
    gLobbyGameHooks.enableCampaignByName = EnableLobbyCampaign;
    gLobbyGameHooks.selectCampaignByName = SelectLobbyCampaign;
    gLobbyGameHooks.disableCampaignWheel = DisableLobbyCampaignWheel;
    gLobbyGameHooks.startCampaign = StartLobbyCampaign;
}
