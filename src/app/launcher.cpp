// The launcher dialog: its resource, the display-mode list, the option boxes and the news panel.
#include "app/launcher.h"

#include "app/options.h"
#include "kernel/file_buffer.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "platform/win32/message_queue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CLauncher* gLauncher = nullptr;

namespace
{
constexpr DWORD CHECK_STYLE = WS_TABSTOP;
constexpr DWORD LIST_STYLE =
    LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | WS_TABSTOP;

const TDialogControl LAUNCHER_CONTROLS[] = {
    {eDialogPushButton, "", IDOK, 354, 261, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {eDialogPushButton, "", IDCANCEL, 408, 261, 50, 14, WS_TABSTOP},
    {eDialogListBox, "", IDC_LAUNCHER_MODES, 252, 10, 205, 127, LIST_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_FULLSCREEN, 332, 141, 53, 15, CHECK_STYLE},
    {eDialogStatic, "", IDC_LAUNCHER_VERSION, 394, 144, 64, 15, SS_RIGHT},
    {eDialogCheckBox, "", IDC_LAUNCHER_BLOOD, 282, 158, 75, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_QUICKSTART, 366, 158, 89, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_SHADERS, 282, 172, 67, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_DYNENV, 366, 172, 89, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_BLOOM, 282, 186, 69, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_SOUND, 366, 186, 89, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_SHADOWS, 282, 200, 67, 15, CHECK_STYLE},
    {eDialogStatic, "", IDC_LAUNCHER_SHADOW_LABEL, 279, 219, 63, 15, SS_LEFT},
    {eDialogCheckBox, "", IDC_LAUNCHER_SHADOW_LOW, 343, 217, 33, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_SHADOW_MED, 382, 217, 33, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_SHADOW_HIGH, 421, 217, 33, 15, CHECK_STYLE},
    {eDialogStatic, "", IDC_LAUNCHER_TEXTURE_LABEL, 279, 238, 63, 15, SS_LEFT},
    {eDialogCheckBox, "", IDC_LAUNCHER_TEXTURE_LOW, 343, 236, 33, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_TEXTURE_MED, 382, 236, 33, 15, CHECK_STYLE},
    {eDialogCheckBox, "", IDC_LAUNCHER_TEXTURE_HIGH, 421, 236, 33, 15, CHECK_STYLE},
};

// The text of each control, from the string store.
struct TControlText
{
    int mId;
    const char* mString;
};
const TControlText CONTROL_TEXTS[] = {
    {IDOK, "IDS_OK"},
    {IDCANCEL, "IDS_CANCEL"},
    {IDC_LAUNCHER_FULLSCREEN, "IDS_DLG_FULLSCREEN"},
    {IDC_LAUNCHER_VERSION, "IDS_VERSIONSTRING"},
    {IDC_LAUNCHER_BLOOD, "IDS_DLG_SHOWBLOOD"},
    {IDC_LAUNCHER_QUICKSTART, "IDS_DLG_QUICKSTART"},
    {IDC_LAUNCHER_SHADERS, "IDS_DLG_SHADERS"},
    {IDC_LAUNCHER_DYNENV, "IDS_DLG_ENV"},
    {IDC_LAUNCHER_BLOOM, "IDS_DLG_BLOOM"},
    {IDC_LAUNCHER_SOUND, "IDS_DLG_SOUND"},
    {IDC_LAUNCHER_SHADOWS, "IDS_DLG_SHADOWS"},
    {IDC_LAUNCHER_SHADOW_LABEL, "IDS_DLG_SHADOWQUAL"},
    {IDC_LAUNCHER_SHADOW_LOW, "IDS_DLG_LOW"},
    {IDC_LAUNCHER_SHADOW_MED, "IDS_DLG_MED"},
    {IDC_LAUNCHER_SHADOW_HIGH, "IDS_DLG_HIGH"},
    {IDC_LAUNCHER_TEXTURE_LABEL, "IDS_DLG_TEXQUAL"},
    {IDC_LAUNCHER_TEXTURE_LOW, "IDS_DLG_LOW"},
    {IDC_LAUNCHER_TEXTURE_MED, "IDS_DLG_MED"},
    {IDC_LAUNCHER_TEXTURE_HIGH, "IDS_DLG_HIGH"},
};

// The eight switches and their options.
struct TCheckOption
{
    int mId;
    eOption mOption;
};
const TCheckOption CHECK_OPTIONS[] = {
    {IDC_LAUNCHER_FULLSCREEN, eOptionFullscreen}, {IDC_LAUNCHER_BLOOD, eOptionBlood},
    {IDC_LAUNCHER_SHADOWS, eOptionShadows},       {IDC_LAUNCHER_QUICKSTART, eOptionQuickStart},
    {IDC_LAUNCHER_BLOOM, eOptionBloom},           {IDC_LAUNCHER_SOUND, eOptionSound},
    {IDC_LAUNCHER_SHADERS, eOptionShaders},       {IDC_LAUNCHER_DYNENV, eOptionDynEnv},
};

// The six quality boxes: their group's option and the value each stands for.
struct TQualityBox
{
    int mId;
    eOption mOption;
    s32 mValue;
};
const TQualityBox QUALITY_BOXES[] = {
    {IDC_LAUNCHER_TEXTURE_LOW, eOptionTextureQuality, 0},
    {IDC_LAUNCHER_TEXTURE_MED, eOptionTextureQuality, 1},
    {IDC_LAUNCHER_TEXTURE_HIGH, eOptionTextureQuality, 2},
    {IDC_LAUNCHER_SHADOW_LOW, eOptionShadowQuality, 0},
    {IDC_LAUNCHER_SHADOW_MED, eOptionShadowQuality, 1},
    {IDC_LAUNCHER_SHADOW_HIGH, eOptionShadowQuality, 2},
};

// The formats whose modes are offered, in the order they are asked for.
const D3DFORMAT MODE_FORMATS[] = {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                  D3DFMT_X8R8G8B8};
const TLauncherMode DEFAULT_DESKTOP = {1024, 768, 32};

INT_PTR LauncherDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CLauncher* launcher = gLauncher;
    if (launcher == nullptr)
    {
        return FALSE;
    }
    switch (message)
    {
    case WM_INITDIALOG:
        launcher->OnInitDialog(dialog);
        break;
    case WM_COMMAND:
        launcher->OnCommand(LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_TIMER:
        if (wParam == LAUNCHER_TIMER)
        {
            launcher->OnTimer();
        }
        break;
    case WM_DRAWITEM:
        launcher->OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        launcher->OnMouse(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), message == WM_LBUTTONUP);
        break;
    default:
        break;
    }
    return FALSE;
}

const TQualityBox* FindQualityBox(int id)
{
    for (const TQualityBox& box : QUALITY_BOXES)
    {
        if (box.mId == id)
        {
            return &box;
        }
    }
    return nullptr;
}
} // namespace

