// The render device and the game object's start, frame and end.
#include "app/create_game.h"

#include "app/options.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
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
// The main camera's lens, as the UI manager sets it up.
constexpr float MAIN_CAMERA_FIELD_OF_VIEW = 45.0f;
constexpr float MAIN_CAMERA_NEAR = 100.0f;
constexpr float MAIN_CAMERA_FAR = 40000.0f;

// The main scene over the whole back buffer and its camera; every frame is drawn through them.
CVScene* gMainScene = nullptr;
CVCamera* gMainCamera = nullptr;

void CreateMainScene()
{
    gMainScene = new CVScene(0, 0, gDeviceParams.width, gDeviceParams.height, FRAME_CLEAR_COLOUR);
    gMainCamera = new CVCamera();
    gMainCamera->mFieldOfView = MAIN_CAMERA_FIELD_OF_VIEW;
    gMainCamera->mNear = MAIN_CAMERA_NEAR;
    gMainCamera->mFar = MAIN_CAMERA_FAR;
}

void DestroyMainScene()
{
    if (gMainScene != nullptr)
    {
        gMainScene->Release();
    }
    delete gMainScene;
    gMainScene = nullptr;
    delete gMainCamera;
    gMainCamera = nullptr;
}

// The device when it came up with a Direct3D device to draw on.
CVDevice* DrawingDevice()
{
    if (gRenderDeviceHolder == nullptr || !gRenderDeviceHolder->success)
    {
        return nullptr;
    }
    CVDevice* device = gRenderDeviceHolder->device;
    return device != nullptr && device->mD3DDevice != nullptr ? device : nullptr;
}

// Shader model 2 or the device runs without shaders; the texture-size tweaks.
void ApplyDeviceLimits(CVDevice* device)
{
    if (device->mPixelShaderVersion < PIXEL_SHADER_2_0 ||
        device->mVertexShaderVersion < VERTEX_SHADER_2_0)
    {
        gNoShaders = 1;
    }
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
    if (gTweaks[eTweakDebugSlim] != 0)
    {
        device->mMaxTextureWidth = DEBUG_SLIM_TEXTURE_SIZE;
        device->mMaxTextureHeight = DEBUG_SLIM_TEXTURE_SIZE;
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
    gRenderDeviceHolder = new TRenderDeviceHolder{};
    CreateRenderDevice(gRenderDeviceHolder, gMainWindow, gWindowed);
    if (gRenderDeviceHolder->device != nullptr)
    {
        ApplyDeviceLimits(gRenderDeviceHolder->device);
    }
    CreateMainScene();
    CreateSound();
    SyncOptionsScreen();
    return true;
}

void DestroyGame()
{
    delete gSound;
    gSound = nullptr;
    DestroyMainScene();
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

bool TickGame()
{
    CVDevice* device = DrawingDevice();
    if (device == nullptr)
    {
        Sleep(FRAME_WITHOUT_DEVICE_MS);
    }
    else
    {
        gMainScene->Render(gMainCamera, nullptr);
        device->Present();
    }
    ClearKeyPresses();
    return true;
}

void RestoreDeviceBuffers()
{
    if (gRenderDeviceHolder != nullptr && gRenderDeviceHolder->device != nullptr)
    {
        gRenderDeviceHolder->device->RestoreAll();
    }
}
