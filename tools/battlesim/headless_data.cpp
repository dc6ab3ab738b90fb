// Making and freeing the game data of a headless battle.
#include "headless_data.h"

#include "battle_runner.h"
#include "squad_animations.h"

#include "battle/battle_map.h"
#include "battle/terrain_types.h"
#include "engine/device.h"
#include "engine/texture_cache.h"
#include "gamedata/side_data.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9_control.h"

namespace
{
constexpr const char* TEXT_FOLDER = "data\\text";
constexpr const char* SAMPLE_LIST = "DATA\\SFX.TXT";
constexpr unsigned DEVICE_WIDTH = 640;
constexpr unsigned DEVICE_HEIGHT = 480;
constexpr unsigned DEVICE_DEPTH = 32;
} // namespace

// The order matters: built-in tweaks come before the file that overrides them, and the null
// adapter is chosen before the device is made.
CHeadlessData::CHeadlessData() : mDevice(nullptr), mOldNoSound(0)
{
    SetDefaultTweaks(gTweaks);
    ApplyTweakFile(gTweaks, TWEAK_SYSTEM_FILE, false);
    D3D9SetConfig(D3D9DefaultConfig(eD3D9AdapterNull));
    gDeviceReleaseWaitMs = 0;
    InitVoxtar();
    TDeviceParams params = {};
    params.width = DEVICE_WIDTH;
    params.height = DEVICE_HEIGHT;
    params.bitsPerPixel = DEVICE_DEPTH;
    params.windowed = 1;
    mDevice = new CVDevice(params);
    gShadowMapEnabled = 0;
    gStringStore = new CStringStore(TEXT_FOLDER);
    // The old value is kept for the destructor, and the switch is set before the sound manager is
    // made.
    mOldNoSound = gTweaks[eTweakNoSound];
    gTweaks[eTweakNoSound] = 1;
    gSound = new CSound();
    gSound->LoadSamples(SAMPLE_LIST);
    LoadTerrainTypes();
    gSideData = new CSideData();
}

// Maps, animation models and rule tables go first, while the device that holds their models and
// textures still exists.
CHeadlessData::~CHeadlessData()
{
    FreeBattleMaps();
    FreeSquadAnimationModels();
    delete gSideData;
    gSideData = nullptr;
    delete gSound;
    gSound = nullptr;
    gTweaks[eTweakNoSound] = mOldNoSound;
    delete gStringStore;
    gStringStore = nullptr;
    // Textures are purged after their users are gone but before the device is deleted.
    PurgeTextures(PURGE_ALL_TEXTURES);
    delete mDevice;
    ShutdownVoxtar();
    D3D9ResetConfig();
}
