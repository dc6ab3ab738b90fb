// The shared device of the Direct3D stand-in: checks, states, bindings, the swap chain, the
// lost-device simulation and the null adapter's behaviour.
#include "platform/d3d9/state_device.h"

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/format_info.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr UINT AVAILABLE_TEXTURE_MEMORY = 512u * 1024u * 1024u;
constexpr u32 INDEX_OF_DMAP_SAMPLER = MAX_PIXEL_SAMPLERS;

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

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

// Sampler numbers as Direct3D gives them, to the device's slots; -1 for none.
int SamplerSlot(DWORD sampler)
{
    if (sampler < MAX_PIXEL_SAMPLERS)
    {
        return int(sampler);
    }
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
    {
        return int(INDEX_OF_DMAP_SAMPLER + (sampler - D3DDMAPSAMPLER));
    }
    return -1;
}

bool ValidTransform(D3DTRANSFORMSTATETYPE state)
{
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= D3DTS_WORLD && state < MAX_TRANSFORMS);
}

CSurface* AsSurface(IDirect3DSurface9* surface)
{
    return dynamic_cast<CSurface*>(surface);
}

CResourceCore* AsCore(IUnknown* object)
{
    return dynamic_cast<CResourceCore*>(object);
}

// Textures, which every draw may bind, by their type.
CResourceCore* AsCore(IDirect3DBaseTexture9* texture)
{
    return GetTextureCore(texture);
}

// Replaces a bound object, moving the device's hold from the old one to the new one.
template <class T> void Rebind(T*& slot, T* object)
{
    if (slot == object)
    {
        return;
    }
    if (object != nullptr)
    {
        AsCore(object)->Bind();
    }
    T* old = slot;
    slot = object;
    if (old != nullptr)
    {
        AsCore(old)->Unbind();
    }
}

