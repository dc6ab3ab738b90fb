// HWND: the stand-in's window handle over an SDL window. The window part of the stand-in makes
// these through CreateWindowExA, with a record of its own (class, procedure, state); code that
// makes an SDL window of its own (the render tests) wraps it here so the device can be created
// on it, and such a handle has no record.
#pragma once

#include "platform/win32/win32_types.h"

struct SDL_Window;
struct TWindowRecord;

struct HWND__
{
    SDL_Window* mSDLWindow;
    TWindowRecord* mRecord = nullptr;
};

// A handle for an SDL window made elsewhere; free it with ReleaseWrappedWindow.
HWND WrapSDLWindow(SDL_Window* window);
void ReleaseWrappedWindow(HWND window);
// The SDL window of a handle, or null.
SDL_Window* GetSDLWindow(HWND window);
