// The program entry: start-up in a fixed order, the main loop, and shut-down in reverse.
//
// Start-up: the crash reporter (debug-help library and unhandled-exception filter); the
// single-instance mutex; the error log in the per-user folder; the per-user folders "VDR",
// "AUTODOCS" and "SAVES"; the tweaks; COM; the core objects; the display tweaks; the first-run
// message; the web-request worker; the launcher dialog when the Launcher tweak asks for it (its
// Cancel goes straight to the shut-down of the core parts, its OK applies its choices); the
// window classes and the main window; the intro movies (full screen only); mouse capture and
// hidden cursor; the render device and the game object; input recording and the voice-over
// list (Recording tweak); the main loop, whose passes pump the sound, the peer channel and the
// voice-over list and tick the game object. The single-instance mutex comes before the error
// log is first written, so a second start leaves the running game's error log as it is; it ends
// at once with -1 and shows nothing.
//
// Shut-down: close the recording; release the mouse, show the cursor, hide the window; the game
// object and the device; the window classes; the FirstRun option when the first-run message was
// shown; the launcher object; the web-request worker; the string store and the options, written
// to "OPTIONS.TXT"; COM last.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32_types.h"

class COptions;

constexpr const char* SINGLE_INSTANCE_MUTEX = "Vandre(Quorvand)";
constexpr int EXIT_NOT_STARTED = -1;
constexpr const char* FIRST_RUN_STRING = "IDS_FIRST_RUN";
constexpr const char* KERNEL_MEMORY_LINE = "KERNEL MEMORY CHECKING IS **OFF**";

constexpr const char* INTRO_PLAYER = "data\\movies\\binkplay.exe";
constexpr const char* INTRO_MOVIES[] = {"data\\movies\\logo1.bik", "data\\movies\\logo2.bik",
                                        "data\\movies\\logo3.bik", "data\\movies\\intro.bik"};
constexpr char INTRO_COMMAND_LINE[] =
    "data\\movies\\binkplay.exe data\\movies\\logo1.bik data\\movies\\logo2.bik "
    "data\\movies\\logo3.bik data\\movies\\intro.bik /C /I102 /R /D508 /B2 /U1 /J";
constexpr unsigned INTRO_POLL_MS = 100;

// The single-instance mutex, held open for the whole run.
extern HANDLE gInstanceMutex;

// Called at the start of every main-loop pass, before the window messages are looked at: the
// end-to-end tests play the program through its window's input from it. Null in the game.
typedef void (*TMainLoopDriver)();
extern TMainLoopDriver gMainLoopDriver;

// The display tweaks the rest of the start-up remembers.
struct TDisplayTweaks
{
    bool mUnicode;
    bool mLauncher;
};

// One display mode of the launcher's list.
struct TLauncherMode
{
    s32 mWidth;
    s32 mHeight;
    s32 mBitsPerPixel;
};
// Shadow-map sizes and texture-size caps for the quality options 0, 1 and higher.
constexpr int QUALITY_LEVELS = 3;
constexpr int SHADOW_SIZE_BY_QUALITY[QUALITY_LEVELS] = {2048, 4096, 8192};
constexpr int TEXTURE_SIZE_BY_QUALITY[QUALITY_LEVELS] = {512, 1024, 4096};

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Reads the display tweaks into the start-up globals: Depth (any value other than 16 or 32
// becomes 16), Windowed, Recording, RezY and RezX.
TDisplayTweaks ReadDisplayTweaks(const int* tweaks);
// The choices of a confirmed launcher: the display from its mode (none selected: the display
// tweaks stay), windowed and blood from the options, and the options over their tweaks.
void ApplyLauncherChoices(const COptions& options, const TLauncherMode* mode, int* tweaks);
// True when the intro movies play: in full screen, when all four movie files exist.
bool IntroMoviesWanted(bool windowed);
// Runs the intro-movie player and waits for it to end.
void PlayIntroMovies();
// Runs the main loop until the quit message; its exit code.
int RunMainLoop();
