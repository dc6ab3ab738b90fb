// The sound manager: everything audible goes through the one CSound, gSound, on the Miles sound
// library. Short effects play from sample images in memory on 16 channels; background music
// plays on two streamed slots so that one track can fade out while the next fades in; one more
// stream carries the voice-over.
//
// Fades: the Miles timer raises the fade level of both music slots by 4 every 100 ms up to 127
// (a full fade takes 32 steps, 3.2 s); once a frame Update turns each fading slot's level into
// its volume (rising for a fade-in, 127 - level for a fade-out) and closes a slot that has faded
// out. The timer thread only ever writes the two levels; everything else runs on the main thread.
//
// Pan words run from SOUND_PAN_LEFT (0, heard on the left only) through SOUND_PAN_CENTRE (64) to
// SOUND_PAN_RIGHT (128, right only); a positional sound at side s (-1 left, +1 right) of the
// listener has the word (s + 1) x 64.
#pragma once

#include "kernel/types.h"
#include "platform/miles/mss.h"

#include <atomic>

struct TBattleSounds;

constexpr s4 MAX_CHANNELS = 16;
constexpr s4 SFX_MAX_SAMPLES = 128;
constexpr s4 SFX_MAX_MUSIC = 16;
constexpr s4 MUSIC_SLOTS = 2;
// Music track names, terminator included.
constexpr s4 MUSIC_NAME_SIZE = 32;
constexpr s4 MIN_VOLUME = 0;
constexpr s4 MAX_VOLUME = 127;

constexpr s4 SOUND_PAN_LEFT = 0;
constexpr s4 SOUND_PAN_CENTRE = 64;
constexpr s4 SOUND_PAN_RIGHT = 128;

// As the end channel of PlaySampleOnChannel: the first channel is the channel to play on.
constexpr u8 SOUND_ONE_CHANNEL = 0xFF;

// The fade timer: its period and how far each tick raises a fade level.
constexpr U32 MUSIC_FADE_PERIOD_MICROSECONDS = 100000;
constexpr s4 MUSIC_FADE_STEP = 4;

// mFlags bits.
constexpr u32 SOUND_FLAG_SAMPLES = 1;
constexpr u32 SOUND_FLAG_MUSIC = 2;
constexpr u32 SOUND_FLAGS_ALL = SOUND_FLAG_SAMPLES | SOUND_FLAG_MUSIC;

enum eMusicFade
{
    eMusicFadeSteady = 0,
    eMusicFadeOut = 1,
    eMusicFadeIn = 2
};

// One music slot. The fade timer raises level on its own thread, so level is atomic; stream and
// fadeState belong to the main thread.
struct TMusicSlot
{
    HSTREAM stream;
    std::atomic<s4> level;
    s4 fadeState;
};

extern TMusicSlot gMusicSlots[MUSIC_SLOTS];

class CSound
{
public:
    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // The effects list: one sample a line, "data\sounds\<name>.wav"; the id is the line's place.
    void LoadSamples(const char* path);
    // The music list: one track a line, "data\music\<name>.mp3", stored from track 0 on.
    void LoadMusic(const char* path);

    bool IsChannelPlaying(s4 channel);
    void SetChannelVolumePan(s4 channel, s4 volume, s4 pan);
    // Plays a sample on the first idle channel of [first, end), or on channel first when end is
    // SOUND_ONE_CHANNEL; the channel, or -1.
    s4 PlaySampleOnChannel(u8 first, u8 end, s4 id, s4 volume, s4 pan, bool loop);
    // Plays a sample once on channel 0, centred at the effects volume; 0, or -1.
    s4 PlaySample(s4 id);
    void StopAllSamples();

    // Starts a track fading in on the other slot; a cross-fade is FadeOutMusic then PlayMusic.
    void PlayMusic(s4 track);
    // Starts a track on the other slot at full volume.
    void PlayMusicNow(s4 track);
    void FadeOutMusic();
    void StopMusic();
    // Plays a file once on the other slot at full volume (a movie's sound track).
    void PlayMusicFile(const char* path);
    // The voice-over: plays a file once at full volume, ending the one before.
    void PlayStream(const char* path);

    void SetMusicVolume(s4 val);
    void SetSfxVolume(s4 val);
    // Once a frame: carries the music fades over into the slots' volumes.
    void Update();

    // Positional and ambient battle sounds (battle_sounds.cpp). The ambient file of a battle map
    // is read into the battle's sound record; a missing file leaves no ambient sounds.
    static void LoadAmbientSounds(TBattleSounds* sounds, const char* path);
    void PlayAtPosition(TBattleSounds* sounds, const float* position, s4 id, u8 first, u8 end);
    void PlayAtSquad(TBattleSounds* sounds, const void* squad, s4 id, u8 channel);
    void PlayAmbientSounds(TBattleSounds* sounds);
    void UpdatePositionalSounds(TBattleSounds* sounds, s4 channel);

    void StartMusicSlot(s4 track, s4 slot);
    void CloseMusicSlot(s4 slot);
    void SetMusicSlotVolume(s4 slot, s4 vol);

    s4 mCurrentTrack;
    char mMusicNames[SFX_MAX_MUSIC][MUSIC_NAME_SIZE];
    s4 mSfxVolume;
    s4 mMusicVolume;
    HDIGDRIVER mDriver;
    HSTREAM mVoiceStream;
    u32 mFlags;
    s4 mLastChannel;
    HSAMPLE mChannels[MAX_CHANNELS];
    HTIMER mTimer;
    void* mSamples[SFX_MAX_SAMPLES];
    s4 mNumSamples;

private:
    bool SamplesOn() const { return (mFlags & SOUND_FLAG_SAMPLES) != 0; }
    bool MusicOn() const { return (mFlags & SOUND_FLAGS_ALL) == SOUND_FLAGS_ALL; }
    // The slot the next music start takes, made the slot in use.
    s4 TakeNextSlot();
    // The channel PlaySampleOnChannel plays on, or -1.
    s4 ChooseChannel(u8 first, u8 end);
    void FreeSamples();
};

extern CSound* gSound;
