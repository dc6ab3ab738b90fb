// A game pad for tests: SDL's virtual game controller, which the XInput stand-in finds and reads
// as it would a real one (SDL gives it the standard layout), with its buttons held and let go and
// its sticks and triggers moved by hand. It is attached for the life of the object.
#pragma once

#include <SDL.h>

namespace test
{
// The virtual controller's buttons, in SDL's mapping of it.
enum class EPadButton
{
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
    Back = 4,
    Start = 6,
    LeftStick = 7,
    RightStick = 8,
    LeftShoulder = 9,
    RightShoulder = 10,
    DPadUp = 11,
    DPadDown = 12,
    DPadLeft = 13,
    DPadRight = 14,
};

// Its axes: the sticks run from SDL_JOYSTICK_AXIS_MIN (left, up) to SDL_JOYSTICK_AXIS_MAX (right,
// down) and rest at 0; the triggers rest at SDL_JOYSTICK_AXIS_MIN and are fully in at the maximum.
enum class EPadAxis
{
    LeftX = 0,
    LeftY = 1,
    RightX = 2,
    RightY = 3,
    LeftTrigger = 4,
    RightTrigger = 5,
};

class VirtualPad
{
public:
    VirtualPad()
    {
        constexpr int AXES = 6;
        constexpr int BUTTONS = 15;
        mStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        mIndex = mStarted
                     ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, AXES, BUTTONS, 0)
                     : -1;
        mJoystick = mIndex >= 0 ? SDL_JoystickOpen(mIndex) : nullptr;
    }
    ~VirtualPad()
    {
        if (mJoystick != nullptr)
        {
            const SDL_JoystickID id = SDL_JoystickInstanceID(mJoystick);
            SDL_JoystickClose(mJoystick);
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
            {
                if (SDL_JoystickGetDeviceInstanceID(index) == id)
                {
                    SDL_JoystickDetachVirtual(index);
                    break;
                }
            }
        }
        if (mStarted)
        {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Attached() const { return mJoystick != nullptr; }
    void Hold(EPadButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(mJoystick, static_cast<int>(button), down ? 1 : 0);
    }
    void Move(EPadAxis axis, Sint16 value)
    {
        SDL_JoystickSetVirtualAxis(mJoystick, static_cast<int>(axis), value);
    }

private:
    bool mStarted = false;
    int mIndex = -1;
    SDL_Joystick* mJoystick = nullptr;
};
} // namespace test
