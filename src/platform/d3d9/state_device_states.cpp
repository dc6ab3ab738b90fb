// The shared device's states: render targets, scenes and clears, transforms, the viewport,
// material and lights, render, texture-stage and sampler states, textures and the scissor.
#include "platform/d3d9/state_device.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device_helpers.h"

#include <algorithm>

using namespace state_device;

namespace
{
// Every setter checks its arguments first and leaves the stored state alone when it calls Reject,
// so a refused call changes nothing. Values live in mState, and the Get methods read them back
// from there. Simple records go through two steps: a slot finder turns the state number into a
// pointer, or null when it is out of range, and CopyIn or CopyOut refuses a null slot or record.
// Surfaces and textures are exchanged through Rebind and HandOut instead. Clear is the one
// operation that acts on pixels, passing clipped rectangles to AdapterClear, and scenes must
// alternate BeginScene and EndScene.
constexpr u32 INDEX_OF_DMAP_SAMPLER = MAX_PIXEL_SAMPLERS;

// Sampler numbers as Direct3D gives them, to the device's slots; -1 for none.
int SamplerSlot(DWORD sampler)
{
    if (sampler < MAX_PIXEL_SAMPLERS)
    {
        // Pixel samplers keep their own number, so texture stage n and slot n are the same.
        return int(sampler);
    }
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
    {
        // The displacement-map and vertex samplers are numbered from 256 in Direct3D, far above
        // the pixel ones. They are packed straight after the pixel slots: D3DDMAPSAMPLER takes the
        // first, D3DVERTEXTEXTURESAMPLER0 the next, up to five in a row.
        return int(INDEX_OF_DMAP_SAMPLER + (sampler - D3DDMAPSAMPLER));
    }
    return -1;
}

bool ValidTransform(D3DTRANSFORMSTATETYPE state)
{
    // World matrices start at D3DTS_WORLD (256) and run to the end of the transform array. Numbers
    // in the gaps between the groups are refused although they would fit in the array.
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= D3DTS_WORLD && state < MAX_TRANSFORMS);
}
} // namespace

// ---- Targets ----

HRESULT CStateDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    CSurface* target = AsSurface(surface);
    // The index must lie within both the array and the adapter's reported limit. Target 0 can't be
    // unbound, while the others accept null. A non-null surface for which AsSurface gives null is
    // refused too, so it isn't mistaken for an unbind.
    if (index >= std::min<DWORD>(MAX_RENDER_TARGETS, Config().caps.NumSimultaneousRTs) ||
        (index == 0 && target == nullptr) || (surface != nullptr && target == nullptr) ||
        (target != nullptr && !target->IsRenderTarget()))
    {
        return Reject();
    }
    Rebind(mState.renderTargets[index], target);
    if (index == 0)
    {
        // Binding target 0 resets the viewport and scissor to the whole new surface, so callers
        // that want a smaller area must set it after this call.
        mState.viewport = {0, 0, target->mWidth, target->mHeight, 0.0f, 1.0f};
        mState.scissor = WholeSurface(target);
    }
    return D3D_OK;
}

HRESULT CStateDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index >= MAX_RENDER_TARGETS || surface == nullptr)
    {
        return Reject();
    }
    // An empty slot is a valid question with its own answer: a null pointer and D3DERR_NOTFOUND,
    // without Reject.
    if (mState.renderTargets[index] == nullptr)
    {
        *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return HandOut(static_cast<IDirect3DSurface9*>(mState.renderTargets[index]), surface);
}

HRESULT CStateDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    CSurface* depth = AsSurface(surface);
    // Null is accepted and unbinds the depth surface; after that Clear refuses the depth and
    // stencil flags.
    if ((surface != nullptr && depth == nullptr) || (depth != nullptr && !depth->IsDepthStencil()))
    {
        return Reject();
    }
    Rebind(mState.depthStencil, depth);
    return D3D_OK;
}

HRESULT CStateDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr)
    {
        return Reject();
    }
    if (mState.depthStencil == nullptr)
    {
        *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return HandOut(static_cast<IDirect3DSurface9*>(mState.depthStencil), surface);
}

// ---- Scenes and clears ----

HRESULT CStateDevice::BeginScene()
{
    // Scenes don't nest: a second BeginScene before EndScene is refused, and the counter counts
    // only scenes that really began.
    if (mInScene)
    {
        return Reject();
    }
    mInScene = true;
    ++mCounters.beginScenes;
    return D3D_OK;
}

