// The main menu: the screens "MAINMENU" (the backdrop with the title, the tidings and the
// player's name) and "MAINMENUOVERLAY" (the column of buttons, which the pad moves through), and
// their handler "MAINMENU". A button leads to its screen once that screen exists; until then it
// stays disabled. "MAINEXIT" ends the program; Escape on the menu (the overlay root's hotkey)
// asks first. The popups' common handler is registered with it.
#pragma once

#include "kernel/types.h"
#include "ui/ui_object.h"

constexpr const char* MAIN_MENU_HANDLER = "MAINMENU";
constexpr const char* MAIN_MENU_SCREEN = "MAINMENU";
constexpr const char* MAIN_MENU_OVERLAY = "MAINMENUOVERLAY";
constexpr const char* MAIN_MENU_SKIRMISH = "MainSkirmish";
constexpr const char* MAIN_MENU_CONTINUE = "MainPlay";
constexpr const char* MAIN_MENU_EXIT = "MAINEXIT";
constexpr const char* MAIN_MENU_NEWS_LIST = "MAINNEWS";
constexpr const char* MAIN_MENU_PLAYER_BOX = "MAINPLAYER";
constexpr const char* MAIN_MENU_QUIT_CONFIRM = "IDS_MAIN_QUIT_CONFIRM";
// The tidings are the strings "IDS_TITLE_NEWS0" up to this count.
constexpr u32 MAIN_MENU_NEWS_COUNT = 10;

// What the UI files name: the screen handler table and the front end's control types (the
// squad display, the lobby); before the files are loaded.
void RegisterMainMenuHandlers();
// The lobby's control type and its hooks into the game object (app/game_lobby.cpp).
void RegisterLobby();
// Enables the lobby wheel's entry of the campaign folder (any case); its index when no entry was
// enabled before, otherwise and when no entry has the name -1.
s32 EnableLobbyCampaign(const char* name);
// The main menu's buttons: each leads to its screen; Escape on the menu asks before the game
// ends. Never stops the event.
bool MainMenuHandler(TUIEvent* event);
// The tidings and the player's name into the loaded menu; its buttons that lead nowhere yet are
// disabled.
void FillMainMenu();
// True when the main menu has something to do for a press of the button.
bool MainMenuButtonLeadsSomewhere(const char* name);
