// The player's settings that survive between runs: volumes, effect and quality switches, the
// display mode chosen in the launcher, game progress and the lobby user name. One instance,
// gOptions, is loaded before the window exists and saved and deleted at the very end of the run.
//
// The file is "OPTIONS.TXT" in the per-user folder, a chunked text file: one "<key> <value>" line
// per option in table order in the nameless chunk, then the user name as "USERNAME" nibble-text
// lines. On load a missing key keeps its default, a repeated key is read from its first line and
// every value is clamped to its range; a key written without a value is a fatal error. The file
// is written to a temporary name and renamed into place, so a crash mid-write keeps the old one.
#pragma once

#include "kernel/types.h"

enum eOption
{
    eOptionSFX,
    eOptionMusic,
    eOptionBlood,
    eOptionQuickStart,
    eOptionShadows,
    eOptionBloom,
    eOptionSound,
    eOptionShaders,
    eOptionDynEnv,
    eOptionTextureQuality,
    eOptionShadowQuality,
    eOptionRez,
    eOptionFullscreen,
    eOptionCampaigns,
    eOptionFirstRun,
    eOptionBattleSpeed,
    eOptionHideFeedback,
    eOptionMax
};
constexpr int NUM_OPTIONS = eOptionMax;
static_assert(NUM_OPTIONS == 17);

// One option's key in the file, its default and its range.
struct TOptionInfo
{
    const char* mKey;
    s32 mDefault;
    s32 mMin;
    s32 mMax;
};
extern const TOptionInfo gOptionInfo[NUM_OPTIONS];

constexpr const char* OPTIONS_FILE = "OPTIONS.TXT";
constexpr const char* OPTIONS_TEMP_FILE = "OPTIONS.TXT.NEW";
constexpr const char* OPTIONS_USER_NAME_TAG = "USERNAME";
constexpr int OPTIONS_USER_NAME_CHARS = 20;
constexpr u32 OPTIONS_USER_NAME_BYTES = OPTIONS_USER_NAME_CHARS * sizeof(char16_t);

// Model ticks per frame for each BattleSpeed option value.
constexpr int BATTLE_SPEED_COUNT = 11;
extern const float gBattleSpeedTable[BATTLE_SPEED_COUNT];
// Bars show 0 to 100; a volume bar is volume x 100 / MAX_VOLUME.
constexpr s32 OPTIONS_BAR_MAX = 100;
// The battle-speed bar is BattleSpeed x this.
constexpr s32 OPTIONS_SPEED_BAR_STEP = 10;

class COptions
{
public:
    // Loads the options (COptions::Load).
    COptions();

    void Load();
    // Writes "OPTIONS.TXT"; a file that cannot be written is silently not written.
    void Save();

    s32 Get(eOption option) const { return mValues[option]; }
    void Set(eOption option, s32 value) { mValues[option] = value; }

    s32 mValues[NUM_OPTIONS];
    char16_t mUserName[OPTIONS_USER_NAME_CHARS];
    u16 mUserNameEnd; // always 0, so the name is always terminated
};

extern COptions* gOptions;

// The value of a volume bar for a volume of 0 to 127: volume x 100 / 127, clamped to 0..100.
s32 VolumeBarValue(s32 volume);
// The text of the battle-speed bar: "x%0.2f" of the speed (size bytes).
void FormatBattleSpeed(float speed, char* text, int size);

// The options screen's controls that show the options.
constexpr const char* OPTIONS_SFX_BAR = "OptionsSFXBar";
constexpr const char* OPTIONS_MUSIC_BAR = "OptionsMusicBar";
constexpr const char* OPTIONS_SPEED_BAR = "OptionsBSBar";
constexpr const char* OPTIONS_SHOW_EFFECTS = "OptionsShowEffects";
constexpr const char* OPTIONS_FEEDBACK_OFF_TEXTURE = "options_feedback_off.tga";
constexpr const char* OPTIONS_FEEDBACK_ON_TEXTURE = "options_feedback_on.tga";
constexpr int OPTIONS_SPEED_TEXT_SIZE = 32;

// Pushes the options into the sound manager (effects and music volumes), the battle speed (the
// BattleSpeed option is clamped to 0..10 first) and the options screen: the two volume bars,
// the battle-speed bar with its text ("x1.00") and the feedback button's picture. Controls that
// are missing, or of another type, are skipped.
void SyncOptionsScreen();
