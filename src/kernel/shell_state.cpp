// The shell's start-up settings and input state, with their start values.
#include "kernel/shell_state.h"

#include <cstring>

// Defines the shell's shared globals with their start values and clears key presses in three ways:
// one press as it is read, every press flag at once, or the whole table with held keys.
HINSTANCE gInstance = nullptr;
HWND gMainWindow = nullptr;
s32 gScreenWidth = 1024;
s32 gScreenHeight = 768;
s32 gScreenDepth = 32;
u8 gWindowed = 1;
u8 gShowBlood = 1;
u8 gShadowMapEnabled = 1;
u8 gAppActive = 1;
u8 gNoShaders = 0;
u8 gDebugMode = 0;
u8 gRecording = 0;
FILE* gRecordFile = nullptr;
TLoadingPump gLoadingPump = nullptr;
TRenderDeviceHolder* gRenderDeviceHolder = nullptr;
float gBattleSpeed = 1.0f;

TKeyState gKeys[KEY_TABLE_SIZE];
TMousePos* gMousePos = nullptr;
u8 gMouseLeftDown = 0;
u8 gMouseRightDown = 0;

void ClearKeyPresses()
{
    for (TKeyState& key : gKeys)
    {
        key.pressed = 0;
    }
}

// The key must be 0 to KEY_TABLE_SIZE - 1; its down flag stays as it was.
bool TakeKeyPress(int key)
{
    const bool pressed = gKeys[key].pressed != 0;
    gKeys[key].pressed = 0;
    return pressed;
}

void ResetKeyTable()
{
    memset(gKeys, 0, sizeof(gKeys));
}
