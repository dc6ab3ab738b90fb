// SDL input events as Win32 messages: keys by virtual-key code with the PC scan code and the
// lParam bits Windows sets, text as WM_CHAR per UTF-16 unit, mouse buttons, movement and wheel,
// focus and activation, and window close.
//
// The right Alt key of a layout with AltGr (SDL reports it as the mode key) arrives as Windows
// reports it: a Control press first, then Alt as an extended key, both as plain key messages.
#include "platform/win32/time.h"
#include "platform/win32/window_internal.h"

#include <SDL.h>

#include <string>

namespace
{
// One row of KEY_CODES: the SDL key searched for and the Windows codes its message carries.
// FindKeyCode may replace the virtual key by the layout's letter or digit, but never the scan
// code.
struct TKeyCode
{
    SDL_Scancode mScancode;
    uint8_t mVirtualKey;
    uint8_t mScan;
    // Tells apart keys that share a scan code: Enter and keypad Enter are both 0x1C, and only the
    // second sets lParam bit 24.
    bool mExtended;
};

// Physical keys by SDL scan code (US positions); letters and digits take the layout's letter.
constexpr TKeyCode KEY_CODES[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1 + 0, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false},
    {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0x44, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false},
    {SDL_SCANCODE_F12, VK_F1 + 11, 0x58, false},
    {SDL_SCANCODE_F13, VK_F1 + 12, 0x64, false},
    {SDL_SCANCODE_F14, VK_F1 + 13, 0x65, false},
    {SDL_SCANCODE_F15, VK_F1 + 14, 0x66, false},
    {SDL_SCANCODE_F16, VK_F1 + 15, 0x67, false},
    {SDL_SCANCODE_F17, VK_F1 + 16, 0x68, false},
    {SDL_SCANCODE_F18, VK_F1 + 17, 0x69, false},
    {SDL_SCANCODE_F19, VK_F1 + 18, 0x6A, false},
    {SDL_SCANCODE_F20, VK_F1 + 19, 0x6B, false},
    {SDL_SCANCODE_F21, VK_F1 + 20, 0x6C, false},
    {SDL_SCANCODE_F22, VK_F1 + 21, 0x6D, false},
    {SDL_SCANCODE_F23, VK_F1 + 22, 0x6E, false},
    {SDL_SCANCODE_F24, VK_F1 + 23, 0x76, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// The keypad digits and point: with Num Lock off they are the cursor block's keys, not extended.
struct TKeypadKey
{
    SDL_Scancode mScancode;
    // Virtual key while Num Lock is on; mNavigation is the one sent while it is off.
    uint8_t mNumber;
    uint8_t mNavigation;
    uint8_t mScan;
};
// The scan codes are those of the cursor block, so keypad 0 and Insert both send 0x52 and differ
// by the extended bit.
constexpr TKeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, VK_INSERT, 0x52},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT, 0x51},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT, 0x4B},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT, 0x4D},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR, 0x49},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53},
};

// Scan codes of the pair TranslateAltGr sends without a table lookup; they must agree with the
// Control and Alt rows of KEY_CODES.
constexpr uint8_t SCAN_CONTROL = 0x1D;
constexpr uint8_t SCAN_ALT = 0x38;

// Key state the translation keeps between events.
bool gAltGrDown = false;
// Cleared when Alt goes down and set when another key goes down while Alt is held; it decides
// whether the Alt release is a system message.
bool gAltUsedWithKey = false;
// This and gLastKeyDownLParam hold the latest key press for TranslateText, since an SDL text event
// does not name its key.
bool gLastKeyWasSystem = false;
// Starts as a repeat count of 1 with no scan code, which is what text arriving before any key
// press would carry.
LPARAM gLastKeyDownLParam = 1;
// Buttons held, as SDL mask bits, after the events translated so far; only TranslateButton changes
// it.
Uint32 gMouseButtons = 0;

