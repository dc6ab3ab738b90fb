// The launcher on the offscreen video driver: its modal dialog driven by clicks from a timer of
// a window of the test, the choices it writes to the options and applies to the start-up, the
// display modes it lists, the quality groups kept on Cancel, and the news panel with its local
// page on the eleventh tick of an offline machine.
#include "app/core_objects.h"
#include "app/launcher.h"
#include "app/options.h"
#include "common/test_support.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/dialogs/dialogs_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr UINT_PTR DRIVER_TIMER = 1;
constexpr UINT DRIVER_STEP_MS = 20;

// The steps the test takes inside the launcher's modal loop, one a timer tick; a step that
// returns false is taken again on the next tick.
std::vector<std::function<bool(HWND dialog)>> gSteps;
size_t gStep = 0;

LRESULT DriverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && gLauncher != nullptr && gLauncher->mDialog != nullptr &&
        gStep < gSteps.size())
    {
        if (gSteps[gStep](gLauncher->mDialog))
        {
            ++gStep;
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

RECT PlaceOf(HWND dialog, int id)
{
    RECT place{};
    GetWindowRect(GetDlgItem(dialog, id), &place);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    return RECT{place.left - origin.x, place.top - origin.y, place.right - origin.x,
                place.bottom - origin.y};
}

// A click as the mouse gives it, at the point of the dialog's client area.
void ClickAt(HWND dialog, int x, int y)
{
    PostMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A check box turned over or a button pressed, as the dialog tells its procedure.
void Click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    const LRESULT checked = SendMessageA(control, BM_GETCHECK, 0, 0);
    SendMessageA(control, BM_SETCHECK,
                 checked == LRESULT(BST_CHECKED) ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

std::function<bool(HWND)> Do(std::function<void(HWND)> action)
{
    return [action](HWND dialog)
    {
        action(dialog);
        return true;
    };
}

class LauncherTest : public ::testing::Test
{
protected:
    LauncherTest() : mVideo("SDL_VIDEODRIVER", "offscreen"), mWorking(mFolder.Path())
    {
        test::MakeFolders(mFolder / "LAUNCHER");
        test::MakeFolders(mFolder / "data/text");
        gOptions = new COptions();
        gStringStore = new CStringStore(CORE_STRINGS_FOLDER);
        TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
        config.desktopMode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
        config.displayModes = {{640, 480, 60, D3DFMT_X8R8G8B8},  {320, 240, 60, D3DFMT_X8R8G8B8},
                               {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
                               {1024, 768, 60, D3DFMT_A8R8G8B8}, {640, 400, 60, D3DFMT_X8R8G8B8}};
        D3D9SetConfig(config);
        WNDCLASSEXA driverClass{};
        driverClass.cbSize = sizeof(driverClass);
        driverClass.lpfnWndProc = DriverProc;
        driverClass.lpszClassName = "LAUNCHERTESTDRIVER";
        RegisterClassExA(&driverClass);
        mDriver = CreateWindowExA(0, "LAUNCHERTESTDRIVER", "", WS_POPUP, 0, 0, 8, 8, nullptr,
                                  nullptr, nullptr, nullptr);
        SetTimer(mDriver, DRIVER_TIMER, DRIVER_STEP_MS, nullptr);
        gSteps.clear();
        gStep = 0;
    }
    ~LauncherTest() override
    {
        DeleteLauncher();
        KillTimer(mDriver, DRIVER_TIMER);
        DestroyWindow(mDriver);
        UnregisterClassA("LAUNCHERTESTDRIVER", nullptr);
        delete gStringStore;
        gStringStore = nullptr;
        delete gOptions;
        gOptions = nullptr;
        D3D9ResetConfig();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Runs the launcher to its end with the steps; false when it was cancelled.
    bool Run(std::vector<std::function<bool(HWND)>> steps)
    {
        gSteps = std::move(steps);
        int tweaks[MAX_TWEAKS] = {};
        mTweaks.assign(tweaks, tweaks + MAX_TWEAKS);
        const bool confirmed = RunLauncher(*gOptions, mTweaks.data());
        EXPECT_EQ(gStep, gSteps.size()) << "every step was taken";
        EXPECT_EQ(gLauncher->mDialogShown, 1);
        return confirmed;
    }

    test::TempHome mHome;
    test::TempFolder mFolder;
    test::ScopedEnv mVideo;
    test::ScopedWorkingFolder mWorking;
    HWND mDriver = nullptr;
    std::vector<int> mTweaks;
};

TEST_F(LauncherTest, OkWritesTheChoicesToTheOptionsAndStartUp)
{
    std::vector<std::string> rows;
    const bool confirmed = Run({
        Do(
            [&](HWND dialog)
            {
                const LRESULT count =
                    SendDlgItemMessageA(dialog, IDC_LAUNCHER_MODES, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < count; ++i)
                {
                    char row[64] = {};
                    SendDlgItemMessageA(dialog, IDC_LAUNCHER_MODES, LB_GETTEXT, WPARAM(i),
                                        reinterpret_cast<LPARAM>(row));
                    rows.push_back(row);
                }
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_LAUNCHER_BLOOD), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_LAUNCHER_QUICKSTART), BST_UNCHECKED);
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_LAUNCHER_TEXTURE_HIGH), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_LAUNCHER_SHADOW_LOW), BST_CHECKED);
                EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_LAUNCHER_MODES, LB_GETCURSEL, 0, 0), 0)
                    << "the desktop mode is preselected";
                Click(dialog, IDC_LAUNCHER_BLOOD);
                Click(dialog, IDC_LAUNCHER_QUICKSTART);
                Click(dialog, IDC_LAUNCHER_SHADOW_HIGH);
                SendDlgItemMessageA(dialog, IDC_LAUNCHER_MODES, LB_SETCURSEL, 1, 0);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_MODES, LBN_SELCHANGE), 0);
            }),
        [](HWND dialog)
        { return IsDlgButtonChecked(dialog, IDC_LAUNCHER_SHADOW_HIGH) == BST_CHECKED; },
        // OK by a real click on the button.
        Do(
            [](HWND dialog)
            {
                const RECT ok = PlaceOf(dialog, IDOK);
                ClickAt(dialog, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
            }),
    });
    EXPECT_TRUE(confirmed);
    // The formats in their order (A1R5G5B5, A8R8G8B8, R5G6B5, X1R5G5B5, X8R8G8B8).
    const std::vector<std::string> expected = {"1024x768 32bpp", "800x600 16bpp", "640x480 32bpp"};
    EXPECT_EQ(rows, expected) << "modes below 640 x 480 left out, one listed in two formats once";
    EXPECT_EQ(gOptions->Get(eOptionBlood), 0);
    EXPECT_EQ(gOptions->Get(eOptionQuickStart), 1);
    EXPECT_EQ(gOptions->Get(eOptionShadowQuality), 2);
    EXPECT_EQ(gOptions->Get(eOptionFullscreen), 1);
    EXPECT_EQ(gOptions->Get(eOptionRez), 1);
    EXPECT_EQ(gScreenWidth, 800);
    EXPECT_EQ(gScreenHeight, 600);
    EXPECT_EQ(gScreenDepth, 16);
    EXPECT_EQ(gWindowed, 0);
    EXPECT_EQ(gShowBlood, 0);
    EXPECT_EQ(mTweaks[eTweakQuickStart], 1);
    EXPECT_EQ(mTweaks[eTweakShadowSize], 8192);
    EXPECT_EQ(mTweaks[eTweakMaxTextureSize], 4096);
}

