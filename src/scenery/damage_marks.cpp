// Adding, ageing and drawing the damage marks.
#include "scenery/damage_marks.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "platform/win32/time.h"

#include <algorithm>

// Keeps a fixed array of fading marks and draws them as quads that are added onto the picture.
// AddMark copies a mark in, Update moves, dims and drops marks, and Render builds quads from those
// left. The live marks fill the front of the array without gaps and in no fixed order. Only Update
// works out a colour, so a mark drawn before its first update shows the one it was added with.
u32 gDecalRandomSeed = 0;

namespace
{
u32 MarkColour(u8 kind, u8 life)
{
    // A life of at most 127 keeps c inside one byte: 127 gives 254, while 128 would give 256 and
    // carry into the next channel. With additive drawing, a colour of 0 is invisible.
    const u32 c = 2u * life;
    switch (kind)
    {
    case eDamageMarkYellow:
        return (c << 16) | (c << 8);
    case eDamageMarkMagenta:
        return (c << 16) | c;
    case eDamageMarkCyan:
        return (c << 8) | c;
    default:
        return (c << 16) | (c << 8) | c;
    }
}

void Quad(TQuadVertex* q, const D3DXVECTOR3& topLeft, const D3DXVECTOR3& topRight,
          const D3DXVECTOR3& bottomRight, const D3DXVECTOR3& bottomLeft, u32 colour, float u0,
          float v0, float u1, float v1)
{
    q[0] = {topLeft.x, topLeft.y, topLeft.z, colour, u0, v0};
    q[1] = {topRight.x, topRight.y, topRight.z, colour, u1, v0};
    q[2] = {bottomRight.x, bottomRight.y, bottomRight.z, colour, u1, v1};
    q[3] = {bottomLeft.x, bottomLeft.y, bottomLeft.z, colour, u0, v1};
}
} // namespace

u32 PackDamageNumber(u32 value)
{
    u32 digits[DAMAGE_MARK_MAX_DIGITS];
    u32 count = 0;
    // Digits come out lowest first and the loop below turns them round: 305 packs to 0x03000503.
    // Zero still yields one digit, 0x01000000, so it is not taken for an icon. Beyond six digits
    // the leading ones are lost.
    do
    {
        digits[count++] = value % 10;
        value /= 10;
    } while (value != 0 && count < DAMAGE_MARK_MAX_DIGITS);
    u32 packed = 0;
    for (u32 i = 0; i < count; ++i)
    {
        // The leftmost digit goes in the lowest four bits.
        packed |= digits[count - 1 - i] << (4 * i);
    }
    return (count << 24) | packed;
}

CDamageMarks::CDamageMarks() : mTexture(GetTexture(DAMAGE_TEXTURE, 0, 1, false))
{
    gDecalRandomSeed = GetTickCount();
}

CDamageMarks::~CDamageMarks()
{
    ReleaseTexture(mTexture);
}

void CDamageMarks::AddMark(const TDamageMark& mark)
{
    if (mCount < MAX_DAMAGE_MARKS)
    {
        mMarks[mCount++] = mark;
        return;
    }
    // The mask needs MAX_DAMAGE_MARKS to be a power of two. The shift takes upper bits, as the low
    // ones of such a generator repeat after short cycles.
    gDecalRandomSeed = gDecalRandomSeed * 214013u + 2531011u;
    mMarks[(gDecalRandomSeed >> 16) & (MAX_DAMAGE_MARKS - 1)] = mark;
}

void CDamageMarks::Update()
{
    for (u32 i = 0; i < mCount;)
    {
        TDamageMark& mark = mMarks[i];
        if (mark.life == 0)
        {
            // The last mark fills the hole, and i stays put so that the moved mark gets its own
            // update in this pass.
            mark = mMarks[--mCount];
            continue;
        }
        mark.y += mark.rise;
        --mark.life;
        mark.colour = MarkColour(mark.kind, mark.life);
        ++i;
    }
}

void CDamageMarks::Render(CVDevice* device, const D3DXMATRIX* view)
{
    if (mCount == 0)
    {
        return;
    }
    const float hu = 0.5f / static_cast<float>(mTexture->mWidth > 0 ? mTexture->mWidth : 1);
    const float hv = 0.5f / static_cast<float>(mTexture->mHeight > 0 ? mTexture->mHeight : 1);
    // The columns of the view matrix's rotation are the camera's axes in world space, so quads
    // built on them face the camera.
    const D3DXVECTOR3 right(view->_11, view->_21, view->_31);
    const D3DXVECTOR3 up(view->_12, view->_22, view->_32);
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->SetMaterial(mTexture, false);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    device->SetLighting(false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d3d->SetIndices(device->mQuadIndexRange->mStore->mIndexBuffer);
    d3d->SetStreamSource(0, device->mQuadVB, 0, QUAD_VERTEX_SIZE);
    TQuadVertex* vertices = LockDecalQuads(device);
    u32 quads = 0;
    // The next quad of the batch, drawing the full batch first.
    auto next = [&]() -> TQuadVertex*
    {
        if (vertices != nullptr && quads == QUAD_COUNT)
        {
            DrawDecalQuads(device, quads);
            quads = 0;
            vertices = LockDecalQuads(device);
        }
        return vertices != nullptr ? vertices + 4 * quads++ : nullptr;
    };
    for (u32 i = 0; i < mCount; ++i)
    {
        const TDamageMark& m = mMarks[i];
        const D3DXVECTOR3 pos(m.x, m.y, m.z);
        if (m.number == 0)
        {
            TQuadVertex* q = next();
            if (q == nullptr)
            {
                break;
            }
            const D3DXVECTOR3 r = right * m.size;
            const D3DXVECTOR3 u = up * m.size;
            // Cell 10 is column 2 of row 1: u runs from 0.25 to 0.375 and v from 0.125 to 0.25,
            // each drawn in by half a texel.
            const float column = static_cast<float>(m.iconCell & 7);
            const float row = static_cast<float>(m.iconCell >> 3);
            Quad(q, pos - r + u, pos + r + u, pos + r - u, pos - r - u, m.colour, column / 8 + hu,
                 row / 8 + hv, (column + 1) / 8 - hu, (row + 1) / 8 - hv);
            continue;
        }
        const u32 digits = std::min<u32>(m.number >> 24, DAMAGE_MARK_MAX_DIGITS);
        const D3DXVECTOR3 r = right * (m.size * 0.75f * 0.5f);
        const D3DXVECTOR3 u = up * (m.size * 0.75f);
        // p is the middle of the next digit's left edge. A digit is 2r wide, so three digits run
        // from -3r to +3r and the number is centred.
        D3DXVECTOR3 p = pos - r * static_cast<float>(digits);
        for (u32 k = 0; k < digits; ++k)
        {
            TQuadVertex* q = next();
            if (q == nullptr)
            {
                break;
            }
            const float d = static_cast<float>((m.number >> (4 * k)) & 0xF);
            // Twice hu is one texel, so glyphs lie 20 texels apart, start 2.5 texels in and are 15
            // wide: digit 3 covers texels 62.5 to 77.5.
            const float u0 = DAMAGE_DIGIT_PITCH * d * 2 * hu + 5 * hu;
            Quad(q, p + u, p + 2 * r + u, p + 2 * r - u, p - u, m.colour, u0, DAMAGE_DIGIT_TOP + hv,
                 u0 + 30 * hu, DAMAGE_DIGIT_BOTTOM - hv);
            p = p + 2 * r;
        }
    }
    if (vertices != nullptr)
    {
        DrawDecalQuads(device, quads);
    }
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}
