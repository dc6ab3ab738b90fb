// CGamepad: the shared state of the game pads, gGamepad, which the UI, the battle view and the
// front end read: two sticks, 24 buttons with press, repeat and release flags, four pad slots
// with an active flag, and whether repeated presses count.
//
// The state is filled once a frame, before the UI manager's update, by CGamepad::Poll from the
// XInput stand-in (SDL game controllers, hot-plugged): a button's press flag is set on the frame
// it goes down and again on each automatic repeat (after GamepadRepeatPause ms, then every
// GamepadRepeatRepeat ms, with the repeat flag set), its release flag on the frame it comes up.
// The stick directions are buttons too (LeftThumbLeftButton and so on), pressed past a dead
// zone, like the triggers. The UI clears the press and release flags at the end of its update.
#pragma once

#include "kernel/types.h"

enum eGamepadButton : s32
{
    egpDPadUp,
    egpDPadDown,
    egpDPadLeft,
    egpDPadRight,
    egpStart,
    egpBack,
    egpLeftThumb,
    egpRightThumb,
    egpLeftShoulder,
    egpRightShoulder,
    egpButtonA,
    egpButtonB,
    egpButtonX,
    egpButtonY,
    egpLeftTriggerButton,
    egpRightTriggerButton,
    egpLeftThumbLeftButton,
    egpLeftThumbRightButton,
    egpLeftThumbUpButton,
    egpLeftThumbDownButton,
    egpRightThumbLeftButton,
    egpRightThumbRightButton,
    egpRightThumbUpButton,
    egpRightThumbDownButton,
    egpMaxButtons
};

extern const char* const gGamepadButtonNames[egpMaxButtons];

constexpr u32 GAMEPAD_PADS = 4;
// Stick travel (0 to 1) past which a stick direction or a trigger counts as a pressed button.
constexpr float GAMEPAD_STICK_BUTTON_THRESHOLD = 0.5f;
// Stick travel below which a stick reads 0.
constexpr float GAMEPAD_STICK_DEAD_ZONE = 0.24f;

struct TGamepadButton
{
    u8 mPressed;     // went down, or repeated, since the flags were last cleared
    u8 mRepeat;      // the last press was an automatic repeat
    u8 mReleased;    // came up since the flags were last cleared
    u8 mDown;        // held now
    u32 mNextRepeat; // time of the next automatic repeat while held
};

struct TGamepadPad
{
    u8 mActive; // a controller is connected in this slot
};

class CGamepad
{
public:
    // True when the button's press flag is set, unless the press is a repeat while repeats are
    // not allowed; the press flag is cleared either way.
    bool ButtonPressed(s32 button);
    bool IsAnyPadActive() const;
    // Clears every button's press and release flags.
    void ClearPresses();
    // Reads the connected pads into the state (time in milliseconds); pads of the lowest
    // connected slot drive the sticks, the buttons of every pad are merged.
    void Poll(u32 now);
    // Applies one reading of the buttons held (bit per eGamepadButton) at the time.
    void ApplyButtons(u32 held, u32 now);

    float mLeftStick[2];
    float mRightStick[2];
    TGamepadButton mButtons[egpMaxButtons];
    TGamepadPad mPads[GAMEPAD_PADS];
    u8 mAllowRepeats;
};

extern CGamepad gGamepad;

// Index of the button name, any case; -1 when there is none.
s32 FindGamepadButton(const char* name);
