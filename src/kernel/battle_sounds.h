// TBattleSounds: the sound manager's record of which sample channel plays a sound tied to a place
// of the battle map, and where the listener is. One per battle, owned by the combat object of the
// battle model, made zeroed with it; the battle view writes the listener each frame and refreshes
// the channels, the battle model starts the sounds of its squads on channels 1 to 3.
#pragma once

#include "kernel/sound.h"
#include "kernel/types.h"

constexpr s4 MAX_AMBIENT_SOUNDS = 8;
constexpr s4 MAX_AMBIENT_SFX = 4;

// What a channel's source is (bits of TSoundSource::kind).
constexpr u4 SOUND_SOURCE_POINT = 1;   // two floats x, y in squares, read at every refresh
constexpr u4 SOUND_SOURCE_SQUAD = 2;   // a battle squad, followed by its position
constexpr u4 SOUND_SOURCE_HOLD = 4;    // kept by the battle model until its sample ends
constexpr u4 SOUND_SOURCE_AMBIENT = 8; // a TAmbientSound

// One fixed sound source of the map.
struct TAmbientSound
{
    s4 sfx[MAX_AMBIENT_SFX];
    s4 numSfx;
    s4 x; // square
    s4 y;
    s4 freq;      // base pause between plays in UI ticks, -1 loops
    s4 countdown; // UI ticks until it may play again
    u4 sequence;  // the ambient start count at its last start
};

// What one channel plays.
struct TSoundSource
{
    u4 kind;            // SOUND_SOURCE_* bits, 0 when free
    const void* source; // the thing the sound follows, or null
    s4 soundKind;       // kept for the battle model
};

struct TBattleSounds
{
    TAmbientSound mAmbient[MAX_AMBIENT_SOUNDS];
    u4 mNumAmbient;
    u4 mSequence;
    TSoundSource mSources[MAX_CHANNELS];
    float mListenerPos[3]; // world units
    float mListenerForward[3];
    float mListenerUp[3];
};

// What the positional sounds need of the battle above the core library, installed by the battle
// view while a battle is loaded: the ground height at a point in squares (points off the map
// take the nearest edge), and the position in squares of a squad a sound follows.
struct TBattleSoundHooks
{
    float (*groundHeight)(float x, float y);
    const float* (*squadPosition)(const void* squad);
};
extern TBattleSoundHooks gBattleSoundHooks;

// The audible range of positional sounds, world units.
constexpr float POSITIONAL_SOUND_RANGE = 5000.0f;
constexpr s4 FIRST_AMBIENT_CHANNEL = 4;
constexpr s4 AMBIENT_END_CHANNEL = 8;
// Ambient sounds started in one frame at most.
constexpr u4 AMBIENT_STARTS_PER_FRAME = 2;
// An ambient sound's FREQ that loops without end.
constexpr s4 AMBIENT_LOOPS = -1;

// The order of ambient candidates: the smaller squared distance first.
struct TAmbientCandidate
{
    TAmbientSound* sound;
    s4 distance2;
};
int CompareAmbientDistance(const void* a, const void* b);
