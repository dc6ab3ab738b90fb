// Writing the input recording, and the voice-over list it can carry.
#include "app/input_recording.h"

#include "app/user_folder.h"
#include "kernel/kernel_array.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "platform/win32/win32.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
struct TVoiceOver
{
    s32 mTick;
    s32 mId;
};

// The voice-overs still to come, in file order.
KernelArray<TVoiceOver>& VoiceOvers()
{
    static KernelArray<TVoiceOver> list;
    return list;
}

TPlaybackFade gFade{VOICE_OVER_FULL_LEVEL, 0};

constexpr UINT RECORDED_MESSAGES[] = {WM_KEYDOWN,   WM_KEYUP,       WM_MOUSEMOVE, WM_LBUTTONDOWN,
                                      WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL};

bool IsRecorded(UINT message)
{
    for (UINT recorded : RECORDED_MESSAGES)
    {
        if (message == recorded)
        {
            return true;
        }
    }
    return false;
}

// The edit box that takes what is typed: the focused control when it is one, else the first
// usable box on screen, which takes typing without the focus.
const CUIEditBox* TypingBox()
{
    CUIObject* box = gUIManager->mFocus;
    if (box == nullptr || box->mType != eUITypeEditBox)
    {
        box = gUIManager->FindActiveEditBox();
    }
    return box != nullptr && box->mType == eUITypeEditBox ? static_cast<const CUIEditBox*>(box)
                                                          : nullptr;
}

bool TypingIntoPassword()
{
    const CUIEditBox* box = TypingBox();
    return box != nullptr && box->mPassword != 0;
}

bool UserFileExists(const char* name)
{
    char path[MAX_PATH];
    GetUserFilePath(name, path);
    return path[0] != 0 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Moves an earlier recording to the first free backup name; false when it is still in place.
bool KeepEarlierRecording()
{
    if (!UserFileExists(RECORDING_FILE))
    {
        return true;
    }
    char from[MAX_PATH];
    GetUserFilePath(RECORDING_FILE, from);
    for (s32 n = 0; n < MAX_RECORDING_BACKUPS; ++n)
    {
        char name[MAX_PATH];
        snprintf(name, sizeof(name), RECORDING_BACKUP_FORMAT, static_cast<int>(n));
        char to[MAX_PATH];
        GetUserFilePath(name, to);
        if (MoveFileExA(from, to, 0))
        {
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            break;
        }
    }
    return false;
}

void ReadVoiceOverList()
{
    VoiceOvers().mArrayCount = 0;
    FILE* file = WinFileOpen(VOICE_OVER_LIST, "r");
    if (file == nullptr)
    {
        return;
    }
    TVoiceOver entry{};
    while (fscanf(file, " %d %d ", &entry.mTick, &entry.mId) == 2)
    {
        VoiceOvers().Add(entry);
    }
    fclose(file);
}

void ApplyFadeLevel()
{
    if (gSound == nullptr)
    {
        return;
    }
    gSound->SetMusicVolume(gFade.mLevel);
    gSound->SetSfxVolume(gFade.mLevel);
}
} // namespace

void StartRecording()
{
    gFade = TPlaybackFade{VOICE_OVER_FULL_LEVEL, 0};
    VoiceOvers().mArrayCount = 0;
    if (!gRecording)
    {
        return;
    }
    if (!KeepEarlierRecording())
    {
        LogWarning("The earlier recording %s could not be kept: nothing is recorded",
                   RECORDING_FILE);
        return;
    }
    gRecordFile = OpenUserFile(RECORDING_FILE, "w");
    ReadVoiceOverList();
}

void StopRecording()
{
    if (gRecordFile != nullptr)
    {
        fclose(gRecordFile);
        gRecordFile = nullptr;
    }
}

void RecordWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (gUIManager == nullptr || gRecordFile == nullptr || !IsRecorded(message))
    {
        return;
    }
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && TypingIntoPassword())
    {
        return;
    }
    fprintf(gRecordFile, "0 %d %X %X %X\n", static_cast<int>(gUIManager->mTickCount),
            static_cast<unsigned>(message), static_cast<unsigned>(wParam),
            static_cast<unsigned>(lParam));
}

void StepPlayback()
{
    const s32 now = gUIManager != nullptr ? static_cast<s32>(gUIManager->mTickCount) : 0;
    KernelArray<TVoiceOver>& list = VoiceOvers();
    while (list.NumElements() > 0 && list[0].mTick <= now)
    {
        const s32 id = list[0].mId;
        if (id == VOICE_OVER_END)
        {
            gFade.mStep = VOICE_OVER_FADE_STEP;
        }
        else
        {
            gFade.mStep = -VOICE_OVER_FADE_STEP;
            char path[MAX_PATH];
            snprintf(path, sizeof(path), VOICE_OVER_FILE_FORMAT, static_cast<int>(id));
            if (gSound != nullptr)
            {
                gSound->PlayStream(path);
            }
        }
        list.RemoveAt(0);
    }
    if (gFade.mStep == 0 || gUIManager == nullptr || !gUIManager->mTicked)
    {
        return;
    }
    gFade.mLevel += gFade.mStep;
    if (gFade.mStep > 0 && gFade.mLevel >= VOICE_OVER_FULL_LEVEL)
    {
        gFade = TPlaybackFade{VOICE_OVER_FULL_LEVEL, 0};
    }
    else if (gFade.mStep < 0 && gFade.mLevel < VOICE_OVER_LOW_LEVEL)
    {
        gFade = TPlaybackFade{VOICE_OVER_LOW_LEVEL, 0};
    }
    ApplyFadeLevel();
}

TPlaybackFade GetPlaybackFade()
{
    return gFade;
}
