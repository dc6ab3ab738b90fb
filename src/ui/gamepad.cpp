// The shared gamepad state and its input source, the XInput stand-in.
#include "ui/gamepad.h"

#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/xinput/xinput.h"

#include <cmath>
#include <strings.h>

// Gathers up to four XInput pads into one shared state of sticks and buttons. Poll reads each
// slot, HeldButtons turns a reading into a mask with one bit per eGamepadButton, and ApplyButtons
// compares the merged mask with the previous one to set press, repeat and release flags. Those
// flags stay set until ButtonPressed consumes a press or ClearPresses wipes them, so readers have
// to run between Poll and ClearPresses.
CGamepad gGamepad;

// Indexed by eGamepadButton, so the order must match the enum. An entry left out at the end would
// be a null pointer, which FindGamepadButton would hand to strcasecmp.
const char* const gGamepadButtonNames[egpMaxButtons] = {
    "DPadUp",
    "DPadDown",
    "DPadLeft",
    "DPadRight",
    "Start",
    "Back",
    "LeftThumb",
    "RightThumb",
    "LeftShoulder",
    "RightShoulder",
    "ButtonA",
    "ButtonB",
    "ButtonX",
    "ButtonY",
    "LeftTriggerButton",
    "RightTriggerButton",
    "LeftThumbLeftButton",
    "LeftThumbRightButton",
    "LeftThumbUpButton",
    "LeftThumbDownButton",
    "RightThumbLeftButton",
    "RightThumbRightButton",
    "RightThumbUpButton",
    "RightThumbDownButton",
};

namespace
{
struct TXInputBit
{
    WORD bit;
    eGamepadButton button;
};
// Digital buttons only. Triggers and stick directions are analogue and get their bits from
// thresholds in HeldButtons.
constexpr TXInputBit XINPUT_BITS[] = {
    {XINPUT_GAMEPAD_DPAD_UP, egpDPadUp},
    {XINPUT_GAMEPAD_DPAD_DOWN, egpDPadDown},
    {XINPUT_GAMEPAD_DPAD_LEFT, egpDPadLeft},
    {XINPUT_GAMEPAD_DPAD_RIGHT, egpDPadRight},
    {XINPUT_GAMEPAD_START, egpStart},
    {XINPUT_GAMEPAD_BACK, egpBack},
    {XINPUT_GAMEPAD_LEFT_THUMB, egpLeftThumb},
    {XINPUT_GAMEPAD_RIGHT_THUMB, egpRightThumb},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, egpLeftShoulder},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, egpRightShoulder},
    {XINPUT_GAMEPAD_A, egpButtonA},
    {XINPUT_GAMEPAD_B, egpButtonB},
    {XINPUT_GAMEPAD_X, egpButtonX},
    {XINPUT_GAMEPAD_Y, egpButtonY},
};

u32 Bit(eGamepadButton button)
{
    return 1u << button;
}

// A stick axis from -1 to 1, 0 inside the dead zone.
float StickAxis(SHORT value)
{
    // A SHORT reaches one step further below zero than above it, hence the clamp on the next line.
    // Travel is not rescaled past the dead zone: 0.23 reads 0, while 0.25 reads 0.25.
    const float v = static_cast<float>(value) / static_cast<float>(XINPUT_THUMB_MAX);
    return std::fabs(v) < GAMEPAD_STICK_DEAD_ZONE ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, v));
}

// The four directions of a stick as buttons.
u32 StickButtons(float x, float y, eGamepadButton left)
{
    // The caller passes the stick's left direction, and the enum must keep left, right, up, down
    // consecutive after it. A diagonal sets two bits, and exactly half travel sets none.
    u32 held = 0;
    held |= x < -GAMEPAD_STICK_BUTTON_THRESHOLD ? Bit(left) : 0;
    held |= x > GAMEPAD_STICK_BUTTON_THRESHOLD ? Bit(eGamepadButton(left + 1)) : 0;
    held |= y > GAMEPAD_STICK_BUTTON_THRESHOLD ? Bit(eGamepadButton(left + 2)) : 0;
    held |= y < -GAMEPAD_STICK_BUTTON_THRESHOLD ? Bit(eGamepadButton(left + 3)) : 0;
    return held;
}

