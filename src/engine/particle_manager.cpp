// The particle manager at run time: its construction, the instance slots and their handles,
// the per-update emission along each emitter's segment, and the end of finished effects.
#include "engine/particle_manager.h"

#include "engine/particle_buffer.h"
#include "kernel/random.h"
#include "kernel/report.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
// Runs effect instances and feeds the particles they emit into an additive and an alpha-blended
// pool. Live instances are packed at the front of mInstances, while mHandles maps a caller's
// handle to the current slot, with -1 for a free handle. Ending an instance moves the last one
// into its slot and redirects that one's handle, so handles stay valid but instance pointers do
// not. Each update emits, advances the clocks, retires finished effects and then advances both
// pools. The random draws for emission come from the manager's own seed.
constexpr u32 FRACTION_MASK = 0xFFF;
// Equal to the largest masked draw, so a fraction can be exactly 0 and exactly 1.
constexpr float FRACTION_SCALE = 4095.0f;
constexpr s32 MAX_LIFE = 255;
constexpr u32 CHANNEL_MASK = 0xFF;

// Gives the values that hold when a file leaves a tag out. Fields not named after the memset stay
// 0, among them the type, which sends particles to the additive pool.
void SetParticleDefDefaults(TParticleDef* def)
{
    memset(def, 0, sizeof(*def));
    for (float& v : def->velBase)
    {
        v = 1.0f;
    }
    def->sizeBase = 1.0f;
    def->rBase = def->gBase = def->bBase = 255;
    def->lifeBase = 30;
    def->sizeDelta = 1.0f;
    def->emission = 1.0f;
}

// A float truncated toward zero, kept within the range of a signed 32-bit value (0 for NaN).
s32 Truncate(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
    {
        return 0;
    }
    // As a float this constant is 2147483648, and the next lower float is 2147483520, so whatever
    // passes both tests fits an s32.
    if (value >= 2147483647.0f)
    {
        return INT_MAX;
    }
    if (value <= -2147483648.0f)
    {
        return INT_MIN;
    }
    return s32(value);
}

// The low 8 bits of a sum, as a signed step.
s8 LowByte(s64 value)
{
    // Wraps instead of limiting: 100 stays 100, 200 becomes -56 and 256 becomes 0.
    return s8(u8(u64(value) & CHANNEL_MASK));
}

bool EmitsAt(const TEffectDef& effect, u32 slot, float time)
{
    if (effect.timingCounts[slot] == 0)
    {
        return true;
    }
    for (u32 t = 0; t < effect.timingCounts[slot]; ++t)
    {
        // Both ends belong to the window, so one from 0 to 0 still emits at the very start.
        if (effect.timings[slot][t].start <= time && time <= effect.timings[slot][t].end)
        {
            return true;
        }
    }
    return false;
}
} // namespace

CParticleManager::CParticleManager(u32 maxInstances, const char* fileName, const char* folder,
                                   u32 capacity)
    : mAdditive(nullptr), mAlpha(nullptr), mParticleDefCount(0), mCapacity(capacity),
      mInstances(nullptr), mHandles(nullptr), mActiveCount(0), maxInstances(maxInstances),
      mEndCallback(nullptr), mEmitterDefCount(0), mEffectCount(0), mSeed(u32(uintptr_t(this)))
{
    // Must come before the file is read, since the reader leaves fields without a tag untouched.
    for (TParticleDef& def : mParticleDefs)
    {
        SetParticleDefDefaults(&def);
    }
    memset(mEmitterDefs, 0, sizeof(mEmitterDefs));
    memset(mEffectDefs, 0, sizeof(mEffectDefs));
    strcpy(mAdditivePage, DEFAULT_ADDITIVE_PAGE);
    strcpy(mAlphaPage, DEFAULT_ALPHA_PAGE);

    char path[MAX_PATH];
    if (folder != nullptr)
    {
        snprintf(path, sizeof(path), "%s\\%s", folder, fileName);
    }
    else
    {
        snprintf(path, sizeof(path), "%s", fileName);
    }
    u32 tiles0 = PARTICLE_DEFAULT_TILES;
    u32 tiles1 = PARTICLE_DEFAULT_TILES;
    // Opened only to learn whether it exists. Without the file the tables stay empty and
    // StartEffect refuses every effect.
    FILE* file = fopen(path, "r");
    if (file != nullptr)
    {
        fclose(file);
        ReadEffectFile(path, &tiles0, &tiles1);
    }
    // Allocated once the file is read: a file refused by a fatal error leaves nothing behind
    // where the fatal error's end is caught (tests and fuzzers).
    mInstances = static_cast<TEffectInstance*>(calloc(maxInstances, sizeof(TEffectInstance)));
    mHandles = static_cast<s32*>(calloc(maxInstances, sizeof(s32)));
    // For a size of 0 calloc may return null, which is accepted when there are no instances.
    VASSERT((mInstances != nullptr && mHandles != nullptr) || maxInstances == 0);
    // The pools wait for the file because it may replace the page names and tile counts.
    mAdditive = new CParticleBuffer(capacity, mAdditivePage);
    mAdditive->mTiles = tiles0;
    mAlpha = new CParticleBuffer(capacity, mAlphaPage);
    mAlpha->mTiles = tiles1;
    mAlpha->mAlphaBlend = 1;
    // Needed even after calloc: a handle of 0 would mean slot 0, not a free handle. It also
    // touches both pools, so they must exist by now.
    Reset();
}

