// What the lobby asks of the game object above it: the campaign wheel of the lobby's campaign
// screen, the list of campaigns this machine owns, the start of the agreed two-player campaign,
// and the player's name kept in the options. The game object installs the hooks; where one is
// missing the lobby does without it (no campaigns, no name).
#pragma once

#include "kernel/types.h"

struct TLobbyGameHooks
{
    // Fills the campaign wheel for a two-player game, this machine hosting (side 0) or joining.
    void (*fillCampaignWheel)(bool host);
    // The folder names of the campaign list the wheel shows, in order.
    u32 (*campaignCount)();
    const char* (*campaignName)(u32 index);
    // Enables the wheel entry of the name; its index when no entry was enabled before, else -1.
    s32 (*enableCampaignByName)(const char* name);
    void (*selectCampaignByName)(const char* name);
    void (*disableCampaignWheel)();
    // The game object's flag: this machine plays side 0.
    void (*setSideZero)(bool sideZero);
    void (*startCampaign)(const char* name);
    const char16_t* (*userName)();
    void (*setUserName)(const char16_t* name);
};

extern TLobbyGameHooks gLobbyGameHooks;
