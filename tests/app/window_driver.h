// What the drivers that play the whole program through its window share: a step (what must be
// on screen before it, and the player's input then), the UI's own state read as a player sees
// it, and clicks and key presses posted to the window's message queue.
#pragma once

#include "app/game.h"
#include "app/main_window.h"
#include "kernel/shell_state.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/ui_manager.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace window_driver
{
constexpr LPARAM KEY_DOWN_BITS = 1;
constexpr LPARAM KEY_UP_BITS = static_cast<LPARAM>(0xC0000001u);

struct TStep
{
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
    // How long the step may wait for its screen; 0: the driver's own time.
    std::chrono::seconds time{0};
};

inline bool Settled()
{
    return gGame != nullptr && gUIManager != nullptr && gUIManager->mTransition == UI_NO_TRANSITION;
}

inline bool Shown(const char* screen)
{
    return Settled() && gUIManager->IsScreenShown(screen);
}

// A left click at a point of the window: the pointer moves there, the button goes down and up.
inline void ClickAt(LPARAM where)
{
    PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, where);
    PostMessageA(gMainWindow, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageA(gMainWindow, WM_LBUTTONUP, 0, where);
}

// Input posted to the window that the main loop has not taken yet (it takes one message a pass,
// and runs a frame only once the queue is empty).
inline bool InputQueued()
{
    MSG message{};
    return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

inline void Key(WPARAM key)
{
    PostMessageA(gMainWindow, WM_KEYDOWN, key, KEY_DOWN_BITS);
    PostMessageA(gMainWindow, WM_KEYUP, key, KEY_UP_BITS);
}

// The tutorial's popups come up over the screens they explain: one that is up is read and closed
// with a click on its button, once, and the step waits while it closes.
inline bool ClosingTutorialPopup(void (*click)(const char* name))
{
    static bool sClosing = false;
    if (!Shown("TUTORIAL"))
    {
        sClosing = false;
        return false;
    }
    if (!sClosing)
    {
        click("TUTORIALQuit");
        sClosing = true;
    }
    return true;
}

// The transition and the screen of each level, for a failed step's report.
inline void DescribeLevels()
{
    fprintf(stderr, "transition %d\n", s32(gUIManager->mTransition));
    for (s32 level = 0; level < MAX_UI_LAYERS; ++level)
    {
        if (const TUIScreen* screen = gUIManager->mLevels[level].screen)
        {
            fprintf(stderr, "level %d: %s\n", level, screen->root->mName);
        }
    }
}
} // namespace window_driver
