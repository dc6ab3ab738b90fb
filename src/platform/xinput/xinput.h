// The XInput stand-in: the state of up to four game controllers, as XInputGetState reports it,
// read from SDL's game controllers. Controllers are opened as SDL reports them (hot-plugged)
// into the lowest free slot and dropped when they go; SDL's standard mapping gives every
// controller the XInput layout (A at the bottom, the shoulder buttons, the two sticks and the
// analogue triggers). Stick y grows upwards, as in XInput.
#pragma once

#include "platform/win32/win32_types.h"

typedef short SHORT;

constexpr DWORD XUSER_MAX_COUNT = 4;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;
constexpr SHORT XINPUT_THUMB_MAX = 32767;
constexpr BYTE XINPUT_TRIGGER_MAX = 255;

struct XINPUT_GAMEPAD
{
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};

struct XINPUT_STATE
{
    DWORD dwPacketNumber; // changes whenever the state changes
    XINPUT_GAMEPAD Gamepad;
};

// ERROR_SUCCESS with the state of the controller in the slot, ERROR_DEVICE_NOT_CONNECTED when
// the slot is empty (or the game-controller subsystem cannot start), ERROR_BAD_ARGUMENTS for a
// slot outside 0 to 3.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
// Closes every controller and stops the game-controller subsystem.
void XInputShutdown();