const TDialogResource gLauncherDialog = {
    LAUNCHER_DIALOG,
    "",
    463,
    282,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_3DLOOK | DS_SETFONT,
    "MS Shell Dlg",
    8,
    LAUNCHER_CONTROLS,
    WORD(sizeof(LAUNCHER_CONTROLS) / sizeof(LAUNCHER_CONTROLS[0])),
};

s32 BitsPerPixelOfFormat(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ? 16
                                                                                             : 32;
}

CLauncher::CLauncher()
    : mCancelled(0), mModes(0, LAUNCHER_MODE_STEP), mSelectedMode(LAUNCHER_NO_MODE), mTimerSet(0),
      mTimerTicks(0), mDialog(nullptr), mNewsPanel(nullptr), mNewsPage(nullptr), mDialogShown(0)
{
    gLauncher = this;
    RegisterDialogResource(&gLauncherDialog);
    const INT_PTR result = DialogBoxParamA(gInstance, MAKEINTRESOURCEA(LAUNCHER_DIALOG), nullptr,
                                           LauncherDialogProc, 0);
    if (result == -1)
    {
        DebugPrint("The launcher dialog cannot be shown on this display: the options stand");
    }
}

CLauncher::~CLauncher()
{
    if (mTimerSet != 0)
    {
        KillTimer(mDialog, LAUNCHER_TIMER);
        mTimerSet = 0;
    }
    if (mNewsPage != nullptr)
    {
        mNewsPage->Clear();
        delete mNewsPage;
        mNewsPage = nullptr;
    }
    if (gLauncher == this)
    {
        gLauncher = nullptr;
    }
}

