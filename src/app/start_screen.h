// The start screen's seam: until the front end exists, the program's own handler of the start
// screen ("TITLE" in its UI file) asks before quitting and keeps the player's name in the
// options, and the screen's list shows the tidings from the string store. The popups' common
// handler is registered with it.
#pragma once

#include "kernel/types.h"

constexpr const char* START_SCREEN_HANDLER = "TITLE";
constexpr const char* START_SCREEN_NEWS_LIST = "TITLENEWS";
constexpr const char* START_SCREEN_PLAYER_BOX = "TITLEPLAYER";
constexpr const char* START_SCREEN_QUIT_BUTTON = "TITLEQUIT";
// The tidings are the strings "IDS_TITLE_NEWS0" up to this count.
constexpr u32 START_SCREEN_NEWS_COUNT = 10;

// The handlers the UI files name; before the files are loaded.
void RegisterStartScreenHandlers();
// The tidings and the player's name into the loaded start screen.
void FillStartScreen();