u32 HeldButtons(const XINPUT_GAMEPAD& pad)
{
    u32 held = 0;
    for (const TXInputBit& map : XINPUT_BITS)
    {
        held |= (pad.wButtons & map.bit) != 0 ? Bit(map.button) : 0;
    }
    const float triggerThreshold = GAMEPAD_STICK_BUTTON_THRESHOLD * XINPUT_TRIGGER_MAX;
    held |= pad.bLeftTrigger > triggerThreshold ? Bit(egpLeftTriggerButton) : 0;
    held |= pad.bRightTrigger > triggerThreshold ? Bit(egpRightTriggerButton) : 0;
    held |= StickButtons(StickAxis(pad.sThumbLX), StickAxis(pad.sThumbLY), egpLeftThumbLeftButton);
    held |= StickButtons(StickAxis(pad.sThumbRX), StickAxis(pad.sThumbRY), egpRightThumbLeftButton);
    return held;
}
} // namespace

bool CGamepad::ButtonPressed(s32 button)
{
    // The assertion's text is the one the log shows.
    if (button < 0 || button >= egpMaxButtons)
    {
        AssertFailed("ButtonPressed", __FILE__, __LINE__);
    }
    TGamepadButton& state = mButtons[button];
    // A refused repeat is consumed as well, so it cannot surface later if repeats become allowed.
    // When two callers ask about the same button, the first one takes the press.
    const bool pressed = state.mPressed != 0 && (state.mRepeat == 0 || mAllowRepeats != 0);
    state.mPressed = 0;
    return pressed;
}

bool CGamepad::IsAnyPadActive() const
{
    for (const TGamepadPad& pad : mPads)
    {
        if (pad.mActive != 0)
        {
            return true;
        }
    }
    return false;
}

void CGamepad::ClearPresses()
{
    for (TGamepadButton& button : mButtons)
    {
        button.mPressed = 0;
        button.mReleased = 0;
    }
}

void CGamepad::ApplyButtons(u32 held, u32 now)
{
    // With a pause of 500 and a repeat of 100, a button going down at 1000 is due again at 1500.
    // If the next poll comes at 1516, it repeats then and is next due at 1616, counted from the
    // poll and not from the missed time.
    const u32 pause = static_cast<u32>(gTweaks[eTweakGamepadRepeatPause]);
    const u32 repeat = static_cast<u32>(gTweaks[eTweakGamepadRepeatRepeat]);
    for (s32 i = 0; i < egpMaxButtons; ++i)
    {
        TGamepadButton& button = mButtons[i];
        const bool down = (held & (1u << i)) != 0;
        if (down && button.mDown == 0)
        {
            button.mPressed = 1;
            button.mRepeat = 0;
            button.mNextRepeat = now + pause;
        }
        else if (down && s32(now - button.mNextRepeat) >= 0)
        {
            button.mPressed = 1;
            button.mRepeat = 1;
            button.mNextRepeat = now + repeat;
        }
        else if (!down && button.mDown != 0)
        {
            button.mReleased = 1;
        }
        button.mDown = down ? 1 : 0;
    }
}

void CGamepad::Poll(u32 now)
{
    u32 held = 0;
    bool sticksSet = false;
    for (u32 slot = 0; slot < GAMEPAD_PADS; ++slot)
    {
        XINPUT_STATE state{};
        mPads[slot].mActive = XInputGetState(slot, &state) == ERROR_SUCCESS ? 1 : 0;
        if (mPads[slot].mActive == 0)
        {
            continue;
        }
        held |= HeldButtons(state.Gamepad);
        if (!sticksSet)
        {
            mLeftStick[0] = StickAxis(state.Gamepad.sThumbLX);
            mLeftStick[1] = StickAxis(state.Gamepad.sThumbLY);
            mRightStick[0] = StickAxis(state.Gamepad.sThumbRX);
            mRightStick[1] = StickAxis(state.Gamepad.sThumbRY);
            sticksSet = true;
        }
    }
    // With no pad connected the sticks return to centre, and the empty mask passed below releases
    // whatever was still held.
    if (!sticksSet)
    {
        mLeftStick[0] = mLeftStick[1] = mRightStick[0] = mRightStick[1] = 0.0f;
    }
    ApplyButtons(held, now);
}

// The name must not be null. The -1 for an unknown name falls outside the range that CUIButton
// checks before it reads the pad.
s32 FindGamepadButton(const char* name)
{
    for (s32 i = 0; i < egpMaxButtons; ++i)
    {
        if (strcasecmp(name, gGamepadButtonNames[i]) == 0)
        {
            return i;
        }
    }
    return -1;
}