HRESULT CStateDevice::EndScene()
{
    if (!mInScene)
    {
        return Reject();
    }
    mInScene = false;
    return D3D_OK;
}

HRESULT CStateDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                            DWORD stencil)
{
    const CSurface* depth = mState.depthStencil;
    const bool wantsDepth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    // The mask 7 is D3DCLEAR_TARGET, D3DCLEAR_ZBUFFER and D3DCLEAR_STENCIL together (1, 2 and 4),
    // and other bits are refused. Depth or stencil clears need a bound depth surface, stencil also
    // needs stencil bits in its format, and z is checked only when depth is cleared.
    if ((count > 0 && rects == nullptr) || (flags & ~DWORD(7)) != 0 ||
        (wantsDepth && depth == nullptr) ||
        ((flags & D3DCLEAR_STENCIL) != 0 && depth != nullptr &&
         GetFormatInfo(depth->mFormat).stencilBits == 0) ||
        ((flags & D3DCLEAR_ZBUFFER) != 0 && (z < 0.0f || z > 1.0f)))
    {
        return Reject();
    }
    ++mCounters.clears;
    // A lost device still validates and counts the call, then reports success without touching a
    // surface.
    if (mLost)
    {
        return D3D_OK;
    }
    const D3DVIEWPORT9& v = mState.viewport;
    const RECT viewport{LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)};
    if (count == 0)
    {
        AdapterClear(viewport, flags, color, z, stencil);
        return D3D_OK;
    }
    for (DWORD i = 0; i < count; ++i)
    {
        // Each rectangle is cut to the viewport: with a 640x480 viewport at the origin, 600,400 to
        // 700,500 clears 600,400 to 640,480. Rectangles wholly outside it are skipped, and the
        // call still succeeds.
        const RECT area = Intersect(viewport, {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
        if (!IsEmpty(area))
        {
            AdapterClear(area, flags, color, z, stencil);
        }
    }
    return D3D_OK;
}

void CStateDevice::AdapterClear(const RECT& area, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil)
{
    CSurface* target = mState.renderTargets[0];
    // Colour goes to target 0 only. The area is clipped separately to the colour and depth
    // surfaces, because their sizes may differ.
    if ((flags & D3DCLEAR_TARGET) != 0 && target != nullptr)
    {
        FillSurfaceColor(target, Intersect(area, WholeSurface(target)), color);
        target->Touch();
    }
    CSurface* depth = mState.depthStencil;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depth != nullptr)
    {
        FillSurfaceDepth(depth, Intersect(area, WholeSurface(depth)),
                         (flags & D3DCLEAR_ZBUFFER) != 0, z, (flags & D3DCLEAR_STENCIL) != 0,
                         stencil);
        depth->Touch();
    }
}

// ---- Fixed-function states ----

template <class T> HRESULT CStateDevice::CopyIn(const T* record, T* slot)
{
    // A null slot is how the finders below report a number out of range, so this single test
    // covers both a bad state number and a null record.
    if (record == nullptr || slot == nullptr)
    {
        return Reject();
    }
    *slot = *record;
    return D3D_OK;
}

template <class T> HRESULT CStateDevice::CopyOut(const T* slot, T* record)
{
    if (record == nullptr || slot == nullptr)
    {
        return Reject();
    }
    *record = *slot;
    return D3D_OK;
}

D3DMATRIX* CStateDevice::TransformSlot(D3DTRANSFORMSTATETYPE state)
{
    return ValidTransform(state) ? &mState.transforms[state] : nullptr;
}

DWORD* CStateDevice::RenderStateSlot(D3DRENDERSTATETYPE state)
{
    return state < MAX_RENDER_STATES ? &mState.renderStates[state] : nullptr;
}

DWORD* CStateDevice::StageStateSlot(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    return stage < MAX_TEXTURE_STAGES && type < MAX_STAGE_STATES ? &mState.stageStates[stage][type]
                                                                 : nullptr;
}

DWORD* CStateDevice::SamplerStateSlot(DWORD sampler, D3DSAMPLERSTATETYPE type)
{
    const int slot = SamplerSlot(sampler);
    return slot >= 0 && type < MAX_SAMPLER_STATES ? &mState.samplerStates[slot][type] : nullptr;
}

