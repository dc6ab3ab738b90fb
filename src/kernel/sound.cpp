// The sound manager over the Miles sound library: start-up and shut-down, the effects and music
// lists, sample channels, the two cross-fading music slots with their fade timer, and the
// voice-over stream.
#include "kernel/sound.h"

#include "kernel/report.h"
#include "kernel/string_stuff.h"
#include "kernel/tweak.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

// Plays effects from images held in memory and music and speech as streams from disk. The list
// loaders give each sample or track a number by its place in the list, and the play methods take
// that number. Music moves through the slots in turn, so a new track can rise in one while the
// previous track sinks in another. A timer callback raises the slots' atomic levels, and Update
// turns those levels into stream volumes on the caller's thread, so fades advance only while
// Update keeps being called. A fade-out has to be requested before the next track starts, because
// it acts on the slot used last.
TMusicSlot gMusicSlots[MUSIC_SLOTS];
CSound* gSound = nullptr;

namespace
{
constexpr U32 DRIVER_FREQUENCY = 22050;
constexpr S32 DRIVER_BITS = 16;
constexpr S32 DRIVER_CHANNELS = 2;
constexpr F32 CENTRE_PAN = 0.5f;
// Room for a list line's first word in a data path.
constexpr size_t SOUND_PATH_SIZE = READ_LINE_BUFFER + 32;

// The Miles pan (0.0 left to 1.0 right) of a pan word.
F32 MilesPan(s4 pan)
{
    // The clamp keeps a pan word beyond either end at that end instead of passing Miles a fraction
    // outside its range.
    return static_cast<F32>(std::clamp(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT)) / SOUND_PAN_RIGHT;
}

// A volume scaled by a master volume, both 0 to 127, as the fraction Miles takes.
F32 ScaledVolume(s4 master, s4 volume)
{
    // The product is divided as an integer first, so the result moves in whole steps of 1/127:
    // master 64 and volume 100 give 6400 / 127 = 50, then 50 / 127, about 0.39.
    return static_cast<F32>(master * volume / MAX_VOLUME) / static_cast<F32>(MAX_VOLUME);
}

// On the Miles timer thread: raises both slots' fade levels a step. A level the main thread
// resets meanwhile (a new fade starting) is left as reset.
void AdvanceMusicFades(uintptr_t user)
{
    TMusicSlot* slots = reinterpret_cast<TMusicSlot*>(user);
    for (s4 i = 0; i < MUSIC_SLOTS; ++i)
    {
        s4 level = slots[i].level.load(std::memory_order_relaxed);
        // A level at MAX_VOLUME marks a finished fade and is left alone.
        if (level < MAX_VOLUME)
        {
            // The cap makes the last step land exactly on MAX_VOLUME, which Update and
            // SetMusicVolume test for with ==. If the exchange fails, this step is simply dropped
            // and the next tick goes on from the new level.
            slots[i].level.compare_exchange_strong(
                level, std::min(level + MUSIC_FADE_STEP, MAX_VOLUME), std::memory_order_relaxed);
        }
    }
}

// Forgets the streams without closing them, so it is for slots that hold none yet or whose streams
// the Miles shut-down has closed. The full level means that no fade is running.
void ResetMusicSlots()
{
    for (TMusicSlot& slot : gMusicSlots)
    {
        slot.stream = nullptr;
        slot.level.store(MAX_VOLUME, std::memory_order_relaxed);
        slot.fadeState = eMusicFadeSteady;
    }
}

// The list line without its line end, for warnings.
void TrimLineEnd(char* line)
{
    line[strcspn(line, "\r\n")] = 0;
}
} // namespace

