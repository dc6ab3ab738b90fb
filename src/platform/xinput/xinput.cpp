// XInputGetState over SDL game controllers.
#include "platform/xinput/xinput.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

namespace
{
// Presents SDL game controllers as numbered XInput slots. XInputGetState starts SDL's controller
// subsystem on first use, rescans devices when slot 0 is asked for, then reads the slot's pad and
// compares it with the previous reading to decide on a new packet number. The slots and start
// flags are plain globals without locking, so calls must not overlap. XInputShutdown closes
// everything and returns the globals to their initial state.
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;

// A slot is free exactly when its controller is null. An open slot owns its handle, which must be
// closed before the slot is reset.
struct TSlot
{
    SDL_GameController* controller = nullptr;
    // SDL's instance id stays with a device while it is connected, whereas device indices shift as
    // others come and go.
    SDL_JoystickID id = -1;
    // Counts changes in the reading, not polls, and starts again at 0 when the slot is reset.
    DWORD packet = 0;
    XINPUT_GAMEPAD last{};
};

TSlot gSlots[XUSER_MAX_COUNT];
bool gStarted = false;
bool gFailed = false;

struct TButtonMap
{
    SDL_GameControllerButton button;
    WORD bit;
};
constexpr TButtonMap BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};

// Tries to start SDL's subsystem once. After a failure gFailed makes later calls return false
// without another attempt, until XInputShutdown clears it.
bool Start()
{
    if (gStarted || gFailed)
    {
        return gStarted;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        gFailed = true;
        return false;
    }
    gStarted = true;
    return true;
}

bool IsOpen(SDL_JoystickID id)
{
    return std::any_of(std::begin(gSlots), std::end(gSlots),
                       [id](const TSlot& slot) { return slot.controller != nullptr && slot.id == id; });
}

// Drops controllers that went away and opens new ones into the lowest free slots.
void Refresh()
{
    // Must come first: it updates the attached state tested below as well as the buttons and axes
    // that Read reports.
    SDL_GameControllerUpdate();
    for (TSlot& slot : gSlots)
    {
        if (slot.controller != nullptr && !SDL_GameControllerGetAttached(slot.controller))
        {
            SDL_GameControllerClose(slot.controller);
            // Only this slot is emptied; the other controllers keep their numbers, and the next
            // new one takes the lowest gap.
            slot = TSlot{};
        }
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
    {
        // Skipping devices that are already open keeps one controller from filling a second slot
        // on every rescan.
        if (!SDL_IsGameController(index) || IsOpen(SDL_JoystickGetDeviceInstanceID(index)))
        {
            continue;
        }
        auto free = std::find_if(std::begin(gSlots), std::end(gSlots),
                                 [](const TSlot& slot) { return slot.controller == nullptr; });
        if (free == std::end(gSlots))
        {
            // All slots are taken; further controllers wait until a later rescan finds a free one.
            return;
        }
        free->controller = SDL_GameControllerOpen(index);
        // If opening failed, the controller stays null, so the slot remains free and the device is
        // tried again on the next rescan.
        if (free->controller != nullptr)
        {
            free->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(free->controller));
        }
    }
}

// SDL's vertical axes grow downwards and XInput's upwards, so the Y axes are flipped. Negating
// -32768 gives 32768, one more than a SHORT holds, hence the cap at XINPUT_THUMB_MAX.
SHORT Axis(SDL_GameController* controller, SDL_GameControllerAxis axis, bool flip)
{
    const int value = SDL_GameControllerGetAxis(controller, axis);
    return static_cast<SHORT>(flip ? std::min(-value, int(XINPUT_THUMB_MAX)) : value);
}

BYTE Trigger(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    const int value = std::max(0, int(SDL_GameControllerGetAxis(controller, axis)));
    // Multiplies before dividing, because integer division first would give 0 for nearly every
    // position. An axis at XINPUT_THUMB_MAX maps exactly to XINPUT_TRIGGER_MAX.
    return static_cast<BYTE>(value * XINPUT_TRIGGER_MAX / XINPUT_THUMB_MAX);
}

XINPUT_GAMEPAD Read(SDL_GameController* controller)
{
    XINPUT_GAMEPAD pad{};
    for (const TButtonMap& map : BUTTONS)
    {
        if (SDL_GameControllerGetButton(controller, map.button) != 0)
        {
            pad.wButtons |= map.bit;
        }
    }
    pad.bLeftTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pad.bRightTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    pad.sThumbLX = Axis(controller, SDL_CONTROLLER_AXIS_LEFTX, false);
    pad.sThumbLY = Axis(controller, SDL_CONTROLLER_AXIS_LEFTY, true);
    pad.sThumbRX = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTX, false);
    pad.sThumbRY = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTY, true);
    return pad;
}

// Compares every field that Read fills. A field added there must be added here too, or its changes
// would not advance the packet number.
bool SamePad(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b)
{
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger &&
           a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX &&
           a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}
} // namespace

// The arguments are checked before SDL is started, and state is written only on success.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state)
{
    if (userIndex >= XUSER_MAX_COUNT || state == nullptr)
    {
        return ERROR_BAD_ARGUMENTS;
    }
    if (!Start())
    {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // One rescan per round of polling is enough, so only slot 0 triggers it. A caller that never
    // polls slot 0 would not see controllers arrive or leave.
    if (userIndex == 0)
    {
        Refresh();
    }
    TSlot& slot = gSlots[userIndex];
    if (slot.controller == nullptr)
    {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    const XINPUT_GAMEPAD pad = Read(slot.controller);
    // An unchanged reading keeps its number, so a caller can skip input whose packet number it has
    // already seen.
    if (!SamePad(pad, slot.last))
    {
        ++slot.packet;
        slot.last = pad;
    }
    state->dwPacketNumber = slot.packet;
    state->Gamepad = pad;
    return ERROR_SUCCESS;
}

void XInputShutdown()
{
    for (TSlot& slot : gSlots)
    {
        if (slot.controller != nullptr)
        {
            // Controllers are closed while the subsystem is still running, as their handles are
            // not valid after it quits.
            SDL_GameControllerClose(slot.controller);
        }
        slot = TSlot{};
    }
    // SDL counts subsystem starts, so quitting without a successful start could end one that
    // belongs to other code.
    if (gStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    gStarted = false;
    gFailed = false;
}
