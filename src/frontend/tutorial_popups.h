// The tutorial popups: while a tutorial campaign runs, the first press of certain controls, or
// the first showing of certain screens, opens a popup that explains them. The press that opened
// a popup is held back and carried out when the player closes the popup with its quit button.
//
// Which control opens which popup comes from the tutorial files, one chunked text file a set
// ("DATA\TUTORIAL.TXT" the mouse set 0, "DATA\GAMEPAD_TUTORIAL.TXT" the gamepad set 1): a chunk
// an entry (at most 64), named after the bound control, with the popup screen (POPUP, default
// "TUTORIAL"), the string id of its text (STRING) and a picture from "DATA\UI\TEXTURES" (TEX).
// The files are part of the data set: a fault in one stops the program with its reason. Only set
// 0 is shown; both sets' seen flags are written into every campaign save ("[TUT]", one line
// "<set>_<index> <0 or 1>" an entry) and read back from it.
//
// A popup screen "<name>" holds the text "<name>String", the image "<name>Image" and the quit
// button "<name>Quit"; the battle scripts' message popups are filled the same way.
#pragma once

#include "kernel/types.h"

#include <cstdio>

class CParserChunk;
class CParserFile;
class CVTexture;
class CUIObject;

constexpr u32 TUTORIAL_SETS = 2;
constexpr u32 MAX_TUTORIAL_ENTRIES = 64;
constexpr u32 TUTORIAL_NAME_SIZE = 32;
constexpr u32 TUTORIAL_MOUSE_SET = 0;
constexpr u32 TUTORIAL_GAMEPAD_SET = 1;
constexpr const char* TUTORIAL_FILE = "DATA\\TUTORIAL.TXT";
constexpr const char* GAMEPAD_TUTORIAL_FILE = "DATA\\GAMEPAD_TUTORIAL.TXT";
constexpr const char* TUTORIAL_DEFAULT_POPUP = "TUTORIAL";

struct TTutorialEntry
{
    char popup[TUTORIAL_NAME_SIZE]; // empty: "TUTORIAL"
    CVTexture* picture;
    char string[TUTORIAL_NAME_SIZE]; // empty: the popup keeps its text
    u32 object;                      // id of the bound control or screen root
    u8 seen;
};

class CTutorialPopups
{
public:
    CTutorialPopups();

    // Fills one set from a tutorial file (a missing file gives an empty set).
    void LoadTutorial(u32 set, const char* file);
    void ClearTutorialSeen();
    // The lines of the "[TUT]" chunk of a campaign save.
    void SaveTutorialSeen(FILE* file) const;
    // Reads them back; a set's entries past its last line keep their flags.
    void LoadTutorialSeen(CParserFile& file, CParserChunk* chunk);
    // Shows the entry bound to the control when it is due; true when a popup was shown (a press
    // that opened it is then held back). The shown popup's quit button releases the press.
    bool ShowTutorialFor(u32 controlId, bool fromPress);
    // Fills and shows a popup screen: its text from the string id, its picture; the quit button
    // and the popup control found, or null.
    void ShowPopup(const char* name, const char* stringId, CVTexture* picture, CUIObject** quit,
                   CUIObject** popup);
    // A battle script's message: the popup screen with the text of the string id (none when
    // empty) and the picture of the data folder (none when empty); its quit button closes it
    // whether tutorials are on or not, and a press held back by a tutorial popup stays held.
    void ShowMessage(const char* popup, const char* stringId, const char* image);
    // The press of a shown message's quit button while tutorials are off.
    void CloseMessage(u32 quitButton);

    TTutorialEntry mEntries[TUTORIAL_SETS][MAX_TUTORIAL_ENTRIES];
    u32 mCounts[TUTORIAL_SETS];
    u32 mHeldBack;   // the control whose press opened the shown popup, 0 none
    u32 mQuitButton; // the shown popup's quit button, 0 none
    u32 mPopupRoot;  // the shown popup's screen root, 0 none

private:
    void ReleaseHeldPress();
};

// The one set of tutorials, made by the game object at start-up; null before.
extern CTutorialPopups* gTutorialPopups;

// Points the UI's press and screen-show check, the campaign save's seen flags and the battle
// scripts' messages at the tutorials (null: takes them away).
void InstallTutorialHooks(CTutorialPopups* tutorials);