template <class T> HRESULT HandOut(T* object, T** out)
{
    if (out == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *out = object;
    if (object != nullptr)
    {
        object->AddRef();
    }
    return D3D_OK;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

RECT WholeSurface(const CSurface* surface)
{
    return {0, 0, LONG(surface->mWidth), LONG(surface->mHeight)};
}

bool IsPowerOfTwo(UINT value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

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

CStateDevice* AsStateDevice(IDirect3DDevice9* device)
{
    return dynamic_cast<CStateDevice*>(device);
}

void FillSurfaceColor(CSurface* surface, const RECT& area, D3DCOLOR color)
{
    const TFormatInfo info = GetFormatInfo(surface->mFormat);
    u8 pixel[16] = {};
    if (info.compressed || !PackColor(surface->mFormat, color, pixel))
    {
        return;
    }
    for (LONG y = area.top; y < area.bottom; ++y)
    {
        u8* row = surface->mMemory.data() + size_t(y) * surface->mPitch;
        for (LONG x = area.left; x < area.right; ++x)
        {
            std::memcpy(row + size_t(x) * info.bytes, pixel, info.bytes);
        }
    }
}

void FillSurfaceDepth(CSurface* surface, const RECT& area, bool depth, float z, bool stencil,
                      DWORD stencilValue)
{
    const TFormatInfo info = GetFormatInfo(surface->mFormat);
    const double clamped = std::clamp(double(z), 0.0, 1.0);
    for (LONG y = area.top; y < area.bottom; ++y)
    {
        u8* row = surface->mMemory.data() + size_t(y) * surface->mPitch;
        for (LONG x = area.left; x < area.right; ++x)
        {
            u8* pixel = row + size_t(x) * info.bytes;
            if (info.bytes == 2)
            {
                u16 value;
                std::memcpy(&value, pixel, 2);
                if (depth)
                {
                    value = u16(clamped * (info.stencilBits != 0 ? 0x7FFF : 0xFFFF));
                }
                std::memcpy(pixel, &value, 2);
                continue;
            }
            u32 value;
            std::memcpy(&value, pixel, 4);
            if (surface->mFormat == D3DFMT_D32F_LOCKABLE && depth)
            {
                value = FloatBits(float(clamped));
            }
            else if (surface->mFormat == D3DFMT_D32 && depth)
            {
                value = u32(clamped * 0xFFFFFFFFu);
            }
            else
            {
                const u32 stencilMask = (1u << info.stencilBits) - 1;
                if (depth)
                {
                    value = (value & 0xFF) | (u32(clamped * 0xFFFFFF) << 8);
                }
                if (stencil && info.stencilBits != 0)
                {
                    value = (value & ~stencilMask) | (stencilValue & stencilMask);
                }
            }
            std::memcpy(pixel, &value, 4);
        }
    }
}

// ---- Life ----

CStateDevice::CStateDevice(CDirect3D9* direct3D, eD3D9Adapter adapter, DWORD behaviorFlags,
                           const D3DPRESENT_PARAMETERS& parameters)
    : mDirect3D(direct3D), mAdapter(adapter), mBehaviorFlags(behaviorFlags), mParameters(parameters)
{
    mDirect3D->AddRef();
}

CStateDevice::~CStateDevice()
{
    mDirect3D->Release();
}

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
        Teardown();
        delete this;
    }
    return left;
}

void CStateDevice::Teardown()
{
    UnbindAll();
    DropSwapChain();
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

void CStateDevice::ReadBackSurface(CSurface* surface)
{
    surface->mAdapterNewer = false;
}

// ---- Swap chain and states ----

HRESULT CStateDevice::MakeSwapChain()
{
    const bool lockable = (mParameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    mBackBuffer = new CSurface(this, mParameters.BackBufferWidth, mParameters.BackBufferHeight,
                               mParameters.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                               lockable);
    mBackBuffer->mImplicit = true;
    mBackBuffer->Bind();
    mBackBuffer->Release();
    mResources.insert(mBackBuffer);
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

void CStateDevice::SetDefaultState()
{
    UnbindAll();
    std::fill(std::begin(mState.renderStates), std::end(mState.renderStates), 0);
    for (const TStateDefault& entry : RENDER_STATE_DEFAULTS)
    {
        mState.renderStates[entry.state] = entry.value;
    }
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
    mVertexShader = nullptr;
    mPixelShader = nullptr;
}

// ---- Device and presentation ----

HRESULT CStateDevice::TestCooperativeLevel()
{
    if (!mLost && AdapterContextLost())
    {
        mLost = true;
    }
    if (!mLost)
    {
        return D3D_OK;
    }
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
    D3DPRESENT_PARAMETERS checked = *parameters;
    if (FAILED(mDirect3D->CheckPresentParameters(&checked, mParameters.hDeviceWindow)))
    {
        ++mCounters.failedResets;
        return Reject();
    }
    if (mResetFailures > 0)
    {
        --mResetFailures;
        mLost = true;
        ++mCounters.failedResets;
        return D3DERR_DEVICELOST;
    }
    if (HeldDefaultPoolResources() > 0)
    {
        ++mCounters.failedResets;
        return Reject();
    }
    UnbindAll();
    DropSwapChain();
    mParameters = checked;
    MakeSwapChain();
    const HRESULT result = AdapterReset();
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
    if (mLost)
    {
        return D3DERR_DEVICELOST;
    }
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
    if (swapChain != 0 || index >= mParameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO ||
        surface == nullptr)
    {
        return Reject();
    }
    // Every back buffer of the chain is the one surface drawn into.
    return HandOut(static_cast<IDirect3DSurface9*>(mBackBuffer), surface);
}

// ---- Creation ----

HRESULT CStateDevice::CheckCreation()
{
    if (mCreateFailures > 0)
    {
        --mCreateFailures;
        return mCreateResult;
    }
    return D3D_OK;
}

template <class T, class C> HRESULT CStateDevice::Register(C* made, T** out)
{
    mResources.insert(made);
    *out = made;
    return D3D_OK;
}

template <class T, class Make> HRESULT CStateDevice::CreateChecked(T** out, Make make)
{
    const HRESULT failure = CheckCreation();
    if (FAILED(failure))
    {
        return failure;
    }
    return Register(make(), out);
}

HRESULT CStateDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                    HANDLE* shared)
{
    const D3DCAPS9& caps = Config().caps;
    const TFormatInfo info = GetFormatInfo(format);
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool depth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    bool formatOk = pool == D3DPOOL_SCRATCH ? info.bytes != 0 : mDirect3D->AcceptsTexture(format);
    if (renderTarget)
    {
        formatOk = mDirect3D->AcceptsRenderTarget(format);
    }
    else if (depth)
    {
        formatOk = mDirect3D->AcceptsDepthStencil(format);
    }
    const bool pow2Ok = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) == 0 || pool == D3DPOOL_SCRATCH ||
                        (IsPowerOfTwo(width) && IsPowerOfTwo(height));
    if (texture == nullptr || shared != nullptr || width == 0 || height == 0 || !formatOk ||
        !pow2Ok || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        levels > FullMipCount(width, height) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) ||
        ((renderTarget || depth) && pool != D3DPOOL_DEFAULT) ||
        (info.compressed && (width % 4 != 0 || height % 4 != 0)))
    {
        return Reject();
    }
    return CreateChecked(
        texture, [&] { return new CTexture(this, width, height, levels, usage, format, pool); });
}

HRESULT CStateDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                        HANDLE* shared)
{
    const D3DCAPS9& caps = Config().caps;
    const TFormatInfo info = GetFormatInfo(format);
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool formatOk =
        renderTarget ? mDirect3D->AcceptsRenderTarget(format) : mDirect3D->AcceptsTexture(format);
    if (texture == nullptr || shared != nullptr || edgeLength == 0 || !formatOk ||
        (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) == 0 || edgeLength > caps.MaxTextureWidth ||
        levels > FullMipCount(edgeLength, edgeLength) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) ||
        (renderTarget && pool != D3DPOOL_DEFAULT) || (info.compressed && edgeLength % 4 != 0))
    {
        return Reject();
    }
    return CreateChecked(
        texture, [&] { return new CCubeTexture(this, edgeLength, levels, usage, format, pool); });
}

