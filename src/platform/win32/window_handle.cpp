// Window handles over SDL windows.
#include "platform/win32/window_handle.h"

// Allocates, frees and reads handles; deleting a handle leaves the SDL window it points to alive.
HWND WrapSDLWindow(SDL_Window* window)
{
    return new HWND__{window};
}

void ReleaseWrappedWindow(HWND window)
{
    delete window;
}

SDL_Window* GetSDLWindow(HWND window)
{
    return window != nullptr ? window->mSDLWindow : nullptr;
}