// Every member gets its silent value first, so an early return leaves an object with no driver, no
// flags, no timer and null channels.
CSound::CSound()
{
    memset(mMusicNames, 0, sizeof(mMusicNames));
    memset(mChannels, 0, sizeof(mChannels));
    memset(mSamples, 0, sizeof(mSamples));
    mCurrentTrack = -1;
    mSfxVolume = 0;
    mMusicVolume = 0;
    mDriver = nullptr;
    mVoiceStream = nullptr;
    mFlags = 0;
    mLastChannel = -1;
    mTimer = AIL_NO_TIMER;
    mNumSamples = 0;
    ResetMusicSlots();
    if (gTweaks[eTweakNoSound] == 0)
    {
        AIL_set_redist_directory("MSS");
        // The flag is static so that the exit handler is registered once per process, even if
        // another CSound is constructed later.
        static bool shutdownRegistered = false;
        if (!shutdownRegistered)
        {
            atexit(AIL_shutdown);
            shutdownRegistered = true;
        }
        AIL_startup();
        mDriver = AIL_open_digital_driver(DRIVER_FREQUENCY, DRIVER_BITS, DRIVER_CHANNELS, 0);
        mSfxVolume = MAX_VOLUME;
        mMusicVolume = MAX_VOLUME;
    }
    // The driver is null both when the tweak turns sound off and when Miles could not open it, so
    // both cases end here.
    if (mDriver == nullptr)
    {
        DebugPrint("Couldn't initialise sound driver - sound card already in use");
        return;
    }
    mFlags = SOUND_FLAGS_ALL;
    // The slots were reset above, before the callback can run, so its first tick finds full levels
    // and changes nothing.
    mTimer = AIL_register_timer(AdvanceMusicFades);
    AIL_set_timer_user(mTimer, reinterpret_cast<uintptr_t>(gMusicSlots));
    AIL_set_timer_period(mTimer, MUSIC_FADE_PERIOD_MICROSECONDS);
    AIL_start_timer(mTimer);
    for (HSAMPLE& channel : mChannels)
    {
        // Miles may have no handle left and return null, which is why the code that picks, stops
        // or releases channels tests for it.
        channel = AIL_allocate_sample_handle(mDriver);
    }
}

CSound::~CSound()
{
    if (SamplesOn())
    {
        // The timer goes first so that the callback no longer runs while the rest is torn down.
        AIL_stop_timer(mTimer);
        AIL_release_timer_handle(mTimer);
        for (HSAMPLE channel : mChannels)
        {
            if (channel != nullptr)
            {
                AIL_release_sample_handle(channel);
            }
        }
    }
    // Images are read whether or not sound is on, so they are freed either way.
    FreeSamples();
    // The shut-down closes the music and voice streams; the slots must not keep them.
    AIL_shutdown();
    ResetMusicSlots();
}

// Each entry is set to null once freed, so a repeated call frees nothing twice and
// PlaySampleOnChannel refuses the number until an image is loaded again.
void CSound::FreeSamples()
{
    for (void*& image : mSamples)
    {
        if (image != nullptr)
        {
            AIL_mem_free_lock(image);
            image = nullptr;
        }
    }
}

// A sample's number is its position among the non-blank lines of the list, counted from 0. Lines
// that fail to load still use up a number.
void CSound::LoadSamples(const char* path)
{
    mNumSamples = 0;
    FILE* file = fopen(path, "r");
    if (file == nullptr)
    {
        LogWarning("Could not find SFX file %s", path);
        return;
    }
    // Miles plays straight from the image in memory, so the channels must stop before the images
    // are freed.
    StopAllSamples();
    // A list loaded again replaces the earlier one: its images would otherwise be lost.
    FreeSamples();
    char line[READ_LINE_BUFFER];
    char name[READ_LINE_BUFFER];
    char samplePath[SOUND_PATH_SIZE];
    while (ReadLine(file, line))
    {
        // Only the first word of a line is the name; a blank line yields no word and takes no
        // number.
        if (sscanf(line, " %1023s ", name) == 1)
        {
            snprintf(samplePath, sizeof(samplePath), "data\\sounds\\%s.wav", name);
            if (mNumSamples >= SFX_MAX_SAMPLES)
            {
                LogWarning("TOO MANY SAMPLES:  Failed to load sample %s", samplePath);
            }
            else if (!IsPlainFileName(name))
            {
                // The sample keeps its number, so the ones after it keep theirs.
                LogWarning("Sample name %s may not hold \\, / or .. (%d)", name, mNumSamples);
                ++mNumSamples;
            }
            else
            {
                // With a null destination Miles allocates the memory itself, hence
                // AIL_mem_free_lock in FreeSamples. A failed read leaves null here, and the count
                // still advances below.
                mSamples[mNumSamples] = AIL_file_read(samplePath, nullptr);
                if (mSamples[mNumSamples] == nullptr)
                {
                    LogWarning("FAILED to load sample %s (%d)", samplePath, mNumSamples);
                }
                ++mNumSamples;
            }
        }
    }
    fclose(file);
}