HRESULT CStateDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer9** buffer, HANDLE* shared)
{
    if (buffer == nullptr || shared != nullptr || length == 0 ||
        (fvf != 0 && length < FvfVertexSize(fvf)) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) || pool > D3DPOOL_SCRATCH)
    {
        return Reject();
    }
    return CreateChecked(buffer, [&] { return new CVertexBuffer(this, length, usage, fvf, pool); });
}

HRESULT CStateDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer9** buffer, HANDLE* shared)
{
    if (buffer == nullptr || shared != nullptr || length == 0 ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) || pool > D3DPOOL_SCRATCH)
    {
        return Reject();
    }
    return CreateChecked(buffer,
                         [&] { return new CIndexBuffer(this, length, usage, format, pool); });
}

bool CStateDevice::ValidDefaultSurface(UINT width, UINT height, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality) const
{
    const D3DCAPS9& caps = Config().caps;
    return width != 0 && height != 0 && multiSample == D3DMULTISAMPLE_NONE && quality == 0 &&
           width <= caps.MaxTextureWidth && height <= caps.MaxTextureHeight;
}

HRESULT CStateDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                         D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                         BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared)
{
    if (surface == nullptr || shared != nullptr || !mDirect3D->AcceptsRenderTarget(format) ||
        !ValidDefaultSurface(width, height, multiSample, quality))
    {
        return Reject();
    }
    auto make = [&]
    {
        return new CSurface(this, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                            lockable != FALSE);
    };
    return CreateChecked(surface, make);
}

HRESULT CStateDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                BOOL discard, IDirect3DSurface9** surface,
                                                HANDLE* shared)
{
    (void)discard;
    if (surface == nullptr || shared != nullptr || !mDirect3D->AcceptsDepthStencil(format) ||
        !ValidDefaultSurface(width, height, multiSample, quality))
    {
        return Reject();
    }
    auto make = [&]
    {
        return new CSurface(this, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                            GetFormatInfo(format).lockableDepth);
    };
    return CreateChecked(surface, make);
}

HRESULT CStateDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DSurface9** surface,
                                                  HANDLE* shared)
{
    const TFormatInfo info = GetFormatInfo(format);
    if (surface == nullptr || shared != nullptr || width == 0 || height == 0 || info.bytes == 0 ||
        info.depth || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
    {
        return Reject();
    }
    return CreateChecked(surface,
                         [&] { return new CSurface(this, width, height, format, pool, 0, true); });
}

HRESULT CStateDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                              IDirect3DVertexDeclaration9** declaration)
{
    std::vector<D3DVERTEXELEMENT9> parsed;
    if (elements == nullptr || declaration == nullptr || !ParseDeclaration(elements, &parsed))
    {
        return Reject();
    }
    return Register(new CVertexDeclaration(this, std::move(parsed)), declaration);
}

