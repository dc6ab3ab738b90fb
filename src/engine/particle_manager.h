// CParticleManager: the particle effects of one effect definition file (".FXF"), the running
// instances of its effects, and the two particle pools they emit into: one additive on the page
// TEX0, one alpha-blended on the page TEX1.
//
// The file is a chunked text file of three kinds of definitions, each referring only to those
// defined before it:
// - a particle definition (a chunk with a plain name): how one particle is born (colour and
//   fade, speed, size and growth, life, texture tile, gravity, page) and how many are born per
//   update (fractions accumulate);
// - an emitter definition ("$" chunks): a segment between two of a model's 32 FX points
//   (START and END) along which up to 4 kinds of particle are born;
// - an effect definition ("%" chunks): up to 8 emitters, each emitting all the time or only
//   within up to 32 time windows ("<EMITTER><n>>" opens window n, "<EMITTER><n><" closes it),
//   a length (MAXTIME) and whether it starts over at its end (LOOPS).
// Effects are numbered in file order from 0; owners start them by number. The global chunk
// names the two pages (TEX0, TEX1) and their tile counts (TILES0, TILES1). Errors in a file stop
// the program with the file, chunk or value named; unknown tags are only logged; a missing file
// gives a manager that starts nothing. Definitions past a table's end are left out with a
// warning, and FX points outside 0 to 31 are refused.
//
// A started effect is an instance in a dense array, found through a handle that stays valid
// while it runs (instances move when others end). The owner places its emitters right after the
// start (CParticleManager::GetEmitter): the segment ends directly, or a model's FX-point table,
// read again at every update. Each update (1/30 s) every emitter slot in one of its windows
// emits, then the instance's time advances; a looping effect wraps at its length, any other
// ends in the first update after which its time exceeds its length, reporting the owner's word
// through mEndCallback. The pools age their particles independently of the effects: a stopped
// effect's particles fade out by their own life. Emission draws from the manager's own
// generator, in a fixed order per particle. No allocation happens after construction.
#pragma once

#include "engine/node_visitor.h"
#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

class CParticleBuffer;
class CVDevice;
class CParserChunk;
class CParserFile;

constexpr u32 MAX_PARTICLE_DEFS = 128;
constexpr u32 MAX_EMITTER_DEFS = 128;
constexpr u32 MAX_EFFECTS_COUNT = 32;
constexpr u32 MAX_PARTICLES_PER_EMITTER = 4;
constexpr u32 MAX_EMITTERS_IN_EFFECT = 8;
constexpr u32 MAX_EMITTER_TIMINGS = 32;
// A definition's name field, terminator included.
constexpr u32 PARTICLE_DEF_NAME_SIZE = 32;
// A page name field, terminator included.
constexpr u32 PARTICLE_PAGE_NAME_SIZE = 64;
// The FX points of a model an emitter's segment may join.
constexpr u32 MAX_FX_POINTS = FX_POINT_COUNT;
constexpr const char* DEFAULT_ADDITIVE_PAGE = "FXTexturePage.DDS";
constexpr const char* DEFAULT_ALPHA_PAGE = "AlphaTexturePage.DDS";
// The update every owner advances its managers by.
constexpr float PARTICLE_UPDATE_SECONDS = 1.0f / 30.0f;
// Bit 0 of a particle definition's type: born into the alpha-blended pool on TEX1.
constexpr s32 PARTICLE_TYPE_ALPHA = 1;

struct TParticleDef
{
    char name[PARTICLE_DEF_NAME_SIZE];
    float velBase[3];
    float velRand[3];
    float sizeBase;
    float sizeRand;
    s32 rBase, gBase, bBase, aBase;
    s32 rRand, gRand, bRand, aRand;
    s32 texBase;
    s32 texRand;
    s32 texWalk; // kept as read; particles start with a tile step of 0
    s32 rFadeBase, gFadeBase, bFadeBase, aFadeBase;
    s32 rFadeRand, gFadeRand, bFadeRand, aFadeRand;
    s32 lifeBase;
    s32 lifeRand;
    float sizeDelta;
    float gravity;
    float emission; // particles per update
    float emissionArea[3];
    s32 type;
};

struct TEmitterDef
{
    char name[PARTICLE_DEF_NAME_SIZE];
    u32 start; // FX point of the segment's start
    u32 end;   // FX point of its end
    u32 particleCount;
    u32 particles[MAX_PARTICLES_PER_EMITTER];
};