// Searches the keypad table first, then the general one. False means the key is in neither, and
// TranslateKey then sends nothing for it.
bool FindKeyCode(const SDL_Keysym& key, TKeyCode* code)
{
    for (const TKeypadKey& pad : KEYPAD_KEYS)
    {
        if (pad.mScancode == key.scancode)
        {
            // Num Lock comes from the event itself, so it is the state at the time of the key.
            // Keypad 7 gives 0x67 with it on and VK_HOME (0x24) with it off, both with scan code
            // 0x47.
            const bool numbers = (key.mod & KMOD_NUM) != 0;
            *code = {pad.mScancode, numbers ? pad.mNumber : pad.mNavigation, pad.mScan, false};
            return true;
        }
    }
    for (const TKeyCode& entry : KEY_CODES)
    {
        if (entry.mScancode == key.scancode)
        {
            *code = entry;
            // Letters and digits follow the layout, as Windows virtual keys do.
            if (key.sym >= 'a' && key.sym <= 'z')
            {
                // On a French layout the key at the US Q position has the symbol 'a', so the
                // virtual key becomes 'A' (0x41) while the scan code stays 0x10. This also reaches
                // punctuation positions that hold a letter in the layout.
                code->mVirtualKey = static_cast<uint8_t>(key.sym - 'a' + 'A');
            }
            else if (key.sym >= '0' && key.sym <= '9')
            {
                // Digit symbols are already the virtual-key values. A key whose symbol is neither
                // letter nor digit keeps the virtual key of its table row.
                code->mVirtualKey = static_cast<uint8_t>(key.sym);
            }
            return true;
        }
    }
    return false;
}

// Either test is enough: a layout can put the mode symbol on the right Alt position, whose scan
// code would otherwise match the ordinary Alt row of KEY_CODES.
bool IsAltGr(const SDL_Keysym& key)
{
    return key.sym == SDLK_MODE || key.scancode == SDL_SCANCODE_MODE;
}

// Packs the key-message lParam. Releasing the Right arrow (scan 0x4D, extended, previously down,
// up) gives 0xC14D0001.
LPARAM KeyLParam(uint8_t scan, bool extended, bool altDown, bool wasDown, bool up)
{
    // The repeat count is always 1, because each SDL repeat event is posted as a message of its
    // own.
    LPARAM lParam = 1 | (LPARAM(scan) << 16);
    lParam |= extended ? KF_EXTENDED_BIT : 0;
    lParam |= altDown ? KF_ALTDOWN_BIT : 0;
    lParam |= wasDown ? KF_REPEAT_BIT : 0;
    lParam |= up ? KF_UP_BIT : 0;
    return lParam;
}

// Appends to the back of the queue, so messages keep the order of the SDL events. The time and
// cursor position are those of the translation, not of the SDL event.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    win32_window::PostToQueue(MSG{window, message, wParam, lParam, GetTickCount(), cursor}, false);
}

// Common end of all key translation: picks one of the four key messages, notes it, remembers a
// press for later text and queues it.
void PostKey(HWND window, bool down, bool system, WPARAM virtualKey, LPARAM lParam)
{
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Key state is noted as the event is translated, which is before the program takes the message
    // from the queue.
    win32_window::NoteKeyMessage(message, virtualKey);
    if (down)
    {
        // Releases leave these values alone, so text that arrives after another key's release
        // still gets the lParam of the last press.
        gLastKeyWasSystem = system;
        gLastKeyDownLParam = lParam;
    }
    Post(window, message, virtualKey, lParam);
}

// Sends both halves as plain messages even though Alt is involved. A first press gives lParam
// 0x001D0001 for Control and then 0x21380001 for Alt; the release gives 0xC01D0001 and 0xC1380001.
void TranslateAltGr(HWND window, bool down, bool repeat)
{
    // While this is set, TranslateKey counts both Alt and Control as held, so keys typed with
    // AltGr come as plain key messages, not system ones.
    gAltGrDown = down;
    PostKey(window, down, false, VK_CONTROL,
            KeyLParam(SCAN_CONTROL, false, false, !down || repeat, !down));
    PostKey(window, down, false, VK_MENU, KeyLParam(SCAN_ALT, true, down, !down || repeat, !down));
}

