// The render device and the game object's start and end.
#include "app/create_game.h"

#include "app/game.h"
#include "app/options.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/xinput/xinput.h"

namespace
{
// Shader model 2 or the device runs without shaders; the texture-size tweaks.
void ApplyDeviceLimits(CVDevice* device)
{
    // A Direct3D version word holds major and minor in its low bytes, so a plain compare orders
    // versions: pixel shader 1.4 is 0xFFFF0104, below 0xFFFF0200. One low version of the two is
    // enough.
    if (device->mPixelShaderVersion < PIXEL_SHADER_2_0 ||
        device->mVertexShaderVersion < VERTEX_SHADER_2_0)
    {
        gNoShaders = 1;
    }
    // Tested apart from the versions because gNoShaders is never cleared here and may already be
    // set.
    if (gNoShaders)
    {
        gEngineNoShaders = 1;
        device->mNoShaders = 1;
        gShadowMapEnabled = 0;
    }
    if (gTweaks[eTweakMaxTextureSize] != 0)
    {
        device->mMaxTextureWidth = static_cast<u32>(gTweaks[eTweakMaxTextureSize]);
        device->mMaxTextureHeight = static_cast<u32>(gTweaks[eTweakMaxTextureSize]);
    }
    // Comes after the other tweak so that its 256 wins when both are set.
    if (gTweaks[eTweakDebugSlim] != 0)
    {
        device->mMaxTextureWidth = DEBUG_SLIM_TEXTURE_SIZE;
        device->mMaxTextureHeight = DEBUG_SLIM_TEXTURE_SIZE;
    }
}
} // namespace

bool CreateGame()
{
    gRenderDeviceHolder = new TRenderDeviceHolder{};
    CreateRenderDevice(gRenderDeviceHolder, gMainWindow, gWindowed);
    if (gRenderDeviceHolder->device != nullptr)
    {
        ApplyDeviceLimits(gRenderDeviceHolder->device);
    }
    // The constructor draws the loading screen and gets textures through the device, so the device
    // is made first; without one it skips both.
    gGame = new CGame();
    SyncOptionsScreen();
    return true;
}

void DestroyGame()
{
    // The destructor releases a Direct3D surface and the managers, so it runs while the device
    // still exists.
    delete gGame;
    gGame = nullptr;
    XInputShutdown();
    if (gRenderDeviceHolder == nullptr)
    {
        return;
    }
    PurgeTextures(PURGE_ALL_TEXTURES);
    delete gRenderDeviceHolder->device;
    ShutdownVoxtar();
    delete gRenderDeviceHolder;
    gRenderDeviceHolder = nullptr;
}

bool HasDrawingDevice()
{
    return gRenderDeviceHolder != nullptr && gRenderDeviceHolder->success &&
           gRenderDeviceHolder->device != nullptr &&
           gRenderDeviceHolder->device->mD3DDevice != nullptr;
}

void RestoreDeviceBuffers()
{
    if (gRenderDeviceHolder != nullptr && gRenderDeviceHolder->device != nullptr)
    {
        gRenderDeviceHolder->device->RestoreAll();
    }
}
