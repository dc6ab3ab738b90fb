// The message queue over SDL's event queue, and the routing of termination signals.
#include "platform/win32/message_queue.h"

#include "platform/win32/time.h"
#include "platform/win32/window_internal.h"

#include <SDL.h>

#include <csignal>
#include <deque>
#include <vector>

namespace
{
// Longest single wait in GetMessageA; it bounds how late a due timer or a termination request is
// noticed when no SDL event arrives.
constexpr Uint32 WAIT_STEP_MS = 10;

std::deque<MSG> gQueue;
bool gQuitPending = false;
int gQuitCode = 0;
// The only state the signal handler writes, in a type that may be written there; Pump does the
// actual posting, since the queue cannot be touched from a handler.
volatile sig_atomic_t gCloseRequested = 0;

void OnTerminationSignal(int signal)
{
    if (gCloseRequested != 0)
    {
        // Asked twice before the first request was seen: stop at once.
        std::signal(signal, SIG_DFL);
        // The signal is blocked while its own handler runs, so the raised one takes effect, with
        // the default action, as the handler returns.
        std::raise(signal);
        return;
    }
    gCloseRequested = 1;
}

void PostCloseTo(HWND window)
{
    if (!win32_window::IsCloseQueued(window))
    {
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

bool AnyLiveWindow()
{
    // Static because the lambda captures nothing; it keeps its value between calls and so is reset
    // below.
    static bool found;
    found = false;
    win32_window::ForEachLiveWindow([](HWND) { found = true; });
    return found;
}

void Pump()
{
    // Without SDL's event system the queue still serves posted messages, timers and termination
    // requests.
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
            win32_window::TranslateEvent(event);
        }
    }
    // A request that comes before any window exists waits for the first one.
    if (gCloseRequested != 0 && AnyLiveWindow())
    {
        win32_window::ForEachLiveWindow(PostCloseTo);
        // Cleared only after posting, so a second signal up to this point still counts as a
        // repeated request.
        gCloseRequested = 0;
    }
}

struct TTimer
{
    HWND window;
    UINT_PTR id;
    DWORD period;
    // Tick count at which the timer next fires; it may wrap past zero.
    DWORD due;
};
std::vector<TTimer> gTimers;

// The first timer of the window (or any) that is due.
TTimer* DueTimer(HWND window)
{
    // The signed difference below survives the wrap of the tick count: with due 0x10, now
    // 0xFFFFFFF8 gives -24 (not yet) and now 0x12 gives 2 (due). Among several due timers the
    // earliest set in the list wins, not the most overdue.
    const DWORD now = GetTickCount();
    for (TTimer& timer : gTimers)
    {
        if ((window == nullptr || timer.window == window) && IsWindow(timer.window) &&
            static_cast<int32_t>(now - timer.due) >= 0)
        {
            return &timer;
        }
    }
    return nullptr;
}

// A null window matches everything, and a range of 0 to 0 means no range. With a window given,
// thread messages do not match.
bool Matches(const MSG& message, HWND window, UINT first, UINT last)
{
    if (window != nullptr && message.hwnd != window)
    {
        return false;
    }
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

bool InRange(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    return MSG{window, message, wParam, lParam, GetTickCount(), cursor};
}

// Posted and input messages first, then the quit message, then paint.
bool Take(MSG* message, HWND window, UINT first, UINT last, bool remove)
{
    // Takes the oldest match; messages skipped by the filter keep their places.
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it)
    {
        if (Matches(*it, window, first, last))
        {
            *message = *it;
            if (remove)
            {
                gQueue.erase(it);
            }
            return true;
        }
    }
    // The window filter does not apply to WM_QUIT, only the range does.
    if (gQuitPending && InRange(WM_QUIT, first, last))
    {
        *message = MakeMessage(nullptr, WM_QUIT, WPARAM(gQuitCode), 0);
        // Peeking without removal leaves the quit pending.
        gQuitPending = gQuitPending && !remove;
        return true;
    }
    // Taking WM_PAINT removes nothing: it comes again for as long as the window is reported as
    // needing paint, and timers wait behind it.
    HWND paint = win32_window::FirstWindowNeedingPaint();
    if (paint != nullptr && (window == nullptr || window == paint) &&
        InRange(WM_PAINT, first, last))
    {
        *message = MakeMessage(paint, WM_PAINT, 0, 0);
        return true;
    }
    TTimer* timer = InRange(WM_TIMER, first, last) ? DueTimer(window) : nullptr;
    if (timer != nullptr)
    {
        *message = MakeMessage(timer->window, WM_TIMER, timer->id, 0);
        if (remove)
        {
            // Counted from now, not from the old due time: a 100 ms timer due at 1000 but taken at
            // 1350 is next due at 1450.
            timer->due = GetTickCount() + timer->period;
        }
        return true;
    }
    return false;
}

// The character Windows makes for a control key, or 0.
WPARAM ControlCharacter(const MSG& key)
{
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool alt = (key.lParam & KF_ALTDOWN_BIT) != 0;
    switch (key.wParam)
    {
    case VK_BACK:
        return control ? 0x7F : 0x08;
    case VK_TAB:
        return 0x09;
    case VK_RETURN:
        return control ? 0x0A : 0x0D;
    case VK_ESCAPE:
        return 0x1B;
    default:
        // Control+C gives 3. With Alt also held there is no control character, which leaves AltGr
        // combinations to SDL's text input.
        if (control && !alt && key.wParam >= 'A' && key.wParam <= 'Z')
        {
            return key.wParam - 'A' + 1;
        }
        return 0;
    }
}
} // namespace

