// The render device and the game object's start, frame and end.
#include "app/create_game.h"

#include "app/options.h"
#include "engine/device.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "platform/win32/win32.h"

namespace
{
// No device to present: a frame waits this long so the loop does not spin.
constexpr DWORD FRAME_WITHOUT_DEVICE_MS = 10;
constexpr s4 FIRST_MUSIC_TRACK = 0;
constexpr D3DCOLOR FRAME_CLEAR_COLOUR = 0xFF000000u;

CVDevice* gDevice = nullptr;

// The device as the engine's start-up makes it: the display set-up from the start-up globals,
// stencil off, a lockable back buffer only for screen capture, multithreaded.
void OpenRenderDevice()
{
    TDeviceParams params{};
    params.window = gMainWindow;
    params.width = static_cast<u32>(gScreenWidth);
    params.height = static_cast<u32>(gScreenHeight);
    params.bitsPerPixel = static_cast<u8>(gScreenDepth);
    params.windowed = gWindowed != 0 ? 1 : 0;
    params.lockableBackBuffer = gTweaks[eTweakScreenCapture] != 0 ? 1 : 0;
    params.multithreaded = 1;
    DebugPrint("Creating Device.....");
    gDevice = new CVDevice(params);
}

// Shader model 2 or the device runs without shaders; the texture-size tweaks.
void ApplyDeviceLimits()
{
    if (gDevice->mPixelShaderVersion < PIXEL_SHADER_2_0 ||
        gDevice->mVertexShaderVersion < VERTEX_SHADER_2_0)
    {
        gNoShaders = 1;
    }
    if (gNoShaders)
    {
        gDevice->mNoShaders = 1;
        gShadowMapEnabled = 0;
    }
    if (gTweaks[eTweakMaxTextureSize] != 0)
    {
        gDevice->mMaxTextureWidth = static_cast<u32>(gTweaks[eTweakMaxTextureSize]);
        gDevice->mMaxTextureHeight = static_cast<u32>(gTweaks[eTweakMaxTextureSize]);
    }
    if (gTweaks[eTweakDebugSlim] != 0)
    {
        gDevice->mMaxTextureWidth = DEBUG_SLIM_TEXTURE_SIZE;
        gDevice->mMaxTextureHeight = DEBUG_SLIM_TEXTURE_SIZE;
    }
}

// The sound manager as the game object makes it: options pushed in, lists loaded, the first
// track started at once.
void CreateSound()
{
    gSound = new CSound();
    SyncOptionsScreen();
    gSound->LoadSamples(SOUND_EFFECTS_LIST);
    gSound->LoadMusic(MUSIC_LIST);
    gSound->PlayMusicNow(FIRST_MUSIC_TRACK);
}
} // namespace

bool CreateGame()
{
    OpenRenderDevice();
    ApplyDeviceLimits();
    CreateSound();
    SyncOptionsScreen();
    return true;
}

void DestroyGame()
{
    delete gSound;
    gSound = nullptr;
    delete gDevice;
    gDevice = nullptr;
}

bool TickGame()
{
    IDirect3DDevice9* device = gDevice != nullptr ? gDevice->mD3DDevice : nullptr;
    if (device == nullptr)
    {
        Sleep(FRAME_WITHOUT_DEVICE_MS);
    }
    else
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, FRAME_CLEAR_COLOUR, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    ClearKeyPresses();
    return true;
}

void RestoreDeviceBuffers() {}