TEST_F(LauncherTest, CancelKeepsTheQualityPickedAndDropsTheSwitches)
{
    gOptions->Set(eOptionRez, 3);
    const bool confirmed = Run({
        Do(
            [](HWND dialog)
            {
                EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_LAUNCHER_MODES, LB_GETCURSEL, 0, 0), 0)
                    << "a saved mode past the list gives the desktop mode";
                Click(dialog, IDC_LAUNCHER_TEXTURE_LOW);
                Click(dialog, IDC_LAUNCHER_BLOOD);
            }),
        [](HWND dialog)
        {
            return IsDlgButtonChecked(dialog, IDC_LAUNCHER_TEXTURE_LOW) == BST_CHECKED &&
                   IsDlgButtonChecked(dialog, IDC_LAUNCHER_TEXTURE_HIGH) == BST_UNCHECKED;
        },
        Do([](HWND dialog) { Click(dialog, IDCANCEL); }),
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(gLauncher->mCancelled, 1);
    EXPECT_EQ(gOptions->Get(eOptionTextureQuality), 0) << "kept at once";
    EXPECT_EQ(gOptions->Get(eOptionBlood), 1) << "the switches are read only by OK";
    EXPECT_EQ(gOptions->Get(eOptionRez), 3) << "Cancel stores no mode";
}

