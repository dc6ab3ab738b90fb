// Message boxes and cursor through SDL2.
#include "platform/win32/user.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Shows message boxes through SDL, or logs them when there is no display or SDL fails to show one,
// and keeps the counter behind the cursor's visibility. MessageBoxA asks IsHeadless first, so a
// run without a display goes on with IDOK and does not wait for an answer.
TMessageBoxLogHook gMessageBoxLogHook = nullptr;

namespace
{
int gCursorCount = 0;

bool IsEnvSet(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] != 0;
}

void LogMessageBox(LPCSTR text, LPCSTR caption)
{
    std::string line =
        std::string("MessageBox [") + (caption ? caption : "") + "]: " + (text ? text : "") + "\n";
    fputs(line.c_str(), stderr);
    fflush(stderr);
    if (gMessageBoxLogHook != nullptr)
    {
        gMessageBoxLogHook(line.c_str());
    }
}
} // namespace

bool IsHeadless()
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    // Checked before the display variables, so the dummy driver counts as headless even where
    // DISPLAY is set.
    if (driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
    {
        return true;
    }
    return !IsEnvSet("DISPLAY") && !IsEnvSet("WAYLAND_DISPLAY");
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    if (IsHeadless())
    {
        LogMessageBox(text, caption);
        return IDOK;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is a number in bits 4 to 7, not a set of flags: MB_ICONWARNING (0x30) contains the
    // bit of MB_ICONERROR (0x10), so the masked field is compared whole.
    if ((type & 0xF0) == MB_ICONERROR)
    {
        flags = SDL_MESSAGEBOX_ERROR;
    }
    else if ((type & 0xF0) == MB_ICONWARNING)
    {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    const bool twoButtons = (type & 0xF) == MB_OKCANCEL || (type & 0xF) == MB_YESNO;
    const bool yesNo = (type & 0xF) == MB_YESNO;
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yesNo ? IDYES : IDOK, yesNo ? "Yes" : "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, yesNo ? IDNO : IDCANCEL,
         yesNo ? "No" : "Cancel"}};
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    // With one button SDL reads only the first entry, which is then OK.
    data.numbuttons = twoButtons ? 2 : 1;
    data.buttons = buttons;
    int pressed = IDOK;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
    {
        LogMessageBox(text, caption);
        return IDOK;
    }
    return pressed;
}

int ShowCursor(BOOL show)
{
    // Calls add up: two hides from 0 give -2, and it takes two shows to bring the cursor back. The
    // count moves even while SDL video is not running.
    gCursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        SDL_ShowCursor(gCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return gCursorCount;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT)
{
    // The desktop's wheel setting is not reachable through SDL: Windows' default.
    constexpr UINT WHEEL_SCROLL_LINES = 3;
    if (action != SPI_GETWHEELSCROLLLINES || value == nullptr)
    {
        return FALSE;
    }
    *static_cast<UINT*>(value) = WHEEL_SCROLL_LINES;
    return TRUE;
}
