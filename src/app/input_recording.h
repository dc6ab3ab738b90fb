// Input recording and the voice-over list. With the Recording tweak set, every key and mouse
// message that reaches the main window is written, stamped with the UI tick, to "PLAYBACK.TXT"
// in the per-user folder (type-0 lines "0 <tick> <message> <wParam> <lParam>", hexadecimal);
// the battle view adds its camera lines (type 1) to the same file. The file is only written;
// nothing reads it back. An earlier recording is kept under the first free "PLAYBACK_<n>.TXT".
//
// Keys typed into a password box are not written: while the edit box that takes the typing
// shows stars, key-down and key-up messages stay out of the file (the mouse is still written),
// so a recording never holds a typed secret.
//
// A recording run can also carry a voice-over list, "playback_vo.txt" in the working folder:
// pairs "<tick> <id>". At its tick an id starts the sound file "DEMO\<id>.mp3" on the voice-over
// stream and fades the music and the sound effects down to a third, 4 levels a UI tick; the id
// 1000 fades them back up to full.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32_types.h"

constexpr const char* RECORDING_FILE = "PLAYBACK.TXT";
constexpr const char* RECORDING_BACKUP_FORMAT = "PLAYBACK_%d.TXT";
// The names tried for the backup of an earlier recording.
constexpr s32 MAX_RECORDING_BACKUPS = 10000;
constexpr const char* VOICE_OVER_LIST = "playback_vo.txt";
constexpr const char* VOICE_OVER_FILE_FORMAT = "DEMO\\%d.mp3";
constexpr s32 VOICE_OVER_END = 1000;
constexpr s32 VOICE_OVER_FADE_STEP = 4;
constexpr s32 VOICE_OVER_LOW_LEVEL = 42;
constexpr s32 VOICE_OVER_FULL_LEVEL = 127;

// The voice-over fade: the level music and effects are set to, and the step a UI tick.
struct TPlaybackFade
{
    s32 mLevel;
    s32 mStep; // 0 idle, +4 up, -4 down
};

// Keeps an earlier recording, opens "PLAYBACK.TXT" into gRecordFile and reads the voice-over
// list. Only while gRecording is set. When the earlier recording cannot be kept, nothing is
// recorded (with a warning) rather than the old file emptied.
void StartRecording();
// Closes the recording file when it is open.
void StopRecording();
// Writes a key or mouse message as a type-0 line; every other message is left out.
void RecordWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Starts the voice-overs that fall due and steps the fade; once a main-loop pass.
void StepPlayback();
// The fade as it stands (tests).
TPlaybackFade GetPlaybackFade();
