// The blood layer: drops and splashes of fresh wounds, the hit records of bleeding men, their
// ageing and the ribbons drawn along their last samples.
#include "scenery/blood_render.h"

#include "engine/decal_render.h"
#include "engine/device.h"
#include "engine/particle_buffer.h"
#include "engine/squad.h"
#include "engine/texture_cache.h"
#include "kernel/game_random.h"
#include "kernel/random.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9math.h"
#include "scenery/layer_states.h"
#include "scenery/smoke_sprites.h"
#include "scenery/ui_ticks.h"

#include <cstring>

// Turns wounds into two effects: a spray of particles in mDrops and a textured ribbon through each
// bleeding man's recent samples. AddBlood records the samples in mHits, Update ages them and drops
// stale records, and Render rebuilds the ribbons' vertices from mHits on each call before it draws
// the particles. The vertex buffer is a scratch area that is refilled for every batch, so nothing
// in it outlives a draw.
CBloodRender* gBloodRender = nullptr;

namespace
{
constexpr DWORD BLOOD_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr u32 BLOOD_VERTICES_PER_QUAD = 6;
constexpr u32 MIN_DROPS = 10;
// Centres a 10-bit draw on zero: 0 to 1023 becomes -512 to 511.
constexpr s16 DROP_SPEED_BIAS = 512;
constexpr u32 WHITE = 0xFFFFFFFF;

struct TBloodVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};
// The same size serves as the buffer's stride, so padding or a new field would shift every vertex
// after the first.
static_assert(sizeof(TBloodVertex) == BLOOD_VERTEX_SIZE, "the ribbon vertex");

// The drop and splash templates of a wound.
constexpr TParticle DROP = {0, 0, 0, 0, 0, 0, 2, -70, 550, 256, WHITE, {0, 0, 0, 0}, 0, 15};
constexpr TParticle SPLASH = {0, 0, 0, 0, 0, 0, 2, 0, 975, 256, WHITE, {0, 0, 0, 0}, 0, 15};

// The bits from 16 up of the next draw of the shared cosmetic generator.
u32 Draw()
{
    return RandomStep(&gRandomSeed) >> 16;
}

// In depth mode the shade travels in the vertex colour with alpha forced to opaque; Render then
// selects that colour instead of the texture's.
TBloodVertex Corner(const float* point, float u, float v, bool depth)
{
    const u32 colour = depth ? 0xFF000000u | DepthShade(point[0], point[1], point[2]) : WHITE;
    return {point[0], point[1], point[2], colour, u, v};
}
} // namespace

CBloodRender::CBloodRender(CVDevice* device)
    : mDevice(device), mRibbonTexture(GetTexture(BLOOD_RIBBON_TEXTURE, 0, -1, false)),
      mDrops(new CParticleBuffer(BLOOD_DROP_CAPACITY, BLOOD_DROP_PAGE))
{
    mDrops->mAlphaTest = 1;
    // Memory of the default pool does not survive a device reset, hence the registration. If
    // creation fails, the particles still work, as Render skips just the ribbons when the buffer
    // is null.
    if (SUCCEEDED(device->mD3DDevice->CreateVertexBuffer(
            BLOOD_RIBBON_QUADS * BLOOD_VERTICES_PER_QUAD * BLOOD_VERTEX_SIZE,
            D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, BLOOD_FVF, D3DPOOL_DEFAULT, &mVertexBuffer,
            nullptr)))
    {
        CVDevice::RegisterVB(&device->mResetRegistry, &mVertexBuffer);
    }
}

CBloodRender::~CBloodRender()
{
    delete mDrops;
    mDevice->ReleaseVB(&mVertexBuffer);
}

void CBloodRender::Spray(const float* at)
{
    // Four random bits plus the minimum give 10 to 25 drops.
    const u32 drops = ((Draw() & 0xF) + MIN_DROPS);
    for (u32 i = 0; i < drops; ++i)
    {
        TParticle drop = DROP;
        drop.x = at[0];
        drop.y = at[1];
        drop.z = at[2];
        drop.vx = s16(s16(Draw() & 0x3FF) - DROP_SPEED_BIAS);
        drop.vy = s16(s16(Draw() & 0x3FF) - DROP_SPEED_BIAS);
        drop.vz = s16(s16(Draw() & 0x3FF) - DROP_SPEED_BIAS);
        if (mDrops->mCount < mDrops->mCapacity)
        {
            mDrops->mParticles[mDrops->mCount++] = drop;
        }
        else
        {
            // With the pool full, a drop overwrites a random older particle. The AND keeps the
            // index at or below mCapacity - 1, but it can reach every slot only if the capacity is
            // a power of two.
            mDrops->mParticles[(mDrops->mCapacity - 1) & (Draw() & RANDOM_VALUE_MASK)] = drop;
        }
    }
    TParticle splash = SPLASH;
    splash.x = at[0];
    splash.y = at[1];
    splash.z = at[2];
    mDrops->AddParticle(splash);
}

