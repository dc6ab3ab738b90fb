// The game object's side of the lobby: the lobby's control type and its hooks into the game
// (the player's name in the options, the campaign list, the side of a two-player game).
#include "app/game.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "lobby/lobby_game_hooks.h"
#include "lobby/ui_lobby.h"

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
        gGame->mHost = sideZero ? 1 : 0;
    }
}
} // namespace

void RegisterLobby()
{
    RegisterLobbyControl();
    gLobbyGameHooks.userName = LobbyUserName;
    gLobbyGameHooks.setUserName = SetLobbyUserName;
    gLobbyGameHooks.campaignCount = LobbyCampaignCount;
    gLobbyGameHooks.campaignName = LobbyCampaignName;
    gLobbyGameHooks.setSideZero = SetLobbySideZero;
}
