// The particle pool: adding, the per-update step and the drawing of camera-facing squares in
// batches through the device's shared quad buffers.
#include "engine/particle_buffer.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/random.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/win32/time.h"

#include <cmath>

// Keeps live particles packed at the front of a fixed array, ages them in place and turns them
// into textured squares. Update overwrites a dead entry with the last one, so the order of
// particles is not stable and an index means nothing after an update. Render only reads the pool:
// it sets the draw states, has WriteSquare fill locked vertex memory batch by batch, submits each
// batch and then sets the states back. The tile count must stay a power of two, because stepping
// and drawing both find tiles with masks and shifts.
u32 gParticleSeed = 0;

namespace
{
constexpr u32 CHANNEL_MAX = 255;
constexpr u32 VERTICES_PER_SQUARE = 4;
// Colour channels in the order of a particle's fades: red, green, blue, alpha.
constexpr u32 CHANNEL_SHIFTS[4] = {16, 8, 0, 24};

// Finds the first shift whose power reaches the argument: 4 gives 2, while 1 and 0 both give 0.
// The limit of 31 keeps the shift within the width of a u32.
u32 Log2(u32 powerOfTwo)
{
    u32 shift = 0;
    while (shift < 31 && (1u << shift) < powerOfTwo)
    {
        ++shift;
    }
    return shift;
}

// Each channel plus its fade, kept within 0 to 255.
u32 FadeColour(u32 colour, const s8 (&fade)[4])
{
    u32 result = 0;
    for (u32 channel = 0; channel < 4; ++channel)
    {
        // The sum is signed because a fade may be negative: 10 with a fade of -20 becomes -10 and
        // is kept as 0, and 250 with +20 becomes 270 and is kept as 255. Without the limits a
        // channel would spill into its neighbours when shifted back.
        const s32 value = s32((colour >> CHANNEL_SHIFTS[channel]) & CHANNEL_MAX) + fade[channel];
        const u32 kept = value < 0 ? 0 : value > s32(CHANNEL_MAX) ? CHANNEL_MAX : u32(value);
        result |= kept << CHANNEL_SHIFTS[channel];
    }
    return result;
}

void AdvanceParticle(TParticle* p, u32 frameMask)
{
    p->colour = FadeColour(p->colour, p->fade);
    // The mask makes the frame wrap both ways. With 4 tiles per row it is 127, so frame 127
    // stepped by 1 returns to 0 and frame 0 stepped by -1 goes to 127.
    p->frame = u16((p->frame + p->frameStep) & frameMask);
    // The product is formed in 32 bits, which two 16-bit factors cannot overflow. A size of 128
    // with a factor of 264 gives 132; fractions are dropped, so small sizes may stop growing.
    p->size = u16((u32(p->size) * p->sizeFactor) >> 8);
    p->x += float(p->vx) / PARTICLE_SPEED_UNITS;
    p->y += float(p->vy) / PARTICLE_SPEED_UNITS;
    p->z += float(p->vz) / PARTICLE_SPEED_UNITS;
    // Gravity acts after the move, so a new particle makes its first step at its birth speed.
    p->vy = s16(p->vy + p->gravity);
    // Life must not be 0 here, or the unsigned byte would wrap to 255; Update tests it first.
    --p->life;
}

// The grey of a point's clip-space depth under the depth matrix, for depth-mode frames:
// depth x 255 / MovieDepthValue, within 0 to 255.
u32 DepthGrey(const TParticle& p)
{
    const D3DXMATRIX& m = gDepthMatrix;
    const float depth = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    const float grey = depth * float(CHANNEL_MAX) / float(gTweaks[eTweakMovieDepthValue]);
    // Written as a negated comparison so that NaN, as from 0 / 0, ends as 0 together with the
    // negative depths.
    if (!(grey > 0.0f))
    {
        return 0;
    }
    // Large and infinite values are caught before the conversion, which is undefined for a float
    // outside the range of u32.
    return grey >= float(CHANNEL_MAX) ? CHANNEL_MAX : u32(grey);
}

// What the squares of one pool share: the camera's axes, the tile layout and the half-texel
// inset of the page.
struct TSquareFrame
{
    D3DXVECTOR3 right;
    D3DXVECTOR3 up;
    u32 tiles;
    // Must be the base-2 logarithm of tiles: the mask takes the column and this shift the row.
    u32 tileShift;
    float tileSize;
    float insetU;
    float insetV;
    bool depthGrey;
};

void WriteSquare(const TParticle& p, const TSquareFrame& frame, TQuadVertex* out)
{
    // The low three bits of a frame are eighths of a tile. With 4 tiles per row, frame 53 is tile
    // 6, which is column 2 and row 1, so left is 0.5 and top is 0.25.
    const u32 tile = p.frame >> PARTICLE_FRAME_SHIFT;
    const float left = float(tile & (frame.tiles - 1)) * frame.tileSize;
    const float top = float(tile >> frame.tileShift) * frame.tileSize;
    // Half a texel is cut from each edge so that filtering does not pull in the neighbouring tile.
    const float uLeft = left + frame.insetU;
    const float uRight = left + frame.tileSize - frame.insetU;
    const float vTop = top + frame.insetV;
    const float vBottom = top + frame.tileSize - frame.insetV;
    // Size is a half edge: 64 gives 0.5, a square one world unit wide.
    const float s = float(p.size) / PARTICLE_SIZE_UNITS;
    const D3DXVECTOR3 r = frame.right * s;
    const D3DXVECTOR3 u = frame.up * s;
    const D3DXVECTOR3 at(p.x, p.y, p.z);
    u32 colour = p.colour;
    if (frame.depthGrey)
    {
        const u32 d = DepthGrey(p);
        colour = (colour & 0xFF000000u) | d << 16 | d << 8 | d;
    }
    // The corners run top left, top right, bottom right, bottom left. The texture coordinates
    // below follow the same order, and the shared quad indices depend on it.
    const D3DXVECTOR3 corners[VERTICES_PER_SQUARE] = {at - r + u, at + r + u, at + r - u,
                                                      at - r - u};
    const float us[VERTICES_PER_SQUARE] = {uLeft, uRight, uRight, uLeft};
    const float vs[VERTICES_PER_SQUARE] = {vTop, vTop, vBottom, vBottom};
    for (u32 i = 0; i < VERTICES_PER_SQUARE; ++i)
    {
        out[i] = {corners[i].x, corners[i].y, corners[i].z, colour, us[i], vs[i]};
    }
}

} // namespace

