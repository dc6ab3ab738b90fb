// What the window part and the message queue share: the window records behind the handles and
// the posting of messages from translated SDL events.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/window.h"

#include <string>

union SDL_Event;

struct TWindowRecord
{
    std::u16string mClassName;
    bool mWideClass = false;
    WNDPROC mProc = nullptr;
    DWORD mStyle = 0;
    DWORD mExStyle = 0;
    bool mDestroyed = false;
    bool mNeedsPaint = false;
    LONG_PTR mUserData = 0;
    // A child window: its parent, id, place in the parent's client area and visibility.
    HWND mParent = nullptr;
    int mId = 0;
    RECT mChildRect{};
    bool mChildVisible = false;
};

namespace win32_window
{
// The live window made over the SDL window of this id, or null.
HWND FindBySDLWindowId(uint32_t id);
// Every live window, in creation order, through the callback.
void ForEachLiveWindow(void (*callback)(HWND window));
// The live windows waiting for WM_PAINT, in creation order; null when none.
HWND FirstWindowNeedingPaint();
// Drops the queued messages of a window that is going away.
void DropQueuedMessages(HWND window);
// Appends a message to the queue, or, with front set, puts it first.
void PostToQueue(const MSG& message, bool front);
// True when a WM_CLOSE for the window waits in the queue.
bool IsCloseQueued(HWND window);
// Translates one SDL event into the messages it stands for.
void TranslateEvent(const SDL_Event& event);
// Makes sure SDL's video and events are running; false when SDL cannot start.
bool StartVideo();
// Updates the key state behind GetKeyState from a key message.
void NoteKeyMessage(UINT message, WPARAM virtualKey);
// Remembers the cursor in screen pixels, from mouse movement.
void NoteCursorPosition(HWND window, int clientX, int clientY);
} // namespace win32_window