// Stores names only; the streams are opened later by StartMusicSlot. Track numbers follow the
// order of the non-blank lines, starting at 0.
void CSound::LoadMusic(const char* path)
{
    FILE* file = fopen(path, "r");
    if (file == nullptr)
    {
        LogWarning("Missing Music Def file %s", path);
        return;
    }
    char line[READ_LINE_BUFFER];
    char name[READ_LINE_BUFFER];
    char musicPath[SOUND_PATH_SIZE];
    s4 taken = 0;
    while (ReadLine(file, line))
    {
        if (sscanf(line, " %1023s ", name) != 1)
        {
            continue;
        }
        if (strlen(name) > MUSIC_NAME_SIZE - 1)
        {
            LogWarning("Music Filename %s is too long (max 31 chars)...", name);
            // The shortened name is what gets looked up on disk and stored, so a file with the
            // full long name is not found.
            name[MUSIC_NAME_SIZE - 1] = 0;
        }
        if (taken >= SFX_MAX_MUSIC)
        {
            TrimLineEnd(line);
            LogWarning("Too many music tracks %s (MAX is %d)", line, SFX_MAX_MUSIC);
            // Reading goes on after the table is full so that each surplus track gets its own
            // warning.
            continue;
        }
        if (!IsPlainFileName(name))
        {
            // The track keeps its number with no file, so the ones after it keep theirs.
            LogWarning("Music Filename %s may not hold \\, / or ..", name);
            mMusicNames[taken++][0] = 0;
            continue;
        }
        snprintf(musicPath, sizeof(musicPath), "data\\music\\%s.mp3", name);
        // Opened just to see whether it exists. A missing file is reported, but the track keeps
        // its name and number.
        FILE* music = fopen(musicPath, "rb");
        if (music == nullptr)
        {
            LogWarning("COULD NOT FIND MUSIC FILE %s", musicPath);
        }
        else
        {
            fclose(music);
        }
        // The name was cut to fit above; the precision says so to the compiler too.
        snprintf(mMusicNames[taken], MUSIC_NAME_SIZE, "%.*s", MUSIC_NAME_SIZE - 1, name);
        ++taken;
    }
    fclose(file);
}

// The channel must be 0 to MAX_CHANNELS - 1. With samples off, or for a channel without a handle,
// the answer is false.
bool CSound::IsChannelPlaying(s4 channel)
{
    // clang-format off
    VASSERT(channel>=0);
    // clang-format on
    VASSERT(channel < MAX_CHANNELS);
    return SamplesOn() && mChannels[channel] != nullptr &&
           AIL_sample_status(mChannels[channel]) == SMP_PLAYING;
}

void CSound::SetChannelVolumePan(s4 channel, s4 volume, s4 pan)
{
    VASSERT(channel >= 0 && channel < MAX_CHANNELS);
    if (SamplesOn())
    {
        AIL_set_sample_volume_pan(mChannels[channel], ScaledVolume(mSfxVolume, volume),
                                  MilesPan(pan));
    }
}

// With SOUND_ONE_CHANNEL as end, the first channel is returned even if it is busy, so the new
// sound replaces the old one. Otherwise the range is half open and the first idle channel wins:
// first 2 and end 5 try 2, 3 and 4. The result is -1 when none is usable.
s4 CSound::ChooseChannel(u8 first, u8 end)
{
    if (end == SOUND_ONE_CHANNEL)
    {
        bool usable = first < MAX_CHANNELS && mChannels[first] != nullptr;
        return usable ? first : -1;
    }
    for (s4 channel = first; channel < std::min<s4>(end, MAX_CHANNELS); ++channel)
    {
        if (mChannels[channel] != nullptr && AIL_sample_status(mChannels[channel]) != SMP_PLAYING)
        {
            return channel;
        }
    }
    return -1;
}