CParticleManager::~CParticleManager()
{
    free(mInstances);
    free(mHandles);
    delete mAlpha;
    delete mAdditive;
}

TParticleDef* CParticleManager::FindParticleDef(const char* name)
{
    const s32 index = FindParticleDefIndex(name);
    return index < 0 ? nullptr : &mParticleDefs[index];
}

// Returns the first match, ignoring case, or -1. The file reader stores this index in emitters, so
// definitions must not change places.
s32 CParticleManager::FindParticleDefIndex(const char* name)
{
    for (u32 i = 0; i < mParticleDefCount; ++i)
    {
        if (_stricmp(mParticleDefs[i].name, name) == 0)
        {
            return s32(i);
        }
    }
    return -1;
}

s32 CParticleManager::StartEffect(u32 effect, u32 userWord)
{
    if (effect >= mEffectCount || mActiveCount >= maxInstances)
    {
        return -1;
    }
    s32 handle = -1;
    // Takes the lowest free handle, so the handle of an ended effect is soon given out again and
    // an old copy of it may then name another effect.
    for (u32 h = 0; h < maxInstances && handle < 0; ++h)
    {
        if (mHandles[h] == -1)
        {
            handle = s32(h);
        }
    }
    if (handle < 0)
    {
        return -1;
    }
    mHandles[handle] = s32(mActiveCount);
    TEffectInstance* instance = &mInstances[mActiveCount++];
    // The slot may still hold an ended instance; clearing it resets the clock, the emission
    // remainders and the FX points.
    memset(instance, 0, sizeof(*instance));
    const TEffectDef& def = mEffectDefs[effect];
    instance->effect = effect;
    instance->userWord = userWord;
    instance->emitterCount = def.emitterCount;
    for (u32 i = 0; i < def.emitterCount; ++i)
    {
        const u32 index = def.emitters[i];
        // clang-format off
        VASSERT(index<MAX_EMITTER_DEFS);
        // clang-format on
        instance->states[i].particleCount = mEmitterDefs[index].particleCount;
        // The instance gets its own copy of the particle list, and UpdateInstance emits from that
        // copy.
        memcpy(instance->states[i].particles, mEmitterDefs[index].particles,
               sizeof(instance->states[i].particles));
    }
    return handle;
}

void CParticleManager::StopEffect(s32 handle)
{
    if (handle < 0 || u32(handle) >= maxInstances)
    {
        return;
    }
    const s32 slot = mHandles[handle];
    if (slot < 0 || u32(slot) >= mActiveCount)
    {
        return;
    }
    --mActiveCount;
    // With three active instances, stopping slot 0 moves slot 2 there, and the handle that held 2
    // is changed to 0 below. Stopping the last slot copies it onto itself.
    mInstances[slot] = mInstances[mActiveCount];
    for (u32 h = 0; h < maxInstances; ++h)
    {
        if (mHandles[h] == s32(mActiveCount))
        {
            mHandles[h] = slot;
        }
    }
    // Has to come after the loop: when the last slot is stopped, the loop matches this very handle
    // and writes the slot back into it. The end callback is not called for a stopped effect.
    mHandles[handle] = -1;
}

TEffectInstance* CParticleManager::GetEmitter(s32 handle)
{
    if (handle < 0 || u32(handle) >= maxInstances || mHandles[handle] < 0)
    {
        return nullptr;
    }
    // The pointer holds only until an instance is removed or the manager is reset, since the slot
    // may then belong to another effect. Keep the handle and ask again.
    return &mInstances[mHandles[handle]];
}