void CLauncher::AddMode(s32 width, s32 height, s32 bitsPerPixel)
{
    for (u32 i = 0; i < mModes.NumElements(); ++i)
    {
        const TLauncherMode& mode = mModes[i];
        if (mode.mWidth == width && mode.mHeight == height && mode.mBitsPerPixel == bitsPerPixel)
        {
            return;
        }
    }
    mModes.Add(TLauncherMode{width, height, bitsPerPixel});
}

const TLauncherMode* CLauncher::ChosenMode(s32 rez) const
{
    return rez >= 0 && u32(rez) < mModes.NumElements() ? &mModes[u32(rez)] : nullptr;
}

void CLauncher::OnInitDialog(HWND dialog)
{
    mDialog = dialog;
    mDialogShown = 1;
    mTimerSet = SetTimer(dialog, LAUNCHER_TIMER, LAUNCHER_TIMER_MS, nullptr) != 0 ? 1 : 0;
    SetTexts();
    for (const TCheckOption& check : CHECK_OPTIONS)
    {
        CheckDlgButton(dialog, check.mId,
                       gOptions->Get(check.mOption) != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    SetQualityBoxes();
    mSelectedMode = gOptions->Get(eOptionRez);
    ListModes();
    FillModeList();
    OpenNews();
}

void CLauncher::SetTexts()
{
    SetWindowTextW(mDialog, gStringStore->GetString(LAUNCHER_TITLE_STRING));
    for (const TControlText& text : CONTROL_TEXTS)
    {
        SetDlgItemTextW(mDialog, text.mId, gStringStore->GetString(text.mString));
    }
}

void CLauncher::SetQualityBoxes()
{
    for (const TQualityBox& box : QUALITY_BOXES)
    {
        CheckDlgButton(mDialog, box.mId,
                       gOptions->Get(box.mOption) == box.mValue ? BST_CHECKED : BST_UNCHECKED);
    }
}

// The modes of the default adapter; the desktop mode is preselected when no saved one is listed.
void CLauncher::ListModes()
{
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3D == nullptr)
    {
        FatalError("%s", LAUNCHER_NO_D3D);
    }
    D3DDISPLAYMODE desktop{};
    TLauncherMode desktopMode = DEFAULT_DESKTOP;
    if (direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop) == D3D_OK)
    {
        desktopMode = {s32(desktop.Width), s32(desktop.Height),
                       BitsPerPixelOfFormat(desktop.Format)};
    }
    for (D3DFORMAT format : MODE_FORMATS)
    {
        const UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode) == D3D_OK &&
                s32(mode.Width) >= LAUNCHER_MIN_WIDTH && s32(mode.Height) >= LAUNCHER_MIN_HEIGHT)
            {
                AddMode(s32(mode.Width), s32(mode.Height), BitsPerPixelOfFormat(format));
            }
        }
    }
    direct3D->Release();
    if (mSelectedMode >= s32(mModes.NumElements()))
    {
        mSelectedMode = LAUNCHER_NO_MODE;
    }
    for (u32 i = 0; i < mModes.NumElements(); ++i)
    {
        const TLauncherMode& mode = mModes[i];
        if (mSelectedMode == LAUNCHER_NO_MODE && mode.mWidth == desktopMode.mWidth &&
            mode.mHeight == desktopMode.mHeight && mode.mBitsPerPixel == desktopMode.mBitsPerPixel)
        {
            mSelectedMode = s32(i);
        }
    }
}

void CLauncher::FillModeList()
{
    for (u32 i = 0; i < mModes.NumElements(); ++i)
    {
        char line[64];
        snprintf(line, sizeof(line), LAUNCHER_MODE_FORMAT, mModes[i].mWidth, mModes[i].mHeight,
                 mModes[i].mBitsPerPixel);
        SendDlgItemMessageA(mDialog, IDC_LAUNCHER_MODES, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(line));
    }
    if (mSelectedMode != LAUNCHER_NO_MODE)
    {
        SendDlgItemMessageA(mDialog, IDC_LAUNCHER_MODES, LB_SETCURSEL, WPARAM(mSelectedMode), 0);
    }
}

