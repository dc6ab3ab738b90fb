// What the UI shows of a two-player game's link, until the lobby and the game object exist:
// the chat line's messages go over the peer channel under the player's name from the options,
// and the channel's link box is the screen "DISCONNECT" with its text "DISCONNECTTEXT" (a
// waiting notice counting down, or the notice that the other player has gone).
#pragma once

#include "kernel/types.h"

constexpr const char* LINK_BOX_SCREEN = "DISCONNECT";
constexpr const char* LINK_BOX_TEXT = "DISCONNECTTEXT";

// The chat and link-box hooks, installed once the UI manager exists.
void InstallNetworkUIHooks();
void RemoveNetworkUIHooks();
// The link box with the text of a string id and the seconds left when 0 or more; hidden for a
// null string id. Shown and hidden only when that changes it, so its pad selection stays.
void ShowLinkBoxScreen(const char* stringId, s32 secondsLeft);