void CParticleManager::Update(float elapsed)
{
    for (u32 slot = 0; slot < mActiveCount; ++slot)
    {
        TEffectInstance* instance = &mInstances[slot];
        // Emission comes before the clock moves, so the first update sees time 0 and a window
        // starting there is not missed.
        UpdateInstance(instance);
        const TEffectDef& effect = mEffectDefs[instance->effect];
        instance->time += elapsed;
        if (instance->time > effect.maxTime && effect.loops)
        {
            // Subtracting instead of setting 0 keeps the overshoot: 10.25 in an effect of 10 goes
            // on from 0.25.
            instance->time -= effect.maxTime;
        }
    }
    u32 slot = 0;
    while (slot < mActiveCount)
    {
        const TEffectInstance& instance = mInstances[slot];
        const TEffectDef& effect = mEffectDefs[instance.effect];
        if (effect.loops || !(instance.time > effect.maxTime))
        {
            ++slot;
            continue;
        }
        if (mEndCallback != nullptr)
        {
            // Called while the instance still holds its slot and handle, and not for effects that
            // loop.
            mEndCallback(instance.userWord);
        }
        // The last instance now sits in this slot, so the index is not raised and that one is
        // tested next.
        RemoveInstance(slot);
    }
    // Runs after emission, so new particles are advanced once before they are first drawn, and one
    // born with life 0 is removed without being seen.
    mAdditive->Update();
    mAlpha->Update();
}

void CParticleManager::Render(CVDevice* device, const D3DXMATRIX* view)
{
    // The additive pool goes first, so alpha-blended particles cover it where they overlap.
    mAdditive->Render(device, view);
    mAlpha->Render(device, view);
}

// Drops all instances and particles without calling the end callback; the definitions remain.
// Handles given out earlier must not be used afterwards.
void CParticleManager::Reset()
{
    for (u32 h = 0; h < maxInstances; ++h)
    {
        mHandles[h] = -1;
    }
    mActiveCount = 0;
    mAdditive->mCount = 0;
    mAlpha->mCount = 0;
}

void CParticleManager::UpdateInstance(TEffectInstance* instance)
{
    const TEffectDef& effect = mEffectDefs[instance->effect];
    for (u32 i = 0; i < instance->emitterCount; ++i)
    {
        if (!EmitsAt(effect, i, instance->time))
        {
            continue;
        }
        const u32 index = effect.emitters[i];
        // clang-format off
        VASSERT(index<MAX_EMITTER_DEFS);
        // clang-format on
        TEmitterState& state = instance->states[i];
        if (state.particleCount == 0)
        {
            continue;
        }
        // The segment is fetched again in each emitting update, so the emitter follows moving FX
        // points. Without them, the start and end already in the state are used.
        if (instance->fxPoints != nullptr)
        {
            const TEmitterDef& emitter = mEmitterDefs[index];
            memcpy(state.start, instance->fxPoints->mPoints[emitter.start], sizeof(state.start));
            memcpy(state.end, instance->fxPoints->mPoints[emitter.end], sizeof(state.end));
        }
        for (u32 j = 0; j < state.particleCount; ++j)
        {
            const TParticleDef& def = mParticleDefs[state.particles[j]];
            // Fractions carry over between updates: an emission of 0.25 gives one particle every
            // fourth update, and 2.5 gives 2 and 3 in turn.
            state.accumulated[j] += def.emission;
            // More than a pool's worth in one update would only replace what was just born.
            for (u32 born = 0; state.accumulated[j] >= 1.0f && born < mCapacity; ++born)
            {
                EmitParticle(def, state.start, state.end);
                state.accumulated[j] -= 1.0f;
            }
        }
    }
}

