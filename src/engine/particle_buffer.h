// CParticleBuffer: a fixed pool of simple particles on one texture page, drawn as camera-facing
// squares through the device's shared quad vertex buffer and its pre-filled quad indices. A
// particle is born whole (by a particle manager's emitter, or by the blood layer) and then lives
// on its own: CParticleBuffer::Update advances every particle by one update (colour fade, tile
// step, growth, speed and gravity, life) and removes those whose life has run out by moving the
// last particle into their slot. A full pool replaces a random particle. Render draws the pool
// additively, alpha-blended or alpha-tested, in batches of as many squares as the shared buffer
// holds. No allocation happens after construction.
//
// One random generator, gParticleSeed, serves every pool (and the blood layer when it places
// particles itself); every pool's constructor restarts it from the tick count.
#pragma once

#include "engine/decal_render.h"
#include "kernel/types.h"

class CVDevice;
class CVTexture;

// Speeds and gravity are kept in 1/512 world unit per update, sizes in 1/128 world unit, size
// factors in 1/256, and the texture frame in eighths of a tile.
constexpr float PARTICLE_SPEED_UNITS = 512.0f;
constexpr float PARTICLE_SIZE_UNITS = 128.0f;
constexpr float PARTICLE_SIZE_FACTOR_UNITS = 256.0f;
constexpr u32 PARTICLE_FRAME_SHIFT = 3;
constexpr u32 PARTICLE_FRAMES_PER_TILE = 1u << PARTICLE_FRAME_SHIFT;
constexpr u32 PARTICLE_DEFAULT_TILES = 4;
// The largest tile count a page may have per row and per column.
constexpr u32 PARTICLE_MAX_TILES = 256;

struct TParticle
{
    float x, y, z;
    s16 vx, vy, vz; // 1/512 world unit per update
    s8 frameStep;   // change of frame per update
    s8 gravity;     // change of vy per update
    u16 size;       // half the square's edge, 1/128 world unit
    u16 sizeFactor; // size multiplier per update, 1/256 (256 keeps the size)
    u32 colour;     // 0xAARRGGBB
    s8 fade[4];     // change of red, green, blue, alpha per update
    u16 frame;      // texture tile x 8
    u8 life;        // updates left
};
static_assert(sizeof(TParticle) == 36);

extern u32 gParticleSeed;

class CParticleBuffer : public CVDecalRender
{
public:
    // A pool of capacity particles (a power of two) on the page, taken from the texture cache
    // under the folder current now; restarts gParticleSeed from the tick count.
    CParticleBuffer(u32 capacity, const char* pageName);
    ~CParticleBuffer() override;
    CParticleBuffer(const CParticleBuffer&) = delete;
    CParticleBuffer& operator=(const CParticleBuffer&) = delete;

    // Stores a copy at the end, or over a random particle when the pool is full.
    void AddParticle(const TParticle& particle);
    // One update of every particle; a particle added with life n is removed by the (n + 1)th.
    void Update();
    // Draws every particle facing the camera whose view matrix is given; nothing (not even a
    // state) for an empty pool.
    void Render(CVDevice* device, const D3DXMATRIX* view) override;

    TParticle* mParticles; // particles 0 to mCount - 1 are alive
    u32 mCount;
    CVTexture* mPage; // from the texture cache, not owned
    u32 mCapacity;
    u32 mTiles;     // tiles per row and per column of the page, a power of two
    u8 mAlphaTest;  // alpha-tested, without blending
    u8 mAlphaBlend; // blended by source alpha instead of added

private:
    void SetDrawStates(CVDevice* device);
    void RestoreDrawStates(CVDevice* device);
};
