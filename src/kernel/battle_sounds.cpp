// Positional and ambient battle sounds: which sample channel plays a sound tied to a place of the
// battle map, each channel's volume and pan from where that place lies relative to the listener
// (the battle camera), and the map's ambient sounds started near the listener, nearest first,
// again and again with random pauses. A sound fades with distance up to 5000 world units and
// drops to half volume straight behind the listener.
#include "kernel/battle_sounds.h"

#include "kernel/fast_math.h"
#include "kernel/game_random.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/sound.h"

#include <cstdlib>
#include <cstring>

// Starts battle sounds on sample channels and keeps their volume and pan matched to the listener.
// Each start takes a channel at zero volume, records what the sound follows in that channel's
// mSources slot, then calls UpdatePositionalSounds to work out the real volume and pan. The same
// function has to be called again for a channel as the listener or source moves, and it also frees
// the slot once the sample has ended. The listener vectors must therefore be set before anything
// is started. Sources are kept as borrowed pointers, so they must outlive their sounds.
TBattleSoundHooks gBattleSoundHooks = {};

namespace
{
// World units per map square, so the audible range of 5000 units is 156.25 squares.
constexpr float SQUARE_SIZE = 32.0f;
constexpr float BEHIND_FADE = 0.5f;
// New samples start silent so that nothing is heard at a wrong volume or pan before the first
// refresh.
constexpr s4 NEW_SOUND_VOLUME = 0;
constexpr u32 AMBIENT_DELAY_MASK = 31;

float GroundHeight(float x, float y)
{
    // Without a hook the ground counts as flat at height 0.
    return gBattleSoundHooks.groundHeight != nullptr ? gBattleSoundHooks.groundHeight(x, y) : 0.0f;
}

// The square a channel's source stands on; false when the source cannot say.
bool SourceSquare(const TSoundSource& source, float* x, float* y)
{
    // Kinds are tested as bits, not for equality, because SOUND_SOURCE_HOLD may be set beside
    // them; HOLD alone gives no position.
    if ((source.kind & SOUND_SOURCE_POINT) != 0)
    {
        const float* point = static_cast<const float*>(source.source);
        *x = point[0];
        *y = point[1];
        return true;
    }
    if ((source.kind & SOUND_SOURCE_SQUAD) != 0)
    {
        const float* point = gBattleSoundHooks.squadPosition != nullptr
                                 ? gBattleSoundHooks.squadPosition(source.source)
                                 : nullptr;
        if (point == nullptr)
        {
            return false;
        }
        *x = point[0];
        *y = point[1];
        return true;
    }
    if ((source.kind & SOUND_SOURCE_AMBIENT) != 0)
    {
        const TAmbientSound* ambient = static_cast<const TAmbientSound*>(source.source);
        *x = float(ambient->x);
        *y = float(ambient->y);
        return true;
    }
    return false;
}

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross3(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The length of v, and v made a unit vector when it is not zero.
float NormaliseVector(float v[3])
{
    const float length = Length3(v);
    // A zero vector stays zero, which avoids a division by zero when the source is exactly at the
    // listener.
    if (length != 0.0f)
    {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
    return length;
}

// Whether a point in squares lies within the audible range of the listener (compared squared,
// so a point exactly at the range's edge is out).
bool InRange(const TBattleSounds* sounds, float x, float y)
{
    // Square y runs along negative world z, and world y is height: square (10, 20) lies at x =
    // 320, z = -640.
    const float d[3] = {x * SQUARE_SIZE - sounds->mListenerPos[0],
                        GroundHeight(x, y) - sounds->mListenerPos[1],
                        -y * SQUARE_SIZE - sounds->mListenerPos[2]};
    return Dot3(d, d) < POSITIONAL_SOUND_RANGE * POSITIONAL_SOUND_RANGE;
}

void ReadAmbientSound(CParserFile& file, CParserChunk* chunk, TAmbientSound* sound,
                      const char* path)
{
    // Expects a zeroed sound, since numSfx is used as the running count of entries below.
    file.GetInt(chunk, "FREQ", &sound->freq);
    file.GetInt(chunk, "TIMER", &sound->countdown);
    s4 id = 0;
    while (file.GetInt(chunk, "SFX", &id))
    {
        // Checked before the write, because sfx has room for only four ids.
        if (sound->numSfx >= MAX_AMBIENT_SFX)
        {
            FatalError("Too many SFX entries for chunk %s\nin %s", chunk->Name(), path);
        }
        sound->sfx[sound->numSfx++] = id;
    }
    // PlayAmbientSounds takes a random number modulo numSfx, so a count of zero would divide by
    // zero there.
    if (sound->numSfx == 0)
    {
        FatalError("Failed to find any SFX in chunk %s\nfile: %s", chunk->Name(), path);
    }
    file.GetInt(chunk, "X", &sound->x);
    file.GetInt(chunk, "Y", &sound->y);
}
} // namespace

int CompareAmbientDistance(const void* a, const void* b)
{
    const s4 da = static_cast<const TAmbientCandidate*>(a)->distance2;
    const s4 db = static_cast<const TAmbientCandidate*>(b)->distance2;
    // Compares instead of subtracting, so large distances cannot overflow into the wrong sign.
    return da < db ? -1 : (da > db ? 1 : 0);
}

void CSound::LoadAmbientSounds(TBattleSounds* sounds, const char* path)
{
    // Cleared before the file is opened, so a map without one gets no ambient sounds rather than
    // those loaded earlier.
    memset(sounds->mAmbient, 0, sizeof(sounds->mAmbient));
    sounds->mNumAmbient = 0;
    CParserFile file(path, false);
    if (!file.mOpened)
    {
        return;
    }
    const u32 chunks = file.mChunks.NumElements();
    if (chunks > u32(MAX_AMBIENT_SOUNDS))
    {
        FatalError("Too many ambient sounds in %s, max is %d", path, MAX_AMBIENT_SOUNDS);
    }
    for (u32 i = 0; i < chunks; ++i)
    {
        ReadAmbientSound(file, file.mChunks[i], &sounds->mAmbient[i], path);
    }
    sounds->mNumAmbient = chunks;
}

void CSound::PlayAtPosition(TBattleSounds* sounds, const float* position, s4 id, u8 first, u8 end)
{
    // A sound out of range at its start takes no channel and is dropped, even if the listener
    // comes closer later.
    if (!InRange(sounds, position[0], position[1]))
    {
        return;
    }
    const s4 channel =
        PlaySampleOnChannel(first, end, id, NEW_SOUND_VOLUME, SOUND_PAN_CENTRE, false);
    if (channel < 0)
    {
        return;
    }
    sounds->mSources[channel].kind = SOUND_SOURCE_POINT;
    // Keeps the pointer, not the coordinates; the two floats are read again at each refresh.
    sounds->mSources[channel].source = position;
    UpdatePositionalSounds(sounds, channel);
}

void CSound::PlayAtSquad(TBattleSounds* sounds, const void* squad, s4 id, u8 channel)
{
    const float* position = gBattleSoundHooks.squadPosition != nullptr
                                ? gBattleSoundHooks.squadPosition(squad)
                                : nullptr;
    if (position == nullptr || !InRange(sounds, position[0], position[1]))
    {
        return;
    }
    const s4 played = PlaySampleOnChannel(channel, SOUND_ONE_CHANNEL, id, NEW_SOUND_VOLUME,
                                          SOUND_PAN_CENTRE, false);
    if (played < 0)
    {
        return;
    }
    // Assigning kind drops any other bits the slot held, so a HOLD bit has to be set after this
    // call.
    sounds->mSources[played].kind = SOUND_SOURCE_SQUAD;
    sounds->mSources[played].source = squad;
    UpdatePositionalSounds(sounds, played);
}

void CSound::UpdatePositionalSounds(TBattleSounds* sounds, s4 channel)
{
    TSoundSource& source = sounds->mSources[channel];
    if (source.source == nullptr)
    {
        return;
    }
    // Frees the slot of an ended sample; otherwise PlayAmbientSounds would go on treating its
    // ambient sound as playing.
    if (!IsChannelPlaying(channel))
    {
        source.kind = 0;
        source.source = nullptr;
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    // With no position to be had, the channel keeps its last volume and pan.
    if (!SourceSquare(source, &x, &y))
    {
        return;
    }
    float d[3] = {x * SQUARE_SIZE - sounds->mListenerPos[0],
                  GroundHeight(x, y) - sounds->mListenerPos[1],
                  -y * SQUARE_SIZE - sounds->mListenerPos[2]};
    // Leaves d as a unit vector, which the dot products below rely on, and keeps the true distance
    // for the volume.
    const float distance = NormaliseVector(d);
    float forward[3] = {sounds->mListenerForward[0], sounds->mListenerForward[1],
                        sounds->mListenerForward[2]};
    NormaliseVector(forward);
    // Falls linearly: 2500 units away gives half of MAX_VOLUME. A followed source can move past
    // the range, hence the clamp at 0.
    float volume = (POSITIONAL_SOUND_RANGE - distance) / POSITIONAL_SOUND_RANGE * float(MAX_VOLUME);
    volume = volume < 0.0f ? 0.0f : volume;
    // The cosine of the angle off the view direction: -1 straight behind halves the volume, -0.5
    // leaves three quarters, and sources ahead are not reduced.
    const float facing = Dot3(forward, d);
    if (facing < 0.0f)
    {
        volume *= 1.0f + BEHIND_FADE * facing;
    }
    float side[3];
    // The operand order decides which way side points; swapping it would mirror the pan.
    Cross3(sounds->mListenerUp, forward, side);
    NormaliseVector(side);
    const float s = Dot3(side, d);
    // s runs from -1 to 1, giving a pan from 0 to twice SOUND_PAN_CENTRE; a source straight ahead,
    // behind or at the listener gives the centre.
    SetChannelVolumePan(channel, s4(volume), s4((s + 1.0f) * float(SOUND_PAN_CENTRE)));
}

void CSound::PlayAmbientSounds(TBattleSounds* sounds)
{
    // Converts the listener to whole squares, undoing the negated z, so that it compares with the
    // squares of the ambient sounds.
    const s4 listenerX = s4(sounds->mListenerPos[0]) / s4(SQUARE_SIZE);
    const s4 listenerY = -(s4(sounds->mListenerPos[2]) / s4(SQUARE_SIZE));
    TAmbientCandidate candidates[MAX_AMBIENT_SOUNDS];
    u4 count = 0;
    for (u4 i = 0; i < sounds->mNumAmbient; ++i)
    {
        TAmbientSound& ambient = sounds->mAmbient[i];
        if (ambient.countdown != 0)
        {
            continue;
        }
        const s4 dx = ambient.x - listenerX;
        const s4 dy = ambient.y - listenerY;
        // Squared distance in squares is enough for sorting: offsets of 3 and 4 give 25.
        candidates[count++] = {&ambient, dx * dx + dy * dy};
    }
    qsort(candidates, count, sizeof(candidates[0]), CompareAmbientDistance);
    count = count < AMBIENT_STARTS_PER_FRAME ? count : AMBIENT_STARTS_PER_FRAME;
    for (u4 i = 0; i < count; ++i)
    {
        TAmbientSound* ambient = candidates[i].sound;
        bool playing = false;
        for (s4 c = FIRST_AMBIENT_CHANNEL; c < AMBIENT_END_CHANNEL; ++c)
        {
            const TSoundSource& source = sounds->mSources[c];
            // Relies on the channels having been refreshed, since an ended sound still counts as
            // playing until its slot is cleared.
            playing |= (source.kind & SOUND_SOURCE_AMBIENT) != 0 && source.source == ambient;
        }
        if (playing)
        {
            continue;
        }
        const s4 id = ambient->sfx[GameRandom() % u32(ambient->numSfx)];
        const bool loops = ambient->freq == AMBIENT_LOOPS;
        const s4 channel = PlaySampleOnChannel(u8(FIRST_AMBIENT_CHANNEL), u8(AMBIENT_END_CHANNEL),
                                               id, NEW_SOUND_VOLUME, SOUND_PAN_CENTRE, loops);
        // No free channel leaves countdown at 0, so the sound is a candidate again on the next
        // call.
        if (channel < 0)
        {
            continue;
        }
        sounds->mSources[channel].kind = SOUND_SOURCE_AMBIENT;
        sounds->mSources[channel].source = ambient;
        UpdatePositionalSounds(sounds, channel);
        // The pause counts from the start of the play: a freq of 100 gives 100 to 131 ticks. A
        // looping sound stays at 0 and is held back by the playing test instead.
        ambient->countdown = loops ? 0 : ambient->freq + s4(GameRandom() & AMBIENT_DELAY_MASK);
        ambient->sequence = sounds->mSequence++;
    }
}