void CParticleManager::EmitParticle(const TParticleDef& def, const float* start, const float* end)
{
    TParticle p = {};
    // One fraction serves all three axes, which puts the point on the segment; separate ones would
    // scatter it through the box around it.
    const float t = DrawFraction();
    p.x = start[0] + (end[0] - start[0]) * t;
    p.y = start[1] + (end[1] - start[1]) * t;
    p.z = start[2] + (end[2] - start[2]) * t;
    // The area is a full width centred on the point: 2 shifts it by -1 to 1.
    p.x += (DrawFraction() - 0.5f) * def.emissionArea[0];
    p.y += (DrawFraction() - 0.5f) * def.emissionArea[1];
    p.z += (DrawFraction() - 0.5f) * def.emissionArea[2];
    // Summed in 64 bits so that extreme file values cannot overflow before the limit to a byte is
    // applied.
    const s64 life = s64(def.lifeBase) + DrawUpTo(def.lifeRand);
    p.life = u8(life < 0 ? 0 : life > MAX_LIFE ? MAX_LIFE : life);
    const s32 fadeBase[4] = {def.rFadeBase, def.gFadeBase, def.bFadeBase, def.aFadeBase};
    const s32 fadeRand[4] = {def.rFadeRand, def.gFadeRand, def.bFadeRand, def.aFadeRand};
    for (u32 c = 0; c < 4; ++c)
    {
        p.fade[c] = LowByte(s64(fadeBase[c]) + DrawUpTo(fadeRand[c]));
    }
    s16* speed[3] = {&p.vx, &p.vy, &p.vz};
    for (u32 axis = 0; axis < 3; ++axis)
    {
        // The spread is centred on the base: a base of 1 with a spread of 0.5 gives 0.75 to 1.25
        // units per update, stored as 384 to 640.
        const float v = (DrawFraction() - 0.5f) * def.velRand[axis] + def.velBase[axis];
        *speed[axis] = s16(u16(u32(Truncate(v * PARTICLE_SPEED_UNITS))));
    }
    p.size =
        u16(u32(Truncate((DrawFraction() * def.sizeRand + def.sizeBase) * PARTICLE_SIZE_UNITS)));
    // A sizeDelta of 1 becomes 256, which keeps the size, and 1.5 becomes 384.
    p.sizeFactor = u16(u32(Truncate(def.sizeDelta * PARTICLE_SIZE_FACTOR_UNITS)));
    const s32 base[4] = {def.rBase, def.gBase, def.bBase, def.aBase};
    const s32 spread[4] = {def.rRand, def.gRand, def.bRand, def.aRand};
    u32 channels[4];
    for (u32 c = 0; c < 4; ++c)
    {
        // Wraps instead of limiting: 250 plus a draw of 10 becomes 4, so base and spread together
        // must stay within 255 for an even range.
        channels[c] = u32(u64(s64(base[c]) + DrawUpTo(spread[c])) & CHANNEL_MASK);
    }
    // The channels are held as red, green, blue, alpha and packed as 0xAARRGGBB; the mask above
    // keeps them from overlapping.
    p.colour = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
    const s64 tile = s64(def.texBase) + DrawUpTo(def.texRand);
    // Starts at the first eighth of the tile: tile 5 is frame 40.
    p.frame = u16(u64(tile) * PARTICLE_FRAMES_PER_TILE);
    p.frameStep = 0;
    // The signed byte holds -128 to 127, so gravity keeps its value only from -0.25 to just under
    // 0.25 units; 0.125 becomes 64.
    p.gravity = LowByte(Truncate(def.gravity * PARTICLE_SPEED_UNITS));
    ((def.type & PARTICLE_TYPE_ALPHA) != 0 ? mAlpha : mAdditive)->AddParticle(p);
}

void CParticleManager::RemoveInstance(u32 slot)
{
    if (slot >= mActiveCount)
    {
        return;
    }
    --mActiveCount;
    mInstances[slot] = mInstances[mActiveCount];
    for (u32 h = 0; h < maxInstances; ++h)
    {
        // This test must come first: when the last slot itself is removed both conditions match,
        // and the handle has to be freed, not redirected.
        if (mHandles[h] == s32(slot))
        {
            mHandles[h] = -1;
        }
        else if (mHandles[h] == s32(mActiveCount))
        {
            mHandles[h] = s32(slot);
        }
    }
}

float CParticleManager::DrawFraction()
{
    // Uses twelve bits from the upper half of the step, giving 4096 evenly spaced values.
    return float((RandomStep(&mSeed) >> 16) & FRACTION_MASK) / FRACTION_SCALE;
}

s32 CParticleManager::DrawUpTo(s32 n)
{
    // Drawn even when the spread is 0 or -1, so the number of random steps per particle does not
    // depend on its definition.
    const s64 draw = RandomValue(RandomStep(&mSeed));
    // A spread of -1 would divide by zero: it adds nothing instead.
    const s64 range = s64(n) + 1;
    // Both ends are included: for n = 9 the range is 10 and a draw of 27 gives 7. The 64-bit range
    // lets n be the largest s32 without overflow.
    return range == 0 ? 0 : s32(draw % range);
}
