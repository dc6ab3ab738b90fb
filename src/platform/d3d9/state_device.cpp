// The shared device of the Direct3D stand-in: its life, the swap chain and the default states,
// the device and presentation calls with the lost-device simulation. Its resources, states and
// draws are in state_device_resources.cpp, state_device_states.cpp and state_device_draws.cpp.
#include "platform/d3d9/state_device.h"

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device_helpers.h"

#include <algorithm>

using namespace state_device;

namespace
{
// GetAvailableTextureMem returns this fixed figure, 536870912 bytes, however many textures have
// been created, so a caller can't watch it fall.
constexpr UINT AVAILABLE_TEXTURE_MEMORY = 512u * 1024u * 1024u;

// The empty braces zero all sixteen elements first, so only the diagonal has to be set.
D3DMATRIX Identity()
{
    D3DMATRIX matrix{};
    matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
    return matrix;
}

// Render states and their documented defaults (the rest start at 0).
struct TStateDefault
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// SetDefaultState zeroes every render state and then applies this table, so only non-zero defaults
// need an entry. Each state is used directly as an index into renderStates, so it must stay below
// MAX_RENDER_STATES. D3DRS_ZENABLE is left out because its default depends on the presentation
// parameters. Float states are held in their DWORD slots as raw bits, hence FloatBits.
const TStateDefault RENDER_STATE_DEFAULTS[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_W, FloatBits(1.0f)},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Only stage 0 starts active: it multiplies the texture colour by the current colour and takes its
// alpha from the texture. Later stages are disabled, but each still gets its own texture
// coordinate set, so stage 3 starts with D3DTOP_DISABLE and coordinate index 3.
void SetStageDefaults(DWORD (&stage)[MAX_STAGE_STATES], DWORD index)
{
    std::fill(std::begin(stage), std::end(stage), 0);
    stage[D3DTSS_COLOROP] = index == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    stage[D3DTSS_ALPHAOP] = index == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stage[D3DTSS_TEXCOORDINDEX] = index;
    stage[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    stage[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    stage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
}

// The array is taken by reference so that its length is part of the type and std::end covers the
// whole row. States not named below stay at 0.
void SetSamplerDefaults(DWORD (&sampler)[MAX_SAMPLER_STATES])
{
    std::fill(std::begin(sampler), std::end(sampler), 0);
    sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
}
} // namespace

// Four triangles need 12 vertices as a list but 6 as a strip or fan, since each one after the
// first adds a single vertex. A count of 0 still gives 1 for a line strip and 2 for a triangle
// strip or fan, so an empty draw has to be recognised by its primitive count. An unknown type
// gives 0.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    }
    return 0;
}

// The cast gives null for a null pointer or for a device of another class. No reference is added,
// so the result is valid only as long as the caller's own pointer.
CStateDevice* AsStateDevice(IDirect3DDevice9* device)
{
    return dynamic_cast<CStateDevice*>(device);
}

// ---- Life ----

CStateDevice::CStateDevice(CDirect3D9* direct3D, eD3D9Adapter adapter, DWORD behaviorFlags,
                           const D3DPRESENT_PARAMETERS& parameters)
    : mDirect3D(direct3D), mAdapter(adapter), mBehaviorFlags(behaviorFlags), mParameters(parameters)
{
    // Config, GetDeviceCaps and Reset all go through this object, so the device holds a reference
    // to it until its destructor runs.
    mDirect3D->AddRef();
}

CStateDevice::~CStateDevice()
{
    mDirect3D->Release();
}

// Kept apart from the constructor because AdapterInit is virtual, and a call from the base
// constructor would not reach an adapter's override. The swap chain comes first because
// SetDefaultState binds the back buffer and reads its size. After a failure the caller still has
// to release the device, and Teardown copes with whatever was made.
HRESULT CStateDevice::Init()
{
    const HRESULT made = MakeSwapChain();
    if (FAILED(made))
    {
        return made;
    }
    const HRESULT result = AdapterInit();
    if (FAILED(result))
    {
        return result;
    }
    SetDefaultState();
    return D3D_OK;
}

ULONG CStateDevice::AddRef()
{
    return ++mRefs;
}

ULONG CStateDevice::Release()
{
    const ULONG left = --mRefs;
    if (left == 0)
    {
        // Teardown runs before the delete because it calls the virtual AdapterShutdown; inside
        // this class's destructor the derived part would already be gone and its override out of
        // reach.
        Teardown();
        delete this;
    }
    return left;
}

void CStateDevice::Teardown()
{
    UnbindAll();
    DropSwapChain();
    // The loop walks a copy, so a resource that leaves mResources through ForgetResource meanwhile
    // can't invalidate the iterator.
    const std::set<CResourceCore*> alive = mResources;
    for (CResourceCore* resource : alive)
    {
        resource->Detach();
    }
    mResources.clear();
    AdapterShutdown();
}

const TD3D9Config& CStateDevice::Config() const
{
    return mDirect3D->Config();
}

void CStateDevice::ForgetResource(CResourceCore* resource)
{
    mResources.erase(resource);
}

u32 CStateDevice::HeldDefaultPoolResources() const
{
    u32 held = 0;
    for (const CResourceCore* resource : mResources)
    {
        held += resource->BlocksReset() ? 1 : 0;
    }
    return held;
}

HRESULT CStateDevice::Reject()
{
    ++mCounters.rejectedCalls;
    return D3DERR_INVALIDCALL;
}

// Without an adapter that draws elsewhere, the memory already holds the contents, so only the flag
// has to be cleared.
void CStateDevice::ReadBackSurface(CSurface* surface)
{
    surface->mAdapterNewer = false;
}

// ---- Swap chain and states ----

HRESULT CStateDevice::MakeSwapChain()
{
    // Overwrites both surface pointers without letting go of old surfaces, so on a Reset
    // DropSwapChain must come first.
    const bool lockable = (mParameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    mBackBuffer = new CSurface(this, mParameters.BackBufferWidth, mParameters.BackBufferHeight,
                               mParameters.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                               lockable);
    mBackBuffer->mImplicit = true;
    // A new surface starts with one caller reference and no binding. Binding first gives 1 and 1,
    // and the Release then leaves 0 and 1, so it lives on the device's hold alone. In the opposite
    // order both counts would reach 0 and the surface would be destroyed.
    mBackBuffer->Bind();
    mBackBuffer->Release();
    mResources.insert(mBackBuffer);
    // Sized here so that the front buffer matches the back buffer even before the first present,
    // when it reads as zeros.
    mFrontBuffer.assign(mBackBuffer->mMemory.size(), 0);
    if (mParameters.EnableAutoDepthStencil)
    {
        const D3DFORMAT format = mParameters.AutoDepthStencilFormat;
        mAutoDepth = new CSurface(this, mParameters.BackBufferWidth, mParameters.BackBufferHeight,
                                  format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                                  GetFormatInfo(format).lockableDepth);
        mAutoDepth->mImplicit = true;
        mAutoDepth->Bind();
        mAutoDepth->Release();
        mResources.insert(mAutoDepth);
    }
    return D3D_OK;
}

void CStateDevice::DropSwapChain()
{
    for (CSurface** surface : {&mBackBuffer, &mAutoDepth})
    {
        if (*surface != nullptr)
        {
            // The member is cleared before the Unbind, which may destroy the surface, so it never
            // points at a dead one. A surface the caller still references outlives this call.
            CSurface* old = *surface;
            *surface = nullptr;
            old->Unbind();
        }
    }
}

void CStateDevice::UnbindAll()
{
    for (IDirect3DBaseTexture9*& texture : mState.textures)
    {
        Rebind(texture, static_cast<IDirect3DBaseTexture9*>(nullptr));
    }
    for (TStreamBinding& stream : mState.streams)
    {
        Rebind(stream.buffer, static_cast<CVertexBuffer*>(nullptr));
    }
    Rebind(mState.indices, static_cast<CIndexBuffer*>(nullptr));
    Rebind(mState.declaration, static_cast<CVertexDeclaration*>(nullptr));
    for (CSurface*& target : mState.renderTargets)
    {
        Rebind(target, static_cast<CSurface*>(nullptr));
    }
    Rebind(mState.depthStencil, static_cast<CSurface*>(nullptr));
}

// Needs a swap chain, since the back buffer is dereferenced for the viewport. mAutoDepth may be
// null, which leaves no depth-stencil surface bound.
void CStateDevice::SetDefaultState()
{
    UnbindAll();
    std::fill(std::begin(mState.renderStates), std::end(mState.renderStates), 0);
    for (const TStateDefault& entry : RENDER_STATE_DEFAULTS)
    {
        mState.renderStates[entry.state] = entry.value;
    }
    // Depth testing starts on only when the device made its own depth surface.
    mState.renderStates[D3DRS_ZENABLE] =
        mParameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (DWORD stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
    {
        SetStageDefaults(mState.stageStates[stage], stage);
    }
    for (auto& sampler : mState.samplerStates)
    {
        SetSamplerDefaults(sampler);
    }
    std::fill(std::begin(mState.transforms), std::end(mState.transforms), Identity());
    mState.material = {};
    mState.lights.clear();
    mState.fvf = 0;
    Rebind(mState.renderTargets[0], mBackBuffer);
    Rebind(mState.depthStencil, mAutoDepth);
    mState.viewport = {0, 0, mBackBuffer->mWidth, mBackBuffer->mHeight, 0.0f, 1.0f};
    mState.scissor = WholeSurface(mBackBuffer);
    // The shader pointers lie outside mState, so UnbindAll does not clear them.
    mVertexShader = nullptr;
    mPixelShader = nullptr;
}

// ---- Device and presentation ----

HRESULT CStateDevice::TestCooperativeLevel()
{
    // Once set, mLost stays set until a Reset succeeds, and the adapter is not asked again
    // meanwhile.
    if (!mLost && AdapterContextLost())
    {
        mLost = true;
    }
    if (!mLost)
    {
        return D3D_OK;
    }
    // Each call while lost uses up one pending answer. With mLostAnswers at 2, two calls return
    // D3DERR_DEVICELOST and later ones D3DERR_DEVICENOTRESET, the sign that the caller may try a
    // Reset.
    if (mLostAnswers > 0)
    {
        --mLostAnswers;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

UINT CStateDevice::GetAvailableTextureMem()
{
    return AVAILABLE_TEXTURE_MEMORY;
}

HRESULT CStateDevice::GetDirect3D(IDirect3D9** direct3D)
{
    return HandOut(static_cast<IDirect3D9*>(mDirect3D), direct3D);
}

HRESULT CStateDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    return mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

HRESULT CStateDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || mode == nullptr)
    {
        return Reject();
    }
    // In a window the desktop keeps its own mode; in full screen the back buffer's size and format
    // are the display mode.
    if (mParameters.Windowed)
    {
        *mode = Config().desktopMode;
    }
    else
    {
        *mode = {mParameters.BackBufferWidth, mParameters.BackBufferHeight,
                 mParameters.FullScreen_RefreshRateInHz, mParameters.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT CStateDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (parameters == nullptr)
    {
        return Reject();
    }
    // The work is done on a copy, so the caller's structure changes only when the whole Reset
    // succeeds, and then receives the checked values.
    D3DPRESENT_PARAMETERS checked = *parameters;
    if (FAILED(mDirect3D->CheckPresentParameters(&checked, mParameters.hDeviceWindow)))
    {
        ++mCounters.failedResets;
        return Reject();
    }
    // Simulated failures are used up only by calls with valid parameters. With mResetFailures at
    // 1, the first such Reset returns D3DERR_DEVICELOST and the next goes on.
    if (mResetFailures > 0)
    {
        --mResetFailures;
        mLost = true;
        ++mCounters.failedResets;
        return D3DERR_DEVICELOST;
    }
    // Must be tested before anything is unbound or dropped, so that a refused Reset leaves the
    // bindings, states and swap chain as they were.
    if (HeldDefaultPoolResources() > 0)
    {
        ++mCounters.failedResets;
        return Reject();
    }
    // The bindings go first and the device's own hold second; a swap-chain surface can be
    // destroyed only when both are gone.
    UnbindAll();
    DropSwapChain();
    mParameters = checked;
    MakeSwapChain();
    const HRESULT result = AdapterReset();
    // The old swap chain is already gone at this point. The device stays lost with nothing bound,
    // and a later successful Reset has to restore the default states.
    if (FAILED(result))
    {
        mLost = true;
        ++mCounters.failedResets;
        return result;
    }
    SetDefaultState();
    mInScene = false;
    mLost = false;
    mLostAnswers = 0;
    ++mCounters.resets;
    *parameters = checked;
    return D3D_OK;
}

HRESULT CStateDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                              const RGNDATA* dirtyRegion)
{
    (void)sourceRect;
    (void)destRect;
    (void)destWindow;
    (void)dirtyRegion;
    if (!mLost && AdapterContextLost())
    {
        mLost = true;
    }
    // Unlike TestCooperativeLevel, this neither uses up mLostAnswers nor reports
    // D3DERR_DEVICENOTRESET.
    if (mLost)
    {
        return D3DERR_DEVICELOST;
    }
    // Taken before AdapterPresent, so the kept frame is the back buffer as the caller presented
    // it. If the present then fails, the previous kept frame has still been replaced.
    AdapterKeepFrontBuffer();
    const HRESULT result = AdapterPresent();
    if (result == D3DERR_DEVICELOST)
    {
        mLost = true;
        return result;
    }
    ++mCounters.presents;
    return result;
}

void CStateDevice::AdapterKeepFrontBuffer()
{
    mFrontBuffer = mBackBuffer->mMemory;
}

HRESULT CStateDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                    IDirect3DSurface9** surface)
{
    // With a BackBufferCount of 2, indices 0 and 1 pass and 2 is refused.
    if (swapChain != 0 || index >= mParameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO ||
        surface == nullptr)
    {
        return Reject();
    }
    // Every back buffer of the chain is the one surface drawn into.
    return HandOut(static_cast<IDirect3DSurface9*>(mBackBuffer), surface);
}