s4 CSound::PlaySampleOnChannel(u8 first, u8 end, s4 id, s4 volume, s4 pan, bool loop)
{
    // The id is checked against the table's capacity, not the loaded count; unused entries are
    // null and are refused by the last test.
    if (!SamplesOn() || id < 0 || id >= SFX_MAX_SAMPLES || mSamples[id] == nullptr)
    {
        return -1;
    }
    s4 channel = ChooseChannel(first, end);
    if (channel < 0)
    {
        return -1;
    }
    HSAMPLE sample = mChannels[channel];
    // For Miles a loop count of 0 means repeat without end and 1 means play once.
    AIL_set_sample_loop_count(sample, loop ? 0 : 1);
    AIL_set_sample_volume_pan(sample, ScaledVolume(mSfxVolume, volume), MilesPan(pan));
    bool accepted = AIL_set_sample_file(sample, mSamples[id], 0) != 0;
    AIL_start_sample(sample);
    // An image that Miles refuses is reported as -1, the same as having no channel.
    return accepted ? channel : -1;
}

// Plays once on channel 0 at full effect volume, cutting off whatever that channel was playing.
// Returns 0 on success and -1 otherwise.
s4 CSound::PlaySample(s4 id)
{
    return PlaySampleOnChannel(0, SOUND_ONE_CHANNEL, id, MAX_VOLUME, SOUND_PAN_CENTRE, false) == 0
               ? 0
               : -1;
}

// Ends playback but keeps the handles allocated, so the channels can be used again at once.
void CSound::StopAllSamples()
{
    if (!SamplesOn())
    {
        return;
    }
    for (HSAMPLE channel : mChannels)
    {
        if (channel != nullptr)
        {
            AIL_end_sample(channel);
        }
    }
}

// Starting from -1, the first call gives slot 0 and later calls go round the slots. The slot
// returned becomes the one that FadeOutMusic and StopMusic act on.
s4 CSound::TakeNextSlot()
{
    mLastChannel = (mLastChannel + 1) % MUSIC_SLOTS;
    return mLastChannel;
}

// Leaves the stream running at volume 0. The caller must then set either a fade or a volume, and
// must set a fade state after this call, since closing an earlier stream resets it.
void CSound::StartMusicSlot(s4 track, s4 slot)
{
    VASSERT(track >= 0);
    VASSERT(track < SFX_MAX_MUSIC);
    if (mMusicNames[track][0] == 0)
    {
        LogWarning("NO MUSIC TRACK DEFINED FOR TRACK %d", track);
    }
    CloseMusicSlot(slot);
    char path[SOUND_PATH_SIZE];
    snprintf(path, sizeof(path), "data\\music\\%s.mp3", mMusicNames[track]);
    HSTREAM stream = AIL_open_stream(mDriver, path, 0);
    gMusicSlots[slot].stream = stream;
    AIL_set_stream_loop_count(stream, 0);
    // Muted before it starts, so nothing is heard at Miles' default volume before the caller
    // chooses one.
    AIL_set_stream_volume_pan(stream, 0.0f, CENTRE_PAN);
    AIL_start_stream(stream);
}

void CSound::CloseMusicSlot(s4 slot)
{
    TMusicSlot& music = gMusicSlots[slot];
    if (music.stream != nullptr)
    {
        // Back to steady, so that Update no longer sets a volume on a slot without a stream.
        music.fadeState = eMusicFadeSteady;
        AIL_close_stream(music.stream);
        music.stream = nullptr;
    }
}

// Takes the slot's own level, 0 to 127, and scales it by the music master volume.
void CSound::SetMusicSlotVolume(s4 slot, s4 vol)
{
    VASSERT(vol >= MIN_VOLUME && vol <= MAX_VOLUME);
    AIL_set_stream_volume_pan(gMusicSlots[slot].stream, ScaledVolume(mMusicVolume, vol),
                              CENTRE_PAN);
}

// Starts a looping track that fades in. The previous slot is not touched, so a cross-fade needs
// FadeOutMusic called first.
void CSound::PlayMusic(s4 track)
{
    if (!MusicOn())
    {
        return;
    }
    s4 slot = TakeNextSlot();
    mCurrentTrack = track;
    StartMusicSlot(track, slot);
    // Reset after the stream is open, because the timer keeps raising levels while the file is
    // being opened and the fade would otherwise begin part way up.
    gMusicSlots[slot].level.store(MIN_VOLUME, std::memory_order_relaxed);
    gMusicSlots[slot].fadeState = eMusicFadeIn;
}

