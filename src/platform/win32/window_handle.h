// HWND: the stand-in's window handle over an SDL window. The window part of the stand-in makes
// these through CreateWindowExA; code that makes an SDL window of its own (the render tests)
// wraps it here so the device can be created on it.
#pragma once

#include "platform/win32/win32_types.h"

struct SDL_Window;

struct HWND__
{
    SDL_Window* mSDLWindow;
};

// A handle for an SDL window made elsewhere; free it with ReleaseWrappedWindow.
HWND WrapSDLWindow(SDL_Window* window);
void ReleaseWrappedWindow(HWND window);
// The SDL window of a handle, or null.
SDL_Window* GetSDLWindow(HWND window);
