// A game pad for tests: SDL's virtual game controller, which the XInput stand-in finds and reads
// as it would a real one (SDL gives it the standard layout), with its buttons held and let go by
// hand. It is attached for the life of the object.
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
    DPadUp = 11,
    DPadDown = 12,
    DPadLeft = 13,
    DPadRight = 14,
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

private:
    bool mStarted = false;
    int mIndex = -1;
    SDL_Joystick* mJoystick = nullptr;
};
} // namespace test