void CSound::PlayMusicNow(s4 track)
{
    if (!MusicOn())
    {
        return;
    }
    s4 slot = TakeNextSlot();
    mCurrentTrack = track;
    gMusicSlots[slot].fadeState = eMusicFadeSteady;
    StartMusicSlot(track, slot);
    // Needed because StartMusicSlot leaves the stream muted and a steady slot gets no volume from
    // Update.
    SetMusicSlotVolume(slot, MAX_VOLUME);
}

// Plays the given path once instead of looping, and leaves mCurrentTrack as it was.
void CSound::PlayMusicFile(const char* path)
{
    if (!MusicOn())
    {
        return;
    }
    s4 slot = TakeNextSlot();
    gMusicSlots[slot].fadeState = eMusicFadeSteady;
    CloseMusicSlot(slot);
    HSTREAM stream = AIL_open_stream(mDriver, path, 0);
    gMusicSlots[slot].stream = stream;
    AIL_set_stream_loop_count(stream, 1);
    AIL_start_stream(stream);
    SetMusicSlotVolume(slot, MAX_VOLUME);
}

// Needs music to have been started before. The level climbs from 0 here too; Update inverts it and
// closes the stream at the end.
void CSound::FadeOutMusic()
{
    if (!MusicOn())
    {
        return;
    }
    VASSERT(mLastChannel != -1);
    gMusicSlots[mLastChannel].level.store(MIN_VOLUME, std::memory_order_relaxed);
    gMusicSlots[mLastChannel].fadeState = eMusicFadeOut;
}

// Closes the slot used last at once. An earlier track still fading out in another slot carries on
// until Update closes it.
void CSound::StopMusic()
{
    if (!MusicOn())
    {
        return;
    }
    VASSERT(mLastChannel != -1);
    gMusicSlots[mLastChannel].fadeState = eMusicFadeSteady;
    CloseMusicSlot(mLastChannel);
}

// There is one voice stream, so a new one cuts off the last. It plays once at full volume,
// independent of the music and effects master volumes, but needs music to be on.
void CSound::PlayStream(const char* path)
{
    if (!MusicOn())
    {
        return;
    }
    if (mVoiceStream != nullptr)
    {
        AIL_close_stream(mVoiceStream);
    }
    mVoiceStream = AIL_open_stream(mDriver, path, 0);
    AIL_set_stream_loop_count(mVoiceStream, 1);
    AIL_start_stream(mVoiceStream);
    AIL_set_stream_volume_pan(mVoiceStream, 1.0f, CENTRE_PAN);
}

// Slots that are part way through a fade are skipped, since Update applies the new master volume
// to them on its next pass.
void CSound::SetMusicVolume(s4 val)
{
    VASSERT(val <= MAX_VOLUME);
    mMusicVolume = val;
    for (s4 slot = 0; slot < MUSIC_SLOTS; ++slot)
    {
        const TMusicSlot& music = gMusicSlots[slot];
        // A slot that has faded out is silent until Update closes it, whatever the volume.
        bool full = music.level.load(std::memory_order_relaxed) == MAX_VOLUME &&
                    music.fadeState != eMusicFadeOut;
        if (music.stream != nullptr && full)
        {
            SetMusicSlotVolume(slot, MAX_VOLUME);
        }
    }
}

// Applies to samples started or adjusted from now on; a sample already playing keeps its volume
// until SetChannelVolumePan is called for it.
void CSound::SetSfxVolume(s4 val)
{
    VASSERT(val <= MAX_VOLUME);
    mSfxVolume = val;
}

void CSound::Update()
{
    if (!MusicOn())
    {
        return;
    }
    for (s4 slot = 0; slot < MUSIC_SLOTS; ++slot)
    {
        // Read once, so the volume set and the test for the end use the same level even if the
        // timer raises it in between.
        s4 level = gMusicSlots[slot].level.load(std::memory_order_relaxed);
        switch (gMusicSlots[slot].fadeState)
        {
        case eMusicFadeOut:
            // The rising level is turned into a falling volume: level 40 gives 87, and level 127
            // gives 0, at which point the stream is closed and the slot becomes steady.
            SetMusicSlotVolume(slot, MAX_VOLUME - level);
            if (level == MAX_VOLUME)
            {
                CloseMusicSlot(slot);
            }
            break;
        case eMusicFadeIn:
            SetMusicSlotVolume(slot, level);
            break;
        default:
            break;
        }
    }
}
