// The program's start-up, main loop and shut-down.
#include "app/win_main.h"

#include "app/core_objects.h"
#include "app/crash_report.h"
#include "app/create_game.h"
#include "app/developer_tools.h"
#include "app/game.h"
#include "app/input_recording.h"
#include "app/launcher.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/user_folder.h"
#include "battleview/battle_game_hooks.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "kernel/wide_string.h"
#include "lobby/usage_metrics.h"
#include "net/gmessage.h"
#include "net/web_request_queue.h"
#include "platform/dbghelp/fault_signals.h"
#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>

// Brings the program up, runs it and takes it down again. WinMain loads the tweaks, copies the
// display ones into globals, lets the launcher change them, and only then creates the window and
// the game. RunMainLoop repeats RunLoopPass until the quit message arrives, and its result becomes
// the process's exit code. Shut-down is split in two because a cancelled launcher leaves core
// objects but no window: that path runs CloseCoreParts alone, while a normal end runs
// CloseWindowParts first.
HANDLE gInstanceMutex = nullptr;
TMainLoopDriver gMainLoopDriver = nullptr;

namespace
{
constexpr int DEPTH_16 = 16;
constexpr int DEPTH_32 = 32;

// False when another instance runs or the mutex cannot be made.
bool TakeSingleInstance()
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, SINGLE_INSTANCE_MUTEX);
    if (mutex == nullptr)
    {
        return false;
    }
    // CreateMutexA also succeeds when the name is already taken and hands back the existing mutex;
    // only the last error tells the two cases apart, so it must be read before any other system
    // call.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        CloseHandle(mutex);
        return false;
    }
    gInstanceMutex = mutex;
    return true;
}

void CreateUserFolders()
{
    // VDR has to come first, since the other two folders are created inside it.
    CreateUserFolder(true, USER_FOLDER_NAME);
    CreateUserFolder(false, "AUTODOCS");
    CreateUserFolder(false, "SAVES");
}

// The first-run message; true when it was shown.
bool ShowFirstRunMessage()
{
    // The option stays 0 until CloseCoreParts sets it, so the message returns at the next start if
    // this run ends without that shut-down.
    if (gOptions->Get(eOptionFirstRun) != 0)
    {
        return false;
    }
    char text[WIDE_TO_MULTIBYTE_BUFFER];
    WideToMultiByte(gStringStore->GetString(FIRST_RUN_STRING), text);
    MessageBoxA(nullptr, text, "", MB_OK);
    return true;
}

// CloseWindowParts undoes this. ShowCursor keeps a counter rather than a flag, so the one hiding
// call here is matched by exactly one showing call there.
void CaptureMouse()
{
    SetCapture(gMainWindow);
    UpdateWindow(gMainWindow);
    ShowCursor(FALSE);
}

// The size for quality 0 or 1, else the highest.
int QualitySize(s32 quality, const int (&sizes)[QUALITY_LEVELS])
{
    // Negative values also fall to the last entry, so the index stays within the table: shadow
    // quality 1 gives 4096, while 2, 7 and -1 give 8192.
    return quality == 0 || quality == 1 ? sizes[quality] : sizes[QUALITY_LEVELS - 1];
}

// One pass of the main loop; false once the quit message has arrived.
bool RunLoopPass(MSG* message)
{
    if (gMainLoopDriver != nullptr)
    {
        gMainLoopDriver();
    }
    if (gSound != nullptr)
    {
        gSound->Update();
    }
    if (gGMessage != nullptr)
    {
        gGMessage->Update();
    }
    StepPlayback();
    // The peek leaves the message queued, so GetMessageA finds one at once instead of blocking the
    // loop. A pass handles one message and returns, so the game ticks only in passes that find the
    // queue empty.
    if (PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE))
    {
        if (!GetMessageA(message, nullptr, 0, 0))
        {
            return false;
        }
        TranslateMessage(message);
        DispatchMessageA(message);
        return true;
    }
    if (gAppActive)
    {
        if (!gGame->Tick())
        {
            // The loop does not end here: the quit message is queued, and a later pass fetches it
            // and returns false.
            PostQuitMessage(0);
        }
    }
    else
    {
        // While the program is inactive the game stands still, but the passes go on updating sound
        // and peer messages; Sleep(0) only yields the rest of the time slice.
        Sleep(0);
    }
    return true;
}

// Shut-down from the window on: steps that need the window and its classes.
void CloseWindowParts(bool unicode)
{
    StopRecording();
    ReleaseCapture();
    ShowCursor(TRUE);
    ShowWindow(gMainWindow, SW_HIDE);
    DestroyGame();
    PostQuitMessage(0);
    UnregisterWindowClasses(gInstance, unicode);
}

// Shut-down from the FirstRun option on.
void CloseCoreParts(bool firstRunShown)
{
    if (firstRunShown)
    {
        // Must precede FreeCoreObjects, which writes the options out.
        gOptions->Set(eOptionFirstRun, 1);
    }
    DeleteLauncher();
    StopWebRequests(WEB_STOP_TIMEOUT_MS);
    FreeCoreObjects();
    DebugPrint("%s", KERNEL_MEMORY_LINE);
    CoUninitialize();
}
} // namespace