// ---- Copies between surfaces ----

HRESULT CStateDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                          IDirect3DSurface9* destSurface)
{
    CSurface* source = AsSurface(renderTarget);
    CSurface* dest = AsSurface(destSurface);
    if (source == nullptr || dest == nullptr || !source->IsRenderTarget() ||
        dest->mPool != D3DPOOL_SYSTEMMEM || dest->mWidth != source->mWidth ||
        dest->mHeight != source->mHeight || dest->mFormat != source->mFormat ||
        dest->mLock.info.locked)
    {
        return Reject();
    }
    ReadBackSurface(source);
    dest->mMemory = source->mMemory;
    dest->Touch();
    return D3D_OK;
}

HRESULT CStateDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface)
{
    CSurface* dest = AsSurface(destSurface);
    if (swapChain != 0 || dest == nullptr || dest->mFormat != D3DFMT_A8R8G8B8 ||
        (dest->mPool != D3DPOOL_SYSTEMMEM && dest->mPool != D3DPOOL_SCRATCH) ||
        dest->mWidth < mBackBuffer->mWidth || dest->mHeight < mBackBuffer->mHeight ||
        dest->mLock.info.locked)
    {
        return Reject();
    }
    const TFormatInfo info = GetFormatInfo(mBackBuffer->mFormat);
    const std::vector<u8>& front = AdapterFrontBufferPixels();
    if (front.size() < mBackBuffer->mMemory.size())
    {
        return Reject();
    }
    for (UINT y = 0; y < mBackBuffer->mHeight; ++y)
    {
        const u8* from = front.data() + size_t(y) * mBackBuffer->mPitch;
        u8* to = dest->mMemory.data() + size_t(y) * dest->mPitch;
        for (UINT x = 0; x < mBackBuffer->mWidth; ++x)
        {
            D3DCOLOR color = 0;
            UnpackColor(mBackBuffer->mFormat, from + size_t(x) * info.bytes, &color);
            std::memcpy(to + size_t(x) * 4, &color, 4);
        }
    }
    dest->Touch();
    return D3D_OK;
}

bool CStateDevice::ValidSurfaceRect(const CSurface* surface, const RECT* rect, RECT* out) const
{
    *out = rect != nullptr ? *rect : WholeSurface(surface);
    return !IsEmpty(*out) && out->left >= 0 && out->top >= 0 &&
           out->right <= LONG(surface->mWidth) && out->bottom <= LONG(surface->mHeight);
}

HRESULT CStateDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                  IDirect3DSurface9* dest, const RECT* destRect,
                                  D3DTEXTUREFILTERTYPE filter)
{
    CSurface* from = AsSurface(source);
    CSurface* to = AsSurface(dest);
    RECT fromRect;
    RECT toRect;
    if (from == nullptr || to == nullptr || from == to || from->mPool != D3DPOOL_DEFAULT ||
        to->mPool != D3DPOOL_DEFAULT || !to->IsRenderTarget() || from->IsDepthStencil() ||
        !ValidSurfaceRect(from, sourceRect, &fromRect) ||
        !ValidSurfaceRect(to, destRect, &toRect) || filter > D3DTEXF_LINEAR)
    {
        return Reject();
    }
    AdapterStretch(from, fromRect, to, toRect, filter);
    return D3D_OK;
}

void CStateDevice::AdapterStretch(CSurface* source, const RECT& sourceRect, CSurface* dest,
                                  const RECT& destRect, D3DTEXTUREFILTERTYPE filter)
{
    (void)filter;
    const u32 fromBytes = GetFormatInfo(source->mFormat).bytes;
    const u32 toBytes = GetFormatInfo(dest->mFormat).bytes;
    const LONG fromWidth = sourceRect.right - sourceRect.left;
    const LONG fromHeight = sourceRect.bottom - sourceRect.top;
    const LONG toWidth = destRect.right - destRect.left;
    const LONG toHeight = destRect.bottom - destRect.top;
    ReadBackSurface(source);
    for (LONG y = 0; y < toHeight; ++y)
    {
        const LONG sy = sourceRect.top + y * fromHeight / toHeight;
        for (LONG x = 0; x < toWidth; ++x)
        {
            const LONG sx = sourceRect.left + x * fromWidth / toWidth;
            D3DCOLOR color = 0;
            UnpackColor(source->mFormat,
                        source->mMemory.data() + size_t(sy) * source->mPitch + sx * fromBytes,
                        &color);
            PackColor(dest->mFormat, color,
                      dest->mMemory.data() + size_t(destRect.top + y) * dest->mPitch +
                          size_t(destRect.left + x) * toBytes);
        }
    }
    dest->Touch();
}