TEST_F(LauncherTest, TheCloseBoxCancels)
{
    EXPECT_FALSE(Run({Do([](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); })}));
}

TEST_F(LauncherTest, TheNewsPanelShowsTheFirstPageAndTheLocalOneWhenOffline)
{
    test::WriteWholeFile(mFolder / "LAUNCHER/FILES.TXT", "FILE://LAUNCHER//FIRST.TXT  \nignored\n");
    test::WriteWholeFile(mFolder / "LAUNCHER/FIRST.TXT",
                         "SLIM_FILE\nTEXT 0 0 300 40 [first page] Sans 12\n"
                         "LINK #https://example.org/ 0 100 300 40 [open] Sans 12\n");
    test::WriteWholeFile(mFolder / "LAUNCHER/START.TXT",
                         "SLIM_FILE\nTEXT 0 0 300 40 [offline page] Sans 12\n");
    DialogKeepFrames(true);
    std::vector<u32> frame;
    int width = 0;
    int height = 0;
    Run({
        [](HWND) { return gLauncher->mTimerTicks >= 2; },
        Do(
            [&](HWND dialog)
            {
                ASSERT_NE(gLauncher->mNewsPage->mTexts, nullptr);
                EXPECT_STREQ(gLauncher->mNewsPage->mTexts->mNext->mText, "first page");
                InvalidateRect(dialog, nullptr, FALSE);
            }),
        Do(
            [&](HWND dialog)
            {
                ASSERT_TRUE(DialogLastFrame(dialog, &frame, &width, &height));
                // Over the link the hand; the page keeps its items.
                gLauncher->OnMouse(LAUNCHER_NEWS_X + 10, LAUNCHER_NEWS_Y + 110, false);
                EXPECT_EQ(gLauncher->mNewsPage->NumTexts(), 2u);
            }),
        [](HWND) { return gLauncher->mTimerTicks > LAUNCHER_OFFLINE_TICK; },
        Do(
            [](HWND dialog)
            {
                ASSERT_NE(gLauncher->mNewsPage->mTexts, nullptr);
                EXPECT_STREQ(gLauncher->mNewsPage->mTexts->mText, "offline page");
                Click(dialog, IDOK);
            }),
    });
    DialogKeepFrames(false);
    ASSERT_GT(width, LAUNCHER_NEWS_X + 300);
    const u32 panel = frame[size_t(LAUNCHER_NEWS_Y + 300) * size_t(width) + LAUNCHER_NEWS_X + 300];
    const u32 face = frame[size_t(4) * size_t(width) + 4];
    EXPECT_EQ(panel & 0xFFFFFF, 0u) << "the panel is the page's black";
    EXPECT_NE(face & 0xFFFFFF, 0u) << "the dialog's face around it";
}

} // namespace
