// Loading, clamping and saving the user options, and pushing them into the sound manager.
#include "app/options.h"

#include "app/user_folder.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/wide_string.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

// Keeps the settings in one indexed array that the options file, the sound manager and the options
// screen share. Constructing the object loads and clamps the values; after that Get and Set work
// on plain memory, and nothing reaches the disk until Save. SyncOptionsScreen carries stored
// values outward, so code that changes an option calls it afterwards to make the change heard and
// seen.
COptions* gOptions = nullptr;

// Rows stand in the order of eOption, since the enum value is the index into both this table and
// mValues. A row out of place would give an option another one's key and range.
const TOptionInfo gOptionInfo[NUM_OPTIONS] = {
    {"SFX", 127, 0, 127},        {"Music", 127, 0, 127},     {"Blood", 1, 0, 1},
    {"QuickStart", 0, 0, 1},     {"Shadows", 1, 0, 1},       {"Bloom", 1, 0, 1},
    {"Sound", 1, 0, 1},          {"Shaders", 1, 0, 1},       {"DynEnv", 1, 0, 1},
    {"TextureQuality", 2, 0, 2}, {"ShadowQuality", 0, 0, 2}, {"Rez", -1, -1, 100000},
    {"Fullscreen", 1, 0, 1},     {"Campaigns", 0, 0, 255},   {"FirstRun", 0, 0, 1},
    {"BattleSpeed", 2, 0, 10},   {"HideFeedback", 0, 0, 1},
};

const float gBattleSpeedTable[BATTLE_SPEED_COUNT] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f,
                                                     2.0f, 2.5f,  3.0f, 4.0f,  8.0f};

COptions::COptions()
{
    Load();
}

void COptions::Load()
{
    // Zeroed before the read, so characters that GetBinary does not write stay terminators.
    memset(mUserName, 0, sizeof(mUserName));
    mUserNameEnd = 0;
    char path[MAX_PATH];
    GetUserFilePath(OPTIONS_FILE, path);
    CParserFile file(path, false);
    CParserChunk* chunk = file.mGlobalChunk;
    for (int i = 0; i < NUM_OPTIONS; ++i)
    {
        const TOptionInfo& info = gOptionInfo[i];
        const char* value = file.FindTag(chunk, info.mKey);
        if (value != nullptr && value[0] == 0)
        {
            FatalError("Empty string trying to find value: %s", info.mKey);
        }
        // Text that is no number reads as 0 and is then clamped: "BattleSpeed 99" becomes 10 and
        // "SFX loud" becomes 0.
        const s32 read = value != nullptr ? atoi(value) : info.mDefault;
        mValues[i] = std::clamp(read, info.mMin, info.mMax);
    }
    file.GetBinary(chunk, OPTIONS_USER_NAME_TAG, mUserName, OPTIONS_USER_NAME_BYTES);
}

void COptions::Save()
{
    FILE* file = OpenUserFile(OPTIONS_TEMP_FILE, "w");
    if (file == nullptr)
    {
        return;
    }
    for (int i = 0; i < NUM_OPTIONS; ++i)
    {
        fprintf(file, "%s %d\n", gOptionInfo[i].mKey, mValues[i]);
    }
    WriteBinaryTag(file, OPTIONS_USER_NAME_TAG, mUserName, OPTIONS_USER_NAME_BYTES);
    // Flushing pushes the buffered text out while errors can still be seen; a full disk may show
    // up only here. The outcome tells CommitUserFile whether the temporary file is complete.
    const bool written = fflush(file) == 0 && ferror(file) == 0;
    fclose(file);
    CommitUserFile(OPTIONS_TEMP_FILE, OPTIONS_FILE, written);
}

namespace
{
void SetOptionsBar(const char* name, s32 value)
{
    if (gUIManager != nullptr)
    {
        gUIManager->SetProgressByName(name, value, nullptr);
    }
}
} // namespace

s32 VolumeBarValue(s32 volume)
{
    // Multiplied before the division, which drops the fraction: volume 64 gives 6400 / 127 = 50.
    return std::clamp(volume * OPTIONS_BAR_MAX / MAX_VOLUME, 0, OPTIONS_BAR_MAX);
}

void FormatBattleSpeed(float speed, char* text, int size)
{
    _snprintf(text, static_cast<size_t>(size), "x%0.2f", static_cast<double>(speed));
}

void SyncOptionsScreen()
{
    if (gOptions == nullptr)
    {
        return;
    }
    const s32 sfx = gOptions->Get(eOptionSFX);
    const s32 music = gOptions->Get(eOptionMusic);
    SetOptionsBar(OPTIONS_SFX_BAR, VolumeBarValue(sfx));
    if (gSound != nullptr)
    {
        gSound->SetSfxVolume(sfx);
    }
    SetOptionsBar(OPTIONS_MUSIC_BAR, VolumeBarValue(music));
    if (gSound != nullptr)
    {
        gSound->SetMusicVolume(music);
    }
    // Clamped before it indexes the speed table, and stored back so that option, bar and speed
    // agree: 2 gives bar 20 and speed 1.0.
    const s32 speed = std::clamp(gOptions->Get(eOptionBattleSpeed), 0, BATTLE_SPEED_COUNT - 1);
    gOptions->Set(eOptionBattleSpeed, speed);
    SetOptionsBar(OPTIONS_SPEED_BAR, speed * OPTIONS_SPEED_BAR_STEP);
    gBattleSpeed = gBattleSpeedTable[speed];
    // Volumes and battle speed are already in force here, so they apply without a UI manager too.
    if (gUIManager == nullptr)
    {
        return;
    }
    char text[OPTIONS_SPEED_TEXT_SIZE];
    FormatBattleSpeed(gBattleSpeed, text, sizeof(text));
    CWideString speedText;
    speedText.SetChars(text);
    gUIManager->SetTextByName(OPTIONS_SPEED_BAR, &speedText);
    CUIObject* effects = gUIManager->FindObject(OPTIONS_SHOW_EFFECTS);
    if (effects != nullptr && effects->mType == eUITypeButton)
    {
        static_cast<CUIButton*>(effects)->LoadTexture(gOptions->Get(eOptionHideFeedback) == 0
                                                          ? OPTIONS_FEEDBACK_OFF_TEXTURE
                                                          : OPTIONS_FEEDBACK_ON_TEXTURE);
    }
}