HRESULT CStateDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    CSurface* target = AsSurface(surface);
    RECT area;
    if (target == nullptr || target->mPool != D3DPOOL_DEFAULT || target->IsDepthStencil() ||
        GetFormatInfo(target->mFormat).compressed || !ValidSurfaceRect(target, rect, &area))
    {
        return Reject();
    }
    AdapterColorFill(target, area, color);
    return D3D_OK;
}

void CStateDevice::AdapterColorFill(CSurface* surface, const RECT& rect, D3DCOLOR color)
{
    FillSurfaceColor(surface, rect, color);
    surface->Touch();
}

// ---- Targets ----

HRESULT CStateDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    CSurface* target = AsSurface(surface);
    if (index >= std::min<DWORD>(MAX_RENDER_TARGETS, Config().caps.NumSimultaneousRTs) ||
        (index == 0 && target == nullptr) || (surface != nullptr && target == nullptr) ||
        (target != nullptr && !target->IsRenderTarget()))
    {
        return Reject();
    }
    Rebind(mState.renderTargets[index], target);
    if (index == 0)
    {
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
    if ((count > 0 && rects == nullptr) || (flags & ~DWORD(7)) != 0 ||
        (wantsDepth && depth == nullptr) ||
        ((flags & D3DCLEAR_STENCIL) != 0 && depth != nullptr &&
         GetFormatInfo(depth->mFormat).stencilBits == 0) ||
        ((flags & D3DCLEAR_ZBUFFER) != 0 && (z < 0.0f || z > 1.0f)))
    {
        return Reject();
    }
    ++mCounters.clears;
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
    return CopyIn(rect, &mState.scissor);
}

HRESULT CStateDevice::GetScissorRect(RECT* rect)
{
    return CopyOut(&mState.scissor, rect);
}

// ---- Draws ----

HRESULT CStateDevice::CheckVertexSource(UINT vertexEnd)
{
    const TStreamBinding& stream = mState.streams[0];
    if (stream.buffer == nullptr || stream.stride == 0 ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    const u64 needed = u64(stream.offset) + u64(vertexEnd) * stream.stride;
    if (needed > stream.buffer->mStorage.memory.size())
    {
        return Reject();
    }
    return D3D_OK;
}

HRESULT CStateDevice::SubmitDraw(const TDrawCall& draw)
{
    if (mLost)
    {
        return D3D_OK;
    }
    ++mCounters.drawCalls;
    mCounters.primitives += draw.primitiveCount;
    AdapterDraw(draw);
    return D3D_OK;
}

HRESULT CStateDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    if (!mInScene || vertices == 0)
    {
        return Reject();
    }
    const HRESULT source = CheckVertexSource(startVertex + vertices);
    if (FAILED(source))
    {
        return source;
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.startVertex = startVertex;
    return SubmitDraw(draw);
}

HRESULT CStateDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                           UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                           UINT primitiveCount)
{
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    const CIndexBuffer* indices = mState.indices;
    if (!mInScene || indexCount == 0 || indices == nullptr || baseVertexIndex < 0)
    {
        return Reject();
    }
    const u32 indexSize = indices->mFormat == D3DFMT_INDEX32 ? 4 : 2;
    if ((u64(startIndex) + indexCount) * indexSize > indices->mStorage.memory.size())
    {
        return Reject();
    }
    const HRESULT source = CheckVertexSource(UINT(baseVertexIndex) + minVertexIndex + numVertices);
    if (FAILED(source))
    {
        return source;
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexed = true;
    draw.baseVertexIndex = baseVertexIndex;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.startIndex = startIndex;
    return SubmitDraw(draw);
}

// Direct3D leaves stream 0 unbound after a draw from the caller's memory.
void CStateDevice::UnbindStreamZero()
{
    mState.streams[0].offset = 0;
    mState.streams[0].stride = 0;
    Rebind(mState.streams[0].buffer, static_cast<CVertexBuffer*>(nullptr));
}

HRESULT CStateDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                      const void* vertexData, UINT vertexStride)
{
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    if (!mInScene || vertices == 0 || vertexData == nullptr || vertexStride == 0 ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.numVertices = vertices;
    draw.userVertices = vertexData;
    draw.userStride = vertexStride;
    const HRESULT result = SubmitDraw(draw);
    UnbindStreamZero();
    return result;
}

HRESULT CStateDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                             UINT numVertices, UINT primitiveCount,
                                             const void* indexData, D3DFORMAT indexFormat,
                                             const void* vertexData, UINT vertexStride)
{
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    if (!mInScene || indexCount == 0 || indexData == nullptr || vertexData == nullptr ||
        vertexStride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexed = true;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.userVertices = vertexData;
    draw.userStride = vertexStride;
    draw.userIndices = indexData;
    draw.userIndexFormat = indexFormat;
    const HRESULT result = SubmitDraw(draw);
    UnbindStreamZero();
    Rebind(mState.indices, static_cast<CIndexBuffer*>(nullptr));
    return result;
}

// ---- Vertex input ----

HRESULT CStateDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    auto* parsed = dynamic_cast<CVertexDeclaration*>(declaration);
    if (declaration != nullptr && parsed == nullptr)
    {
        return Reject();
    }
    Rebind(mState.declaration, parsed);
    mState.fvf = 0;
    return D3D_OK;
}