void CBloodRender::AddBlood(const float sample[BLOOD_SAMPLE_POINTS][3], CVSquad* squad, u32 man)
{
    u32& flags = squad->mManFlags[man];
    if (flags & SQUAD_MAN_FRESH_WOUND)
    {
        Spray(sample[0]);
        // Clears every flag outside the mask, not just the wound's own bit.
        flags &= BLOOD_KEPT_FLAGS;
    }
    TBloodSample fresh;
    memcpy(fresh.points, sample, sizeof(fresh.points));
    // A man has at most one record, because a new one is added only when this search finds none.
    for (u32 i = 0; i < mHits.NumElements(); ++i)
    {
        TBloodHit& hit = mHits[i];
        if (hit.squad == squad && hit.man == man)
        {
            // Index 0 is the newest sample, so the others move up one place and the oldest falls
            // off a full record. The ranges overlap, which calls for memmove; the length for the
            // ages is in bytes and relies on one byte per age.
            memmove(&hit.samples[1], &hit.samples[0], sizeof(TBloodSample) * (BLOOD_SAMPLES - 1));
            memmove(&hit.ages[1], &hit.ages[0], BLOOD_SAMPLES - 1);
            hit.samples[0] = fresh;
            hit.ages[0] = 0;
            if (hit.count < BLOOD_SAMPLES)
            {
                ++hit.count;
            }
            return;
        }
    }
    // A record with one sample draws nothing yet: a ribbon segment needs two.
    TBloodHit hit = {};
    hit.squad = squad;
    hit.man = man;
    hit.count = 1;
    hit.samples[0] = fresh;
    mHits.Add(hit);
}

void CBloodRender::Update()
{
    // Ribbons age by interface ticks, while the drops are updated on every call.
    if (UITickedThisFrame())
    {
        u32 i = 0;
        while (i < mHits.NumElements())
        {
            TBloodHit& hit = mHits[i];
            for (u32 s = 0; s < hit.count; ++s)
            {
                ++hit.ages[s];
            }
            // The newest sample has the lowest age, so once it expires the whole record is stale.
            // A man who keeps bleeding resets ages[0] to 0 through AddBlood and keeps his ribbon.
            if (hit.ages[0] >= BLOOD_RIBBON_TICKS)
            {
                // The index stays put, since another record may now occupy this place.
                mHits.RemoveAt(i);
            }
            else
            {
                ++i;
            }
        }
    }
    mDrops->Update();
}

bool CBloodRender::Lock(void** data)
{
    // Discarding hands back fresh memory, so a batch the device is still drawing is not
    // overwritten. The contents start undefined and must be written from the beginning.
    if (SUCCEEDED(mVertexBuffer->Lock(0, 0, data, D3DLOCK_DISCARD)))
    {
        return true;
    }
    DebugPrint("FAILED LOCK....");
    return SUCCEEDED(mVertexBuffer->Lock(0, 0, data, D3DLOCK_DISCARD));
}

void CBloodRender::DrawQuads(u32 quads)
{
    // Each quad is two triangles of six vertices in all: 3 quads make 6 triangles from 18
    // vertices.
    const HRESULT result = mDevice->mD3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * quads);
    if (FAILED(result))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
    }
}

void CBloodRender::DrawRibbons()
{
    const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
    void* data = nullptr;
    if (!Lock(&data))
    {
        return;
    }
    TBloodVertex* out = static_cast<TBloodVertex*>(data);
    u32 quads = 0;
    for (u32 i = 0; i < mHits.NumElements(); ++i)
    {
        const TBloodHit& hit = mHits[i];
        // Joins neighbouring samples, so a record of 4 samples gives 3 quads.
        for (u32 k = 0; hit.count >= 2 && k + 1 < hit.count; ++k)
        {
            // A full buffer is unlocked, drawn and locked again, with the write pointer back at
            // the start, so the number of ribbons is not limited by the buffer's size.
            if (quads == BLOOD_RIBBON_QUADS)
            {
                mVertexBuffer->Unlock();
                DrawQuads(quads);
                quads = 0;
                if (!Lock(&data))
                {
                    return;
                }
                out = static_cast<TBloodVertex*>(data);
            }
            const float u0 = float(k) * BLOOD_CELL;
            const float u1 = u0 + BLOOD_CELL;
            // The whole ribbon uses one row of the texture, chosen by its length and the age of
            // its newest sample: 4 samples at age 3 give row 4 - 2 + 3 = 5. The column follows the
            // segment, with k = 0 at the newest end.
            const float t0 = float(hit.count - 2 + hit.ages[0]) * BLOOD_CELL;
            const float t1 = t0 + BLOOD_CELL;
            const float* a0 = hit.samples[k].points[0];
            const float* b0 = hit.samples[k].points[1];
            const float* a1 = hit.samples[k + 1].points[0];
            const float* b1 = hit.samples[k + 1].points[1];
            *out++ = Corner(a0, u0, t0, depth);
            *out++ = Corner(b0, u0, t1, depth);
            *out++ = Corner(b1, u1, t1, depth);
            *out++ = Corner(a0, u0, t0, depth);
            *out++ = Corner(b1, u1, t1, depth);
            *out++ = Corner(a1, u1, t0, depth);
            ++quads;
        }
    }
    // The buffer has to be unlocked before the device draws from it.
    mVertexBuffer->Unlock();
    if (quads > 0)
    {
        DrawQuads(quads);
    }
}

void CBloodRender::Render()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    if (mVertexBuffer != nullptr)
    {
        const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
        mDevice->SetMaterial(mRibbonTexture, false);
        mDevice->SetAlphaTest(true);
        d3d->SetFVF(BLOOD_FVF);
        d3d->SetStreamSource(0, mVertexBuffer, 0, BLOOD_VERTEX_SIZE);
        mDevice->SetLighting(false);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d3d->SetTransform(D3DTS_WORLD, &identity);
        if (depth)
        {
            // At stage 0 the current colour is the vertex's diffuse colour, so this shows the
            // depth shade alone.
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        }
        else
        {
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        }
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // A ribbon can turn either face to the camera, so neither is culled.
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        DrawRibbons();
        RestoreLayerStates(d3d);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    }
    // The particles are drawn even when there is no ribbon buffer, using the view matrix set on
    // the device at this moment.
    D3DXMATRIX view;
    d3d->GetTransform(D3DTS_VIEW, &view);
    mDrops->Render(mDevice, &view);
}
