// The engine's start-up as the application shell calls it: the engine-wide state first
// (InitVoxtar: the Granny start-up, the texture cache and its folder stack), then the one render
// device, made for the main window with the start-up screen settings. The shell keeps the holder
// for the whole run; at exit it deletes the game object, purges every texture, deletes the
// device and calls ShutdownVoxtar, in that order.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32_types.h"

class CVDevice;

// The engine draws without effects (the squad renderers take their fixed-function paths): set by
// the application shell right after the device is made, with the device's own no-shader flag,
// when shaders are off by option or tweak or the device is below shader model 2.
extern u8 gEngineNoShaders;

struct TRenderDeviceHolder
{
    u8 success;       // the device came up (gDeviceParams kept its bits per pixel)
    CVDevice* device; // null only when it could not be allocated
};

// Runs InitVoxtar and creates the device: the window; width, height and depth from
// gScreenWidth, gScreenHeight and gScreenDepth; windowed as given; no stencil; a lockable back
// buffer when the ScreenCapture tweak is set; multithreaded; hardware vertex processing tried
// first. Logs "Creating Device.....".
TRenderDeviceHolder* CreateRenderDevice(TRenderDeviceHolder* holder, HWND window, u8 windowed);