HRESULT CStateDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    return HandOut(static_cast<IDirect3DVertexDeclaration9*>(mState.declaration), declaration);
}

HRESULT CStateDevice::SetFVF(DWORD fvf)
{
    if (fvf != 0 && FvfVertexSize(fvf) == 0)
    {
        return Reject();
    }
    mState.fvf = fvf;
    Rebind(mState.declaration, static_cast<CVertexDeclaration*>(nullptr));
    return D3D_OK;
}

HRESULT CStateDevice::GetFVF(DWORD* fvf)
{
    if (fvf == nullptr)
    {
        return Reject();
    }
    *fvf = mState.fvf;
    return D3D_OK;
}

HRESULT CStateDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    if (shader != nullptr)
    {
        return Reject();
    }
    mVertexShader = nullptr;
    return D3D_OK;
}

HRESULT CStateDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    return HandOut(mVertexShader, shader);
}

HRESULT CStateDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (shader != nullptr)
    {
        return Reject();
    }
    mPixelShader = nullptr;
    return D3D_OK;
}

HRESULT CStateDevice::GetPixelShader(IDirect3DPixelShader9** shader)
{
    return HandOut(mPixelShader, shader);
}

HRESULT CStateDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                      UINT stride)
{
    auto* vertices = dynamic_cast<CVertexBuffer*>(buffer);
    if (stream >= MAX_STREAMS || (buffer != nullptr && vertices == nullptr) ||
        (vertices != nullptr && offset >= vertices->mStorage.memory.size()))
    {
        return Reject();
    }
    Rebind(mState.streams[stream].buffer, vertices);
    mState.streams[stream].offset = offset;
    mState.streams[stream].stride = stride;
    return D3D_OK;
}

HRESULT CStateDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                      UINT* stride)
{
    if (stream >= MAX_STREAMS || offset == nullptr || stride == nullptr)
    {
        return Reject();
    }
    *offset = mState.streams[stream].offset;
    *stride = mState.streams[stream].stride;
    return HandOut(static_cast<IDirect3DVertexBuffer9*>(mState.streams[stream].buffer), buffer);
}

HRESULT CStateDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    auto* indices = dynamic_cast<CIndexBuffer*>(buffer);
    if (buffer != nullptr && indices == nullptr)
    {
        return Reject();
    }
    Rebind(mState.indices, indices);
    return D3D_OK;
}

HRESULT CStateDevice::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    return HandOut(static_cast<IDirect3DIndexBuffer9*>(mState.indices), buffer);
}
