// The developers' and testers' tools: the on-screen debug console that shows every log line, the
// dump of the model runtime's statistics to the debugger output, and the batch test that compiles
// every battle and card script under the data folder.
//
// The console is the list box "DEBUGCONSOLELIST" of the UI screen "DEBUGCONSOLE" (Home shows and
// hides it in debug mode); every DebugPrint line is appended to it through gDebugLogHook, and the
// list, drawn while hidden and without a scroll bar, keeps its newest lines at the bottom. It is
// never cleared. The statistics dump is the game object's F2 in debug mode. The script test runs
// at start-up when the DebugTest tweak is set; start-up ends the program after it, and a script
// that does not compile stops it earlier with a fatal error naming the file.
#pragma once

#include "kernel/script.h"

class CScriptFunctionHandler;
class CUIListBox;

constexpr const char* DEBUG_CONSOLE_LIST = "DEBUGCONSOLELIST";
constexpr const char* SCRIPT_TEST_FOLDER = "DATA";
constexpr const char* SCRIPT_TEST_LINE = "TESTING: %s";
constexpr const char* SCRIPT_TEST_FAILED = "Failed to load script file %s for testing:\n%s";
constexpr const char* SCRIPT_TEST_UNREADABLE = "the file cannot be read";
constexpr const char* BATTLE_SCRIPT_EXTENSION = ".BSF";
constexpr const char* CARD_SCRIPT_EXTENSION = ".CSF";
constexpr u32 SCRIPT_EXTENSION_LENGTH = 4;
// The variables every card script is compiled with, ended by an entry with an empty name: the
// five the battle view gives a card it plays, so that every card it can run passes the test.
constexpr int CARD_SCRIPT_PREDEFINED_COUNT = 6;
extern const TScriptPredefined gCardScriptPredefined[CARD_SCRIPT_PREDEFINED_COUNT];

// Makes the function set the scripts are compiled against: the battle-script set, unless a
// test puts another maker in its place (null leaves the scripts without host functions).
typedef CScriptFunctionHandler* (*TScriptHandlerMaker)();
extern TScriptHandlerMaker gBattleScriptHandlerMaker;

// Shows or hides the console screen (the Home key in debug mode).
void ShowDebugConsole(bool shown);
// The log hook: appends the line to the debug console, when the UI has one.
void FillDebugConsoleList(const char* line);
// The console list of the UI manager's screens, or null.
CUIListBox* FindDebugConsoleList();
// Writes the model runtime's statistics since the last dump to the debugger output and resets
// its counters.
void DumpGrannyStats();
// Compiles every ".BSF" and ".CSF" file below the folder, logging "TESTING: <path>" for each.
void TestScriptAssets(const char* folder);
