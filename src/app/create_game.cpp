// The render device and the game object's start, frame and end.
#include "app/create_game.h"

#include "app/options.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "platform/win32/win32.h"

namespace
{
// No device to present yet: a frame waits this long so the loop does not spin.
constexpr DWORD FRAME_WITHOUT_DEVICE_MS = 10;
constexpr s4 FIRST_MUSIC_TRACK = 0;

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
    CreateSound();
    SyncOptionsScreen();
    return true;
}

void DestroyGame()
{
    delete gSound;
    gSound = nullptr;
}

bool TickGame()
{
    Sleep(FRAME_WITHOUT_DEVICE_MS);
    ClearKeyPresses();
    return true;
}

void RestoreDeviceBuffers() {}
