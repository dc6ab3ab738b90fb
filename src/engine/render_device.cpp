// Engine start-up: the engine-wide state, then the render device.
#include "engine/render_device.h"

#include "engine/device.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"

#include <new>

// Brings up the engine-wide state, then builds the device parameters from the screen globals and a
// tweak and creates the device from them. The result goes back through the caller's holder.
u8 gEngineNoShaders = 0;

TRenderDeviceHolder* CreateRenderDevice(TRenderDeviceHolder* holder, HWND window, u8 windowed)
{
    InitVoxtar();
    TDeviceParams params{};
    params.window = window;
    params.width = static_cast<u32>(gScreenWidth);
    params.height = static_cast<u32>(gScreenHeight);
    params.bitsPerPixel = static_cast<u8>(gScreenDepth);
    params.windowed = windowed != 0 ? 1 : 0;
    params.stencil = 0;
    params.lockableBackBuffer = gTweaks[eTweakScreenCapture] != 0 ? 1 : 0;
    params.multithreaded = 1;
    params.softwareVertexProcessing = 0;
    DebugPrint("Creating Device.....");
    holder->device = new (std::nothrow) CVDevice(params);
    // A constructor returns no result, so the outcome is read from the global parameters; a
    // non-null pointer alone does not prove that the device came up.
    holder->success = gDeviceParams.bitsPerPixel != 0 ? 1 : 0;
    return holder;
}
