// CLauncher: the options dialog that start-up shows before the main window when the Launcher
// tweak is set. The player picks a display mode from those the adapter offers (at least 640 x 480,
// each listed once), switches full screen, blood, quick start, bloom, sound, shaders, dynamic
// environment and shadows, and picks texture and shadow quality; the news panel beside the
// controls shows the page named by the first line of "LAUNCHER\FILES.TXT", or the local page
// "FILE://LAUNCHER//START.TXT" when the machine is offline on the dialog's eleventh timer tick.
//
// OK stores the check boxes and the mode in the options; Cancel (and the close box) ends the
// program. The quality boxes act as two groups of radio buttons and store their choice at once,
// so a quality picked before Cancel is kept in the options.
//
// The dialog runs modally inside the constructor; the object lives until shut-down, where its
// destructor stops the timer and frees the news page.
#pragma once

#include "app/slim_page.h"
#include "app/win_main.h"
#include "kernel/kernel_array.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dialogs/dialogs.h"

class COptions;

constexpr WORD LAUNCHER_DIALOG = 102;
constexpr int IDC_LAUNCHER_MODES = 1003;
constexpr int IDC_LAUNCHER_FULLSCREEN = 1004;
constexpr int IDC_LAUNCHER_VERSION = 1011;
constexpr int IDC_LAUNCHER_BLOOD = 1001;
constexpr int IDC_LAUNCHER_QUICKSTART = 1002;
constexpr int IDC_LAUNCHER_SHADERS = 1007;
constexpr int IDC_LAUNCHER_DYNENV = 1008;
constexpr int IDC_LAUNCHER_BLOOM = 1005;
constexpr int IDC_LAUNCHER_SOUND = 1006;
constexpr int IDC_LAUNCHER_SHADOWS = 1017;
constexpr int IDC_LAUNCHER_SHADOW_LABEL = 1018;
constexpr int IDC_LAUNCHER_SHADOW_LOW = 1014;
constexpr int IDC_LAUNCHER_SHADOW_MED = 1015;
constexpr int IDC_LAUNCHER_SHADOW_HIGH = 1016;
constexpr int IDC_LAUNCHER_TEXTURE_LABEL = 1019;
constexpr int IDC_LAUNCHER_TEXTURE_LOW = 1010;
constexpr int IDC_LAUNCHER_TEXTURE_MED = 1012;
constexpr int IDC_LAUNCHER_TEXTURE_HIGH = 1013;
// The news panel, made when the dialog starts.
constexpr int IDC_LAUNCHER_NEWS = 1020;
constexpr int LAUNCHER_NEWS_X = 16;
constexpr int LAUNCHER_NEWS_Y = 16;

constexpr UINT_PTR LAUNCHER_TIMER = 999;
constexpr UINT LAUNCHER_TIMER_MS = 200;
// The tick on which an offline machine loads the local page (about 2.2 s after the start).
constexpr u32 LAUNCHER_OFFLINE_TICK = 10;
constexpr const char* LAUNCHER_FILES = "LAUNCHER\\FILES.TXT";
constexpr const char* LAUNCHER_START_PAGE = "FILE://LAUNCHER//START.TXT";
constexpr u32 LAUNCHER_FILES_LINE = 254;
constexpr s32 LAUNCHER_MIN_WIDTH = 640;
constexpr s32 LAUNCHER_MIN_HEIGHT = 480;
constexpr s32 LAUNCHER_NO_MODE = -1;
constexpr u32 LAUNCHER_MODE_STEP = 32;
constexpr const char* LAUNCHER_MODE_FORMAT = "%dx%d %dbpp";
constexpr const char* LAUNCHER_NO_D3D =
    "Failed to create D3D object.  Try reinstalling DirectX 9.0";
constexpr const char* LAUNCHER_TITLE_STRING = "IDS_DLG_TITLE";

extern const TDialogResource gLauncherDialog;

class CLauncher
{
public:
    CLauncher();
    CLauncher(const CLauncher&) = delete;
    CLauncher& operator=(const CLauncher&) = delete;
    ~CLauncher();

    // Appends the mode unless an equal one is listed.
    void AddMode(s32 width, s32 height, s32 bitsPerPixel);
    // The mode the Rez option names, or null.
    const TLauncherMode* ChosenMode(s32 rez) const;

    // The dialog's messages.
    void OnInitDialog(HWND dialog);
    void OnCommand(int id, int notification);
    void OnTimer();
    void OnDrawItem(const DRAWITEMSTRUCT* item);
    void OnMouse(s32 x, s32 y, bool released);

    u8 mCancelled;
    KernelArray<TLauncherMode> mModes;
    s32 mSelectedMode;
    u32 mTimerSet;
    u32 mTimerTicks;
    HWND mDialog;
    HWND mNewsPanel;
    CSlimPage* mNewsPage;
    u8 mDialogShown; // the dialog could be made (a machine without video has none)

private:
    void SetTexts();
    void ReadChecks();
    void SetQualityBoxes();
    void ListModes();
    void FillModeList();
    void OpenNews();
};

// The launcher while its dialog is open, and the object until shut-down.
extern CLauncher* gLauncher;

// 16 for the 16-bit formats (R5G6B5, X1R5G5B5, A1R5G5B5), else 32.
s32 BitsPerPixelOfFormat(D3DFORMAT format);

// Start-up's launcher step: shows the launcher and, when it was confirmed, applies its choices
// to the start-up globals and tweaks. False when it was cancelled.
bool RunLauncher(COptions& options, int* tweaks);
// Shut-down's step: deletes the launcher when one exists.
void DeleteLauncher();