// Turns one SDL key event into one key message, or two for AltGr. Most of the work is choosing
// between the plain and the system form.
void TranslateKey(HWND window, const SDL_KeyboardEvent& key)
{
    const bool down = key.type == SDL_KEYDOWN;
    const bool repeat = key.repeat != 0;
    // Tested before the table lookup, which could take the same key for an ordinary right Alt.
    if (IsAltGr(key.keysym))
    {
        TranslateAltGr(window, down, repeat);
        return;
    }
    TKeyCode code{};
    if (!FindKeyCode(key.keysym, &code))
    {
        return;
    }
    // KMOD_ALT does not cover the mode key, so AltGr has to be added from the remembered flag; the
    // same goes for Control below.
    const bool altDown = (key.keysym.mod & KMOD_ALT) != 0 || gAltGrDown;
    const bool controlDown = (key.keysym.mod & KMOD_CTRL) != 0 || gAltGrDown;
    // Both Alt keys have this virtual key, so left and right are treated alike.
    const bool isAlt = code.mVirtualKey == VK_MENU;
    // Alt+F4 and F10 alone are system keys; Control+Alt+F4 is a plain one, because a held Control
    // cancels the system form.
    bool system = !controlDown && (altDown || code.mVirtualKey == VK_F10);
    if (isAlt && down)
    {
        // A new Alt press starts with no other key used.
        gAltUsedWithKey = false;
    }
    else if (isAlt)
    {
        // An Alt release does not look at altDown. Alt tapped alone ends in WM_SYSKEYUP; after
        // Alt+F4 the Alt release is WM_KEYUP.
        system = !controlDown && !gAltUsedWithKey;
    }
    else if (down && altDown)
    {
        // Only presses count, so letting go of a key that was down before Alt does not mark Alt as
        // used.
        gAltUsedWithKey = true;
    }
    // A release always has the previous-state bit set, since the key was down before it; a press
    // has it only when it is a repeat.
    PostKey(window, down, system, code.mVirtualKey,
            KeyLParam(code.mScan, code.mExtended, altDown, !down || repeat, !down));
}