// The news panel, and the page the first line of "LAUNCHER\FILES.TXT" names.
void CLauncher::OpenNews()
{
    mNewsPanel =
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, LAUNCHER_NEWS_X,
                        LAUNCHER_NEWS_Y, SLIM_PANEL_WIDTH, SLIM_PANEL_HEIGHT, mDialog,
                        reinterpret_cast<HMENU>(intptr_t(IDC_LAUNCHER_NEWS)), gInstance, nullptr);
    mNewsPage = new CSlimPage(mNewsPanel);
    u32 size = 0;
    u8* files = ReadFileWithPadding(LAUNCHER_FILES, 1, &size);
    if (files == nullptr)
    {
        return;
    }
    char first[LAUNCHER_FILES_LINE + 1];
    u32 length = 0;
    while (length < size && length < LAUNCHER_FILES_LINE && files[length] != '\n' &&
           files[length] != '\r' && files[length] != '\0')
    {
        first[length] = char(files[length]);
        ++length;
    }
    free(files);
    while (length > 0 && isspace(static_cast<unsigned char>(first[length - 1])))
    {
        --length;
    }
    first[length] = '\0';
    mNewsPage->Navigate(first);
}

void CLauncher::ReadChecks()
{
    for (const TCheckOption& check : CHECK_OPTIONS)
    {
        gOptions->Set(check.mOption, IsDlgButtonChecked(mDialog, check.mId) == BST_CHECKED ? 1 : 0);
    }
    gOptions->Set(eOptionRez, mSelectedMode);
}

void CLauncher::OnCommand(int id, int notification)
{
    if (id == IDOK)
    {
        ReadChecks();
        EndDialog(mDialog, IDOK);
        return;
    }
    if (id == IDCANCEL)
    {
        mCancelled = 1;
        EndDialog(mDialog, IDCANCEL);
        return;
    }
    if (const TQualityBox* box = FindQualityBox(id))
    {
        gOptions->Set(box->mOption, box->mValue);
        SetQualityBoxes();
        return;
    }
    if (id == IDC_LAUNCHER_MODES && notification == LBN_SELCHANGE)
    {
        mSelectedMode = s32(SendDlgItemMessageA(mDialog, IDC_LAUNCHER_MODES, LB_GETCURSEL, 0, 0));
    }
}

void CLauncher::OnTimer()
{
    if (mNewsPage == nullptr)
    {
        return;
    }
    if (mTimerTicks == LAUNCHER_OFFLINE_TICK && IsOffline())
    {
        mNewsPage->Navigate(LAUNCHER_START_PAGE);
    }
    ++mTimerTicks;
    mNewsPage->Poll();
}

void CLauncher::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (item != nullptr && mNewsPage != nullptr && item->hwndItem == mNewsPanel)
    {
        mNewsPage->Paint(item->hDC);
    }
}

void CLauncher::OnMouse(s32 x, s32 y, bool released)
{
    if (mNewsPage == nullptr)
    {
        return;
    }
    const bool overLink = mNewsPage->Click(x - LAUNCHER_NEWS_X, y - LAUNCHER_NEWS_Y, released);
    SetCursor(LoadCursorA(nullptr, overLink ? IDC_HAND : IDC_ARROW));
    if (mNewsPage->mRepaintRequested != 0)
    {
        mNewsPage->mRepaintRequested = 0;
        InvalidateRect(mNewsPanel, nullptr, TRUE);
    }
}

bool RunLauncher(COptions& options, int* tweaks)
{
    CLauncher* launcher = new CLauncher();
    gLauncher = launcher;
    if (launcher->mCancelled != 0)
    {
        return false;
    }
    if (launcher->mDialogShown != 0)
    {
        ApplyLauncherChoices(options, launcher->ChosenMode(options.Get(eOptionRez)), tweaks);
    }
    return true;
}

void DeleteLauncher()
{
    delete gLauncher;
    gLauncher = nullptr;
}