namespace win32_window
{
void DropQueuedMessages(HWND window)
{
    for (auto it = gQueue.begin(); it != gQueue.end();)
    {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        it = it->hwnd == window ? gQueue.erase(it) : it + 1;
    }
}

void PostToQueue(const MSG& message, bool front)
{
    if (front)
    {
        gQueue.push_front(message);
    }
    else
    {
        gQueue.push_back(message);
    }
}

bool IsCloseQueued(HWND window)
{
    for (const MSG& message : gQueue)
    {
        if (message.hwnd == window && message.message == WM_CLOSE)
        {
            return true;
        }
    }
    return false;
}
} // namespace win32_window

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    Pump();
    return Take(message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    for (;;)
    {
        Pump();
        if (Take(message, window, first, last, true))
        {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
        {
            // With a null event SDL only waits and leaves the event in its queue for the next
            // Pump.
            SDL_WaitEventTimeout(nullptr, WAIT_STEP_MS);
        }
        else
        {
            Sleep(WAIT_STEP_MS);
        }
    }
}

BOOL TranslateMessage(const MSG* message)
{
    if (message == nullptr)
    {
        return FALSE;
    }
    const UINT type = message->message;
    if (type == WM_KEYDOWN || type == WM_SYSKEYDOWN)
    {
        const WPARAM character = ControlCharacter(*message);
        if (character != 0)
        {
            const UINT charMessage = type == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
            // Put at the front, or keys already queued behind this one would overtake its
            // character.
            win32_window::PostToQueue(
                MakeMessage(message->hwnd, charMessage, character, message->lParam), true);
        }
        return TRUE;
    }
    return type == WM_KEYUP || type == WM_SYSKEYUP ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
    {
        return 0;
    }
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed and makes a thread message, which DispatchMessageA ignores.
    if (window != nullptr && !IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    win32_window::PostToQueue(MakeMessage(window, message, wParam, lParam), false);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    // A flag, not a queued message, so everything already posted is delivered first; a later call
    // replaces the exit code.
    gQuitPending = true;
    gQuitCode = exitCode;
}

void RouteTerminationSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are restarted where possible, not failed with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, void*)
{
    if (window == nullptr || !IsWindow(window))
    {
        return 0;
    }
    // Removing the old entry first keeps one timer per window and id, so setting it again restarts
    // its period.
    KillTimer(window, id);
    gTimers.push_back(TTimer{window, id, periodMs, GetTickCount() + periodMs});
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    const size_t before = gTimers.size();
    std::erase_if(gTimers,
                  [&](const TTimer& timer) { return timer.window == window && timer.id == id; });
    return gTimers.size() != before ? TRUE : FALSE;
}