TLightSlot* CStateDevice::FindLight(DWORD index)
{
    // Looks up without inserting, so asking about an unknown light doesn't create it.
    const auto found = mState.lights.find(index);
    return found == mState.lights.end() ? nullptr : &found->second;
}

HRESULT CStateDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    return CopyIn(matrix, TransformSlot(state));
}

HRESULT CStateDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    return CopyOut(TransformSlot(state), matrix);
}

HRESULT CStateDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    const CSurface* target = mState.renderTargets[0];
    // The sums are made in 64 bits because 32-bit ones could wrap: X = 0xFFFFFFFF with Width = 2
    // would give 1 and pass. Target 0 is read without a null test, relying on SetRenderTarget
    // refusing null at index 0.
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0 ||
        u64(viewport->X) + viewport->Width > target->mWidth ||
        u64(viewport->Y) + viewport->Height > target->mHeight || viewport->MinZ < 0.0f ||
        viewport->MinZ > 1.0f || viewport->MaxZ < 0.0f || viewport->MaxZ > 1.0f)
    {
        return Reject();
    }
    mState.viewport = *viewport;
    return D3D_OK;
}

HRESULT CStateDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    return CopyOut(&mState.viewport, viewport);
}

HRESULT CStateDevice::SetMaterial(const D3DMATERIAL9* material)
{
    return CopyIn(material, &mState.material);
}

HRESULT CStateDevice::GetMaterial(D3DMATERIAL9* material)
{
    return CopyOut(&mState.material, material);
}

HRESULT CStateDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL ||
        light->Range < 0.0f)
    {
        return Reject();
    }
    // Creates the entry on first use. Only the light record is written, so a light that is already
    // enabled stays enabled when it is redefined.
    mState.lights[index].light = *light;
    return D3D_OK;
}

HRESULT CStateDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    const TLightSlot* found = FindLight(index);
    return CopyOut(found != nullptr ? &found->light : nullptr, light);
}

HRESULT CStateDevice::LightEnable(DWORD index, BOOL enable)
{
    // The entry is created even when the call disables an unknown light, so GetLight and
    // GetLightEnable succeed for that index afterwards.
    auto found = mState.lights.find(index);
    if (found == mState.lights.end())
    {
        // Enabling a light never set gives it Direct3D's default: white, pointing along +z.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        found = mState.lights.emplace(index, TLightSlot{light, false}).first;
    }
    found->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT CStateDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    const TLightSlot* found = FindLight(index);
    if (enable == nullptr || found == nullptr)
    {
        return Reject();
    }
    *enable = found->enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CStateDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // Accepted calls are counted even when the value equals the one already stored.
    const HRESULT result = CopyIn(&value, RenderStateSlot(state));
    if (result == D3D_OK)
    {
        ++mCounters.renderStateSets;
    }
    return result;
}

HRESULT CStateDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    return CopyOut(RenderStateSlot(state), value);
}

HRESULT CStateDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    const int slot = SamplerSlot(stage);
    // Null unbinds the slot. A texture for which GetTextureStorage finds nothing is refused before
    // the counter or the binding changes.
    if (slot < 0 || (texture != nullptr && GetTextureStorage(texture) == nullptr))
    {
        return Reject();
    }
    ++mCounters.textureSets;
    Rebind(mState.textures[slot], texture);
    return D3D_OK;
}

HRESULT CStateDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    const int slot = SamplerSlot(stage);
    if (slot < 0)
    {
        return Reject();
    }
    // There is no separate branch for an empty slot, unlike in GetRenderTarget: the stored pointer
    // goes to HandOut as it is.
    return HandOut(mState.textures[slot], texture);
}

HRESULT CStateDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return CopyIn(&value, StageStateSlot(stage, type));
}

HRESULT CStateDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    return CopyOut(StageStateSlot(stage, type), value);
}

HRESULT CStateDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return CopyIn(&value, SamplerStateSlot(sampler, type));
}

HRESULT CStateDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    return CopyOut(SamplerStateSlot(sampler, type), value);
}

HRESULT CStateDevice::SetScissorRect(const RECT* rect)
{
    // Stored as given, without comparison with the target's size. Binding a new target 0 later
    // overwrites it.
    return CopyIn(rect, &mState.scissor);
}

HRESULT CStateDevice::GetScissorRect(RECT* rect)
{
    return CopyOut(&mState.scissor, rect);
}