// Decodes UTF-8 into UTF-16 units; a malformed byte becomes U+FFFD.
std::u16string Utf16(const char* text)
{
    std::u16string units;
    // Read as unsigned, so that bytes from 0x80 up compare as positive values below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        uint32_t c = *p++;
        // The number of continuation bytes the lead byte promises: 0xE2 promises 2.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A continuation byte (0x80 to 0xBF) with no lead byte before it.
        if (c >= 0x80 && more == 0)
        {
            c = 0xFFFD;
        }
        else if (more > 0)
        {
            // Strips the length marker from the lead byte. For E2 82 AC, 0xE2 & 0x0F leaves 2, and
            // the two following bytes make it 0x82 and then 0x20AC, the euro sign.
            c &= 0x3F >> more;
            for (; more > 0; --more)
            {
                // The byte that breaks the sequence is not consumed: E2 41 gives U+FFFD and then
                // 'A', and a terminating zero here still ends the outer loop.
                if ((*p & 0xC0) != 0x80)
                {
                    c = 0xFFFD;
                    break;
                }
                c = (c << 6) | (*p++ & 0x3F);
            }
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and
        // 0xDE00.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// Text outside the 16-bit range arrives as two messages, one for each surrogate, so a receiver has
// to join them.
void TranslateText(HWND window, const SDL_TextInputEvent& text)
{
    for (char16_t unit : Utf16(text.text))
    {
        // Every unit of the text borrows the last press's lParam, and its system state: a
        // character typed with Alt held comes as WM_SYSCHAR.
        Post(window, gLastKeyWasSystem ? WM_SYSCHAR : WM_CHAR, unit, gLastKeyDownLParam);
    }
}

// Buttons come from gMouseButtons, so callers must update that first; Shift and Control come from
// GetKeyState, whose 0x8000 bit means held.
WPARAM MouseFlags()
{
    WPARAM flags = 0;
    flags |= (gMouseButtons & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0;
    flags |= (gMouseButtons & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0;
    flags |= (gMouseButtons & SDL_BUTTON_MMASK) ? MK_MBUTTON : 0;
    flags |= (gMouseButtons & SDL_BUTTON_X1MASK) ? MK_XBUTTON1 : 0;
    flags |= (gMouseButtons & SDL_BUTTON_X2MASK) ? MK_XBUTTON2 : 0;
    flags |= (GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0;
    flags |= (GetKeyState(VK_CONTROL) & 0x8000) ? MK_CONTROL : 0;
    return flags;
}

void TranslateMotion(HWND window, const SDL_MouseMotionEvent& motion)
{
    // Noted before Post, which calls GetCursorPos to stamp the message.
    win32_window::NoteCursorPosition(window, motion.x, motion.y);
    // Coordinates may be negative when the pointer leaves the window during a drag: -5 is packed
    // as 0xFFFB, and GET_X_LPARAM restores the sign.
    Post(window, WM_MOUSEMOVE, MouseFlags(), MAKELPARAM(motion.x, motion.y));
}

void TranslateButton(HWND window, const SDL_MouseButtonEvent& button)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message = 0;
    WORD xButton = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        xButton = button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
        break;
    default:
        // Any other button has no Windows message, and returning here keeps it out of
        // gMouseButtons too.
        return;
    }
    const Uint32 mask = SDL_BUTTON(button.button);
    // Changed before MouseFlags is called, so a press includes its own button and a release does
    // not. With the right button held, pressing the left gives flags 3 and releasing it gives 2.
    gMouseButtons = down ? (gMouseButtons | mask) : (gMouseButtons & ~mask);
    win32_window::NoteCursorPosition(window, button.x, button.y);
    // The high word names the X button and is 0 for the others; pressing the first X button alone
    // gives 0x00010020.
    Post(window, message, MouseFlags() | (WPARAM(xButton) << 16), MAKELPARAM(button.x, button.y));
}

void TranslateWheel(HWND window, const SDL_MouseWheelEvent& wheel)
{
    // Purely horizontal scrolling sends nothing.
    if (wheel.y == 0)
    {
        return;
    }
    // SDL negates the amounts for a flipped ("natural") wheel; this undoes it.
    const int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The delta is the signed high word: one notch towards the user is -120, packed as 0xFF88. The
    // point is the one GetCursorPos gives, not one from the wheel event.
    Post(window, WM_MOUSEWHEEL, MAKEWPARAM(int(MouseFlags()), notches * WHEEL_DELTA),
         MAKELPARAM(cursor.x, cursor.y));
}

void PostClose(HWND window)
{
    // Closing the last window makes SDL send both a window-close event and SDL_QUIT; this check
    // keeps the second from queuing another WM_CLOSE.
    if (!win32_window::IsCloseQueued(window))
    {
        Post(window, WM_CLOSE, 0, 0);
    }
}

void TranslateWindowEvent(HWND window, const SDL_WindowEvent& event)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Gaining focus activates the application before the window; losing it deactivates the
        // window first.
        Post(window, WM_ACTIVATEAPP, TRUE, 0);
        Post(window, WM_ACTIVATE, WA_ACTIVE, 0);
        Post(window, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Post(window, WM_ACTIVATE, WA_INACTIVE, 0);
        Post(window, WM_ACTIVATEAPP, FALSE, 0);
        Post(window, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostClose(window);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // No WM_PAINT is posted here: the window is invalidated, and the queue makes the paint
        // message once nothing posted is waiting.
        InvalidateRect(window, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The new width is the low half and the height the high half: 800 by 600 gives 0x02580320.
        Post(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.data1, event.data2));
        InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
}

// Null when the id belongs to no known window, for example one already destroyed; TranslateEvent
// then drops the event.
HWND EventWindow(uint32_t windowId)
{
    return win32_window::FindBySDLWindowId(windowId);
}
} // namespace

namespace win32_window
{
// Entry point, called for each SDL event the queue pumps. Each event type keeps its window id in
// its own union member, hence the separate lookup in every case.
void TranslateEvent(const SDL_Event& event)
{
    HWND window = nullptr;
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if ((window = EventWindow(event.key.windowID)) != nullptr)
        {
            TranslateKey(window, event.key);
        }
        break;
    case SDL_TEXTINPUT:
        if ((window = EventWindow(event.text.windowID)) != nullptr)
        {
            TranslateText(window, event.text);
        }
        break;
    case SDL_MOUSEMOTION:
        if ((window = EventWindow(event.motion.windowID)) != nullptr)
        {
            TranslateMotion(window, event.motion);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if ((window = EventWindow(event.button.windowID)) != nullptr)
        {
            TranslateButton(window, event.button);
        }
        break;
    case SDL_MOUSEWHEEL:
        if ((window = EventWindow(event.wheel.windowID)) != nullptr)
        {
            TranslateWheel(window, event.wheel);
        }
        break;
    case SDL_WINDOWEVENT:
        if ((window = EventWindow(event.window.windowID)) != nullptr)
        {
            TranslateWindowEvent(window, event.window);
        }
        break;
    case SDL_QUIT:
        // SDL_QUIT names no window, so every live one is asked to close.
        ForEachLiveWindow(PostClose);
        break;
    default:
        break;
    }
}
} // namespace win32_window