// The array starts uninitialised; a count of 0 keeps its contents from being read. With both alpha
// flags at 0 the pool draws additively.
CParticleBuffer::CParticleBuffer(u32 capacity, const char* pageName)
    : mParticles(new TParticle[capacity]), mCount(0), mPage(GetTexture(pageName, 0, -1, false)),
      mCapacity(capacity), mTiles(PARTICLE_DEFAULT_TILES), mAlphaTest(0), mAlphaBlend(0)
{
    gParticleSeed = GetTickCount();
}

CParticleBuffer::~CParticleBuffer()
{
    delete[] mParticles;
}

void CParticleBuffer::AddParticle(const TParticle& particle)
{
    if (mCount < mCapacity)
    {
        mParticles[mCount++] = particle;
        return;
    }
    // A pool without room at all keeps nothing.
    if (mCapacity == 0)
    {
        return;
    }
    RandomStep(&gParticleSeed);
    // The mask with capacity - 1 picks a valid slot only because the capacity is a power of two:
    // 64 gives slots within 0 to 63.
    mParticles[(gParticleSeed >> 16) & (mCapacity - 1) & RANDOM_VALUE_MASK] = particle;
}

void CParticleBuffer::Update()
{
    const u32 frameMask = mTiles * mTiles * PARTICLE_FRAMES_PER_TILE - 1;
    u32 i = 0;
    while (i < mCount)
    {
        if (mParticles[i].life == 0)
        {
            // The particle moved in has not been advanced yet, so i stays where it is and the next
            // turn handles it.
            mParticles[i] = mParticles[--mCount];
            continue;
        }
        AdvanceParticle(&mParticles[i], frameMask);
        ++i;
    }
}

void CParticleBuffer::Render(CVDevice* device, const D3DXMATRIX* view)
{
    if (mCount == 0)
    {
        return;
    }
    SetDrawStates(device);
    IDirect3DDevice9* d3d = device->mD3DDevice;
    VASSERT(device->mQuadIndexRange);
    IDirect3DIndexBuffer9* mIndexBuffer = device->mQuadIndexRange->mStore->mIndexBuffer;
    VASSERT(mIndexBuffer);
    d3d->SetIndices(mIndexBuffer);
    d3d->SetStreamSource(0, device->mQuadVB, 0, QUAD_VERTEX_SIZE);

    TSquareFrame frame = {};
    // The first two columns of the view matrix are the camera's right and up axes in world space,
    // which is what turns the squares towards it.
    frame.right = D3DXVECTOR3(view->_11, view->_21, view->_31);
    frame.up = D3DXVECTOR3(view->_12, view->_22, view->_32);
    frame.tiles = mTiles;
    frame.tileShift = Log2(mTiles);
    frame.tileSize = 1.0f / float(mTiles);
    frame.insetU = 0.5f / float(mPage->mWidth);
    frame.insetV = 0.5f / float(mPage->mHeight);
    frame.depthGrey = gTweaks[eTweakMovieDepthRender] != 0;

    TQuadVertex* vertices = LockDecalQuads(device);
    u32 squares = 0;
    for (u32 i = 0; i < mCount && vertices != nullptr; ++i)
    {
        // Testing before the write means that exactly QUAD_COUNT particles take one draw and one
        // more particle starts a second batch.
        if (squares == QUAD_COUNT)
        {
            DrawDecalQuads(device, squares);
            squares = 0;
            vertices = LockDecalQuads(device);
            if (vertices == nullptr)
            {
                break;
            }
        }
        WriteSquare(mParticles[i], frame, vertices + squares * VERTICES_PER_SQUARE);
        ++squares;
    }
    // A buffer that cannot be locked draws nothing more this frame.
    if (vertices != nullptr)
    {
        // At least one square is waiting here, since the pool is not empty and a full batch is
        // flushed only when another particle follows.
        DrawDecalQuads(device, squares);
    }
    RestoreDrawStates(device);
}

void CParticleBuffer::SetDrawStates(CVDevice* device)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->SetMaterial(mPage, true);
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    device->SetLighting(false);
    // The alpha test takes precedence: mAlphaBlend has no effect while mAlphaTest is set.
    if (mAlphaTest)
    {
        device->SetAlphaTest(true);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    else
    {
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        if (mAlphaBlend)
        {
            d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            // Texture alpha times vertex alpha lets a particle's alpha fade show in the blend.
            d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        }
        else
        {
            d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        }
    }
    // Squares leave no depth behind, so overlapping particles do not cut each other out.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    gFogOn = 0;
    if (gTweaks[eTweakMovieDepthRender] != 0)
    {
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Takes the vertex colour alone, so the grey from WriteSquare arrives without the
        // texture's colours.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    }
}

// Writes fixed values rather than ones saved before drawing, so a caller that had other blend or
// stage settings must set them again.
void CParticleBuffer::RestoreDrawStates(CVDevice* device)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}
