// The rain's drops, their fall and their streaks.
#include "scenery/rain.h"

#include "engine/device.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"
#include "scenery/layer_states.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr DWORD RAIN_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

struct TRainVertex
{
    float x, y, z;
    u32 colour;
};
static_assert(sizeof(TRainVertex) == RAIN_VERTEX_SIZE, "the rain's vertex");

// A 14-bit draw of the shared cosmetic generator, as a fraction of 1.
float RainFraction()
{
    gRandomSeed = gRandomSeed * 214013u + 2531011u;
    return static_cast<float>((gRandomSeed >> 16) & 0x3FFF) / 16384.0f;
}
} // namespace

CRain::CRain(CVDevice* device, const float* centre, const float* yaw)
    : mDevice(device), mCentre(centre), mYaw(yaw)
{
    for (TRainDrop& drop : mDrops)
    {
        Scatter(&drop);
        drop.y = RAIN_TOP * RainFraction();
    }
    IDirect3DDevice9* d3d = device->mD3DDevice;
    if (SUCCEEDED(d3d->CreateVertexBuffer(RAIN_DROPS * 3 * RAIN_VERTEX_SIZE,
                                          D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, RAIN_FVF,
                                          D3DPOOL_DEFAULT, &mVertexBuffer, nullptr)))
    {
        CVDevice::RegisterVB(&device->mResetRegistry, &mVertexBuffer);
    }
}

CRain::~CRain()
{
    mDevice->ReleaseVB(&mVertexBuffer);
}

void CRain::Scatter(TRainDrop* drop)
{
    drop->x = (2.0f * RainFraction() - 1.0f) * mSpread;
    drop->z = (2.0f * RainFraction() - 1.0f) * mSpread;
}

void CRain::Update()
{
    for (u32 i = 0; i < RAIN_DROPS; ++i)
    {
        TRainDrop& drop = mDrops[i];
        drop.y -= RAIN_FALL + static_cast<float>(i & 3);
        if (drop.y < RAIN_BOTTOM)
        {
            Scatter(&drop);
            drop.y = RAIN_TOP;
        }
    }
}

bool CRain::Fill()
{
    void* data = nullptr;
    if (mVertexBuffer == nullptr)
    {
        return false;
    }
    if (FAILED(mVertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
    {
        DebugPrint("FAILED LOCK....");
        if (FAILED(mVertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        {
            return false;
        }
    }
    const float a = *mYaw * DEGREES_TO_RADIANS;
    const float s = RAIN_HALF_WIDTH * sinf(a);
    const float c = RAIN_HALF_WIDTH * cosf(a);
    const float cx = mCentre[0];
    const float cz = mCentre[2];
    TRainVertex* out = static_cast<TRainVertex*>(data);
    for (u32 i = 0; i < RAIN_DROPS; ++i)
    {
        const TRainDrop& d = mDrops[i];
        const u32 colour = (((i & 7) + 15) << 24) | 0x00FFFFFF;
        *out++ = {d.x + cx - c, d.y, d.z + cz + s, colour};
        *out++ = {d.x + cx + c, d.y, d.z + cz - s, colour};
        *out++ = {d.x + cx, d.y + RAIN_STREAK_HEIGHT, d.z + cz, 0x00FFFFFF};
    }
    mVertexBuffer->Unlock();
    return true;
}

void CRain::Render()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    mDevice->SetMaterial(nullptr, false);
    mDevice->SetLighting(false);
    d3d->SetFVF(RAIN_FVF);
    d3d->SetStreamSource(0, mVertexBuffer, 0, RAIN_VERTEX_SIZE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    if (Fill())
    {
        const HRESULT drawn = d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, RAIN_DROPS);
        if (FAILED(drawn))
        {
            DebugPrint("Failed D3D call: %X", static_cast<u32>(drawn));
        }
    }
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    RestoreLayerStates(d3d);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
