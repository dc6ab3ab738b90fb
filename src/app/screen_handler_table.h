// The screen handlers the UI files name with their HANDLER key, in one table in a fixed order:
// the UI file reader finds a handler by its name without regard to case, and a name that is not
// in the table leaves the control without a handler. Most of them hand the event to the object
// that owns the screen. The options popup's handler, the map editor's area-name entry and the
// quit confirmation of the options popups are here too.
//
//   MAINMENU the main menu          LOADSAVE the load/save and new-army screens
//   EDITORHANDLER the map editor    COMMONUI the UI's own popups
//   ARMYLISTHANDLER the army list   QUESTHANDLER the quest panel
//   CARDSCREENHANDLER the card deck screen
//   LOBBYHANDLER the lobby          Options the options popups
//
// The battle screens register their own ("DEPLOYHANDLER"); the camera tool's handler joins the
// table with its screen.
#pragma once

#include "kernel/types.h"
#include "ui/ui_object.h"

class CWideString;

// The volumes move by this step on the options' buttons.
constexpr s32 OPTIONS_VOLUME_STEP = 4;
constexpr s32 OPTIONS_MAX_VOLUME = 127;
constexpr s32 OPTIONS_MAX_BATTLE_SPEED = 10;
// The UI levels whose screens the options' save, load and difficulty buttons close first.
constexpr s32 OPTIONS_FIRST_POPUP_LEVEL = 11;
constexpr s32 OPTIONS_LAST_POPUP_LEVEL = 15;

// Puts the table's handlers in the UI file reader's table, in their order; before the UI files
// are read. A handler already there is kept.
void RegisterScreenHandlers();
// The campaign map view's hooks into the game object (campaign_map_hooks.cpp); the table's
// registration installs them with the view's control maker.
void InstallCampaignMapHooks();
bool OptionsHandler(TUIEvent* event);
bool EditorHandler(TUIEvent* event);
// The map editor's new area name: Cancel closes the entry; OK closes it only when the campaign
// takes the name.
bool NewAreaNameCallback(bool ok, CWideString* text);
// The options popups' quit: OK returns to the main menu.
void QuitConfirmCallback(bool ok);