struct TEmitterTiming
{
    float start;
    float end;
};

struct TEffectDef
{
    char name[PARTICLE_DEF_NAME_SIZE];
    u32 emitterCount;
    u32 emitters[MAX_EMITTERS_IN_EFFECT];
    TEmitterTiming timings[MAX_EMITTERS_IN_EFFECT][MAX_EMITTER_TIMINGS];
    float maxTime;
    u32 timingCounts[MAX_EMITTERS_IN_EFFECT]; // 0: the slot emits all the time
    bool loops;
};

struct TEmitterState
{
    u32 particleCount;
    float start[3]; // the segment along which particles are born, in world units
    float end[3];
    u32 particles[MAX_PARTICLES_PER_EMITTER];
    float accumulated[MAX_PARTICLES_PER_EMITTER];
};

struct TEffectInstance
{
    u32 effect;
    float time; // seconds since the start, wrapped for looping effects
    u32 emitterCount;
    TEmitterState states[MAX_EMITTERS_IN_EFFECT];
    CVFxPointVisitor* fxPoints; // the emitters follow these points when set
    u32 userWord;
};

typedef void (*TParticleEndCallback)(u32 userWord);

class CParticleManager
{
public:
    // Reads folder\fileName (or fileName without a folder) when it exists and makes both pools of
    // capacity particles on its pages, under the texture folder current now.
    CParticleManager(u32 maxInstances, const char* fileName, const char* folder, u32 capacity);
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Reads the definition file into the page names and the tables; tiles0 and tiles1 get 4,
    // then the file's TILES0 and TILES1.
    void ReadEffectFile(const char* fileName, u32* tiles0, u32* tiles1);
    // The first particle definition read so far of that name, any case; null or -1 without one.
    TParticleDef* FindParticleDef(const char* name);
    s32 FindParticleDefIndex(const char* name);

    // A handle of the started effect, or -1 when the number is unknown or no slot is free.
    s32 StartEffect(u32 effect, u32 userWord);
    // Ends the effect at once, without the callback; an invalid or free handle changes nothing.
    void StopEffect(s32 handle);
    // The running instance of a handle, or null.
    TEffectInstance* GetEmitter(s32 handle);
    // Advances every instance by elapsed seconds (emitting at its time before the step), ends
    // the finished ones, then advances both pools.
    void Update(float elapsed);
    // Draws the additive pool, then the alpha-blended one.
    void Render(CVDevice* device, const D3DXMATRIX* view);
    // No instance running, every handle free, both pools empty; no callbacks.
    void Reset();

    char mAdditivePage[PARTICLE_PAGE_NAME_SIZE];
    char mAlphaPage[PARTICLE_PAGE_NAME_SIZE];
    CParticleBuffer* mAdditive;
    CParticleBuffer* mAlpha;
    TParticleDef mParticleDefs[MAX_PARTICLE_DEFS];
    u32 mParticleDefCount;
    u32 mCapacity;
    TEffectInstance* mInstances;
    s32* mHandles; // slot of each handle, -1 when free
    u32 mActiveCount;
    u32 maxInstances;
    TParticleEndCallback mEndCallback;
    TEmitterDef mEmitterDefs[MAX_EMITTER_DEFS];
    u32 mEmitterDefCount;
    TEffectDef mEffectDefs[MAX_EFFECTS_COUNT];
    u32 mEffectCount;
    u32 mSeed;

private:
    void ReadPages(CParserFile* file, const char* fileName, u32* tiles0, u32* tiles1);
    void ReadParticleDef(CParserFile* file, CParserChunk* chunk);
    void ReadEmitterDef(CParserFile* file, CParserChunk* chunk, const char* fileName);
    void ReadEffectDef(CParserFile* file, CParserChunk* chunk);
    void ReadTimings(CParserFile* file, CParserChunk* chunk, TEffectDef* e, const char* emitter);
    void UpdateInstance(TEffectInstance* instance);
    void EmitParticle(const TParticleDef& def, const float* start, const float* end);
    void RemoveInstance(u32 slot);
    // A 12-bit draw from 0 to 1, and a 15-bit draw from 0 to n.
    float DrawFraction();
    s32 DrawUpTo(s32 n);
};
