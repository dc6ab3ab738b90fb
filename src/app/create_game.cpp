// The render device and the game object's start, frame and end.
#include "app/create_game.h"

#include "app/main_window.h"
#include "app/network_ui.h"
#include "app/options.h"
#include "app/rule_tables.h"
#include "app/start_screen.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "platform/win32/win32.h"
#include "platform/xinput/xinput.h"
#include "ui/gamepad.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

namespace
{
// No device to present: a frame waits this long so the loop does not spin.
constexpr DWORD FRAME_WITHOUT_DEVICE_MS = 10;
constexpr s4 FIRST_MUSIC_TRACK = 0;

bool HandleUIMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool acceptInput)
{
    return gUIManager != nullptr &&
           gUIManager->HandleMessage(window, message, wParam, lParam, acceptInput);
}

// The UI manager, its screens from "data\ui" and the window's messages, as the game object
// makes them; fades are on once loading is done.
void CreateUI()
{
    gUIManager = new CUIManager();
    RegisterStartScreenHandlers();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    FillStartScreen();
    gUIManager->mFadesOn = 1;
    gUIMessageHandler = HandleUIMessage;
    InstallNetworkUIHooks();
}

void DestroyUI()
{
    gUIMessageHandler = nullptr;
    RemoveNetworkUIHooks();
    delete gUIManager;
    gUIManager = nullptr;
    XInputShutdown();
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
    CreateSound();
    SyncOptionsScreen();
    CreateUI();
    // The rule tables load models (the banners), whose buffers need a device to live on.
    if (DrawingDevice() != nullptr)
    {
        CreateRuleTables();
    }
    return true;
}

void DestroyGame()
{
    FreeRuleTables();
    delete gSound;
    gSound = nullptr;
    DestroyUI();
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
    gGamepad.Poll(timeGetTime());
    gUIManager->Update();
    if (DrawingDevice() == nullptr)
    {
        Sleep(FRAME_WITHOUT_DEVICE_MS);
    }
    else
    {
        gUIManager->mTooltipArea = RECT{};
        gUIManager->Render();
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