// The Unicode and Launcher tweaks are returned to the caller; the others go straight into globals,
// where ApplyLauncherChoices may replace them later.
TDisplayTweaks ReadDisplayTweaks(const int* tweaks)
{
    TDisplayTweaks display{};
    display.mUnicode = tweaks[eTweakUnicode] != 0;
    gScreenDepth = tweaks[eTweakDepth];
    gWindowed = tweaks[eTweakWindowed] != 0 ? 1 : 0;
    gRecording = tweaks[eTweakRecording] != 0 ? 1 : 0;
    display.mLauncher = tweaks[eTweakLauncher] != 0;
    gScreenHeight = tweaks[eTweakRezY];
    gScreenWidth = tweaks[eTweakRezX];
    if (gScreenDepth != DEPTH_16 && gScreenDepth != DEPTH_32)
    {
        gScreenDepth = DEPTH_16;
    }
    return display;
}

void ApplyLauncherChoices(const COptions& options, const TLauncherMode* mode, int* tweaks)
{
    if (mode != nullptr)
    {
        gScreenWidth = mode->mWidth;
        gScreenHeight = mode->mHeight;
        gScreenDepth = mode->mBitsPerPixel;
    }
    gWindowed = options.Get(eOptionFullscreen) == 0 ? 1 : 0;
    gShowBlood = options.Get(eOptionBlood) != 0 ? 1 : 0;
    // Tweaks named No... hold the opposite of their option: a Bloom option of 0 stores 1 in
    // NoBloom, and any other value stores 0.
    tweaks[eTweakNoBloom] = options.Get(eOptionBloom) == 0 ? 1 : 0;
    tweaks[eTweakQuickStart] = options.Get(eOptionQuickStart);
    tweaks[eTweakNoShaders] = options.Get(eOptionShaders) == 0 ? 1 : 0;
    tweaks[eTweakShadows] = options.Get(eOptionShadows);
    tweaks[eTweakDynamicEnv] = options.Get(eOptionDynEnv);
    tweaks[eTweakNoSound] = options.Get(eOptionSound) == 0 ? 1 : 0;
    tweaks[eTweakShadowSize] =
        QualitySize(options.Get(eOptionShadowQuality), SHADOW_SIZE_BY_QUALITY);
    tweaks[eTweakMaxTextureSize] =
        QualitySize(options.Get(eOptionTextureQuality), TEXTURE_SIZE_BY_QUALITY);
}

bool IntroMoviesWanted(bool windowed)
{
    if (windowed)
    {
        return false;
    }
    // One missing file cancels the whole intro, because a single command line names all four
    // movies.
    for (const char* movie : INTRO_MOVIES)
    {
        if (GetFileAttributesA(movie) == INVALID_FILE_ATTRIBUTES)
        {
            return false;
        }
    }
    return true;
}

void PlayIntroMovies()
{
    char commandLine[sizeof(INTRO_COMMAND_LINE)];
    // CreateProcessA takes the command line through a non-const pointer, so the constant is copied
    // into a local array, terminating null included.
    memcpy(commandLine, INTRO_COMMAND_LINE, sizeof(commandLine));
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    CreateProcessA(INTRO_PLAYER, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                   &process);
    DWORD exitCode = STILL_ACTIVE;
    // If the player could not be started, the handle is still null from the initialisation,
    // GetExitCodeProcess fails and the wait ends at once.
    while (GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == STILL_ACTIVE)
    {
        Sleep(INTRO_POLL_MS);
    }
    Sleep(INTRO_POLL_MS);
    if (process.hProcess != nullptr)
    {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

int RunMainLoop()
{
    MSG message{};
    while (RunLoopPass(&message))
    {
    }
    // message still holds the quit message that ended the loop, and its wParam is the code given
    // to PostQuitMessage.
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    LoadDebugHelp();
    SetUnhandledExceptionFilter(UnhandledExceptionHandler);
    RouteFaultSignals();
    if (!TakeSingleInstance())
    {
        return EXIT_NOT_STARTED;
    }
    SetUserErrorLogPath();
    CreateUserFolders();
    LoadTweaks(gTweaks);

    gInstance = instance;
    CoInitialize(nullptr);
    gDebugMode = gTweaks[eTweakDebugMode] != 0 ? 1 : 0;
    InitCoreObjects();
    if (gTweaks[eTweakDebugTest] != 0)
    {
        TestScriptAssets(SCRIPT_TEST_FOLDER);
        abort();
    }
    const TDisplayTweaks display = ReadDisplayTweaks(gTweaks);
    const bool firstRunShown = ShowFirstRunMessage();
    StartWebRequests();
    // RunLauncher is called only when the tweak asks for it. When it returns false no window
    // exists yet, so only the core parts are closed.
    if (display.mLauncher && !RunLauncher(*gOptions, gTweaks))
    {
        CloseCoreParts(firstRunShown);
        return 0;
    }
    // Read after the launcher, since its choices can rewrite this tweak.
    gNoShaders = gTweaks[eTweakNoShaders] != 0 ? 1 : 0;

    RegisterWindowClasses(instance, display.mUnicode);
    gMainWindow = CreateMainWindow(instance, display.mUnicode);
    if (gMainWindow == nullptr)
    {
        DebugPrint("Can't create main window...");
        return EXIT_NOT_STARTED;
    }
    ShowWindow(gMainWindow, showCommand);
    UpdateWindow(gMainWindow);
    if (IntroMoviesWanted(gWindowed != 0))
    {
        PlayIntroMovies();
    }
    CaptureMouse();
    CreateGame();
    SendMetric(METRIC_SET_ADD, GAMES_PLAYED_METRIC, 1);
    StartRecording();

    const int exitCode = RunMainLoop();
    CloseWindowParts(display.mUnicode);
    CloseCoreParts(firstRunShown);
    return exitCode;
}
