// The dust pool: adding, ageing and drawing its sprites in batches of the shared quad buffer.
#include "scenery/smoke_sprites.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "engine/view_planes.h"
#include "kernel/game_random.h"
#include "kernel/tweak.h"

D3DXMATRIX gBattleViewProjection;

namespace
{
// Pixels beyond the view's edges within which a sprite is still drawn: more than the half-pixel
// shift of the pixel centres.
constexpr float DUST_VIEW_MARGIN = 2.0f;
} // namespace

u32 DepthShade(float x, float y, float z)
{
    const D3DXMATRIX& m = gBattleViewProjection;
    const float clipZ = x * m._13 + y * m._23 + z * m._33 + m._43;
    const float depthValue = static_cast<float>(gTweaks[eTweakMovieDepthValue]);
    const float scaled = depthValue != 0.0f ? clipZ / depthValue * 255.0f : 255.0f;
    const s32 grey = static_cast<s32>(scaled);
    const u32 shade = (grey > 255 || grey < 0) ? 255u : static_cast<u32>(grey);
    return (shade << 16) | (shade << 8) | shade;
}

CSmokeSprites::CSmokeSprites(const char* textureName, u32 capacity)
    : mSprites(new TDustSprite[capacity]), mTexture(GetTexture(textureName, 0, -1, false)),
      mCapacity(capacity)
{
}

CSmokeSprites::~CSmokeSprites()
{
    delete[] mSprites;
}

void CSmokeSprites::AddSprite(const TDustSprite& sprite)
{
    if (mCount < mCapacity)
    {
        mSprites[mCount++] = sprite;
        return;
    }
    gRandomSeed = gRandomSeed * 214013u + 2531011u;
    mSprites[(mCapacity - 1) & ((gRandomSeed >> 16) & 0x7FFF)] = sprite;
}

void CSmokeSprites::Update()
{
    for (u32 i = 0; i < mCount;)
    {
        TDustSprite& s = mSprites[i];
        if (s.life == 0)
        {
            s = mSprites[--mCount];
            continue;
        }
        s.size = static_cast<u16>((static_cast<u32>(s.size) * s.sizeFactor) >> 8);
        s.x += s.vx * DUST_VELOCITY_SCALE;
        s.y += s.vy * DUST_VELOCITY_SCALE;
        s.z += s.vz * DUST_VELOCITY_SCALE;
        s.vy = static_cast<s16>(s.vy + s.gravity);
        --s.life;
        ++i;
    }
}

void CSmokeSprites::Render(CVDevice* device, const D3DXMATRIX* view)
{
    if (mCount == 0)
    {
        return;
    }
    const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->SetMaterial(mTexture, false);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    device->SetLighting(false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    if (depth)
    {
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetIndices(device->mQuadIndexRange->mStore->mIndexBuffer);
    d3d->SetStreamSource(0, device->mQuadVB, 0, QUAD_VERTEX_SIZE);
    TQuadVertex* vertices = LockDecalQuads(device);
    const D3DXVECTOR3 right(view->_11, view->_21, view->_31);
    const D3DXVECTOR3 up(view->_12, view->_22, view->_32);
    // No corner of a quad lies farther from its centre than this times its half extent.
    const float reach = D3DXVec3Length(&right) + D3DXVec3Length(&up);
    float planes[6][4];
    ViewPlanesWithMargin(d3d, DUST_VIEW_MARGIN, planes);
    const u32 shift = static_cast<u32>(gTweaks[eTweakDustShift]) & 7;
    u32 quads = 0;
    for (u32 i = 0; i < mCount && vertices != nullptr; ++i)
    {
        const TDustSprite& s = mSprites[i];
        const float e = s.size * DUST_SIZE_SCALE;
        const float centre[3] = {s.x, s.y, s.z};
        if (mCullToView && SphereOutside(planes, centre, e * reach))
        {
            continue;
        }
        if (quads == QUAD_COUNT)
        {
            DrawDecalQuads(device, quads);
            quads = 0;
            vertices = LockDecalQuads(device);
            if (vertices == nullptr)
            {
                break;
            }
        }
        const u32 colour = (static_cast<u32>(s.life >> shift) << 24) |
                           (depth ? DepthShade(s.x, s.y, s.z) : 0x00FFFFFFu);
        const D3DXVECTOR3 r = right * e;
        const D3DXVECTOR3 u = up * e;
        TQuadVertex* q = vertices + quads * 4;
        q[0] = {s.x - r.x + u.x, s.y - r.y + u.y, s.z - r.z + u.z, colour, 0, 0};
        q[1] = {s.x + r.x + u.x, s.y + r.y + u.y, s.z + r.z + u.z, colour, 1, 0};
        q[2] = {s.x + r.x - u.x, s.y + r.y - u.y, s.z + r.z - u.z, colour, 1, 1};
        q[3] = {s.x - r.x - u.x, s.y - r.y - u.y, s.z - r.z - u.z, colour, 0, 1};
        ++quads;
    }
    if (vertices != nullptr)
    {
        DrawDecalQuads(device, quads);
    }
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}
