// The start-up settings and the input state that the application shell writes and every other
// subsystem reads: the screen size and depth, windowed or full screen, the effect switches, the
// debug and recording flags, the main window, the key table and the mouse. They are plain
// globals, kept here below every subsystem so that the engine, the UI and the battle view can
// read them without depending on the shell; the shell's start-up and window procedure fill them.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32_types.h"

#include <cstdio>

// One entry of the key table, indexed by Windows virtual-key code.
struct TKeyState
{
    u8 down;    // held now
    u8 pressed; // pressed since the end of the last frame; a reader that consumes it clears it
};
constexpr int KEY_TABLE_SIZE = 256;

// The mouse position in client pixels; the UI manager allocates the record.
struct TMousePos
{
    s32 x;
    s32 y;
};

typedef void (*TLoadingPump)();
struct TRenderDeviceHolder;

extern HINSTANCE gInstance;
extern HWND gMainWindow;
extern s32 gScreenWidth;
extern s32 gScreenHeight;
extern s32 gScreenDepth;
extern u8 gWindowed;
extern u8 gShowBlood;
extern u8 gShadowMapEnabled;
extern u8 gAppActive;
extern u8 gNoShaders;
extern u8 gDebugMode;
extern u8 gRecording;
extern FILE* gRecordFile;
// Keeps the sound and the peer channel running during long loads; the texture cache calls it
// after each texture it loads. Null until the shell's core objects exist.
extern TLoadingPump gLoadingPump;
// The render device the start-up made (engine/render_device.h); null before and after.
extern TRenderDeviceHolder* gRenderDeviceHolder;
// Model ticks per frame in battle, from the BattleSpeed option; the battle view reads it.
extern float gBattleSpeed;

extern TKeyState gKeys[KEY_TABLE_SIZE];
extern TMousePos* gMousePos;
extern u8 gMouseLeftDown;
extern u8 gMouseRightDown;

// Ends the frame's key presses: clears the pressed flag of every key.
void ClearKeyPresses();
// The key's press this frame, consumed: a later reader in the same frame no longer sees it.
bool TakeKeyPress(int key);
// Clears the whole key table, held keys too.
void ResetKeyTable();
