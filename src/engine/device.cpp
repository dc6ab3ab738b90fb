// The render device's creation, capabilities, shared buffers and teardown.
#include "engine/device.h"

#include "engine/index_buffer_store.h"
#include "engine/texture_format.h"
#include "engine/vertex_buffer_store.h"
#include "engine/vertex_decs.h"
#include "kernel/report.h"
#include "platform/win32/time.h"

// Builds the one Direct3D 9 device from gDeviceParams and takes it down again. The constructor
// stores the parameters and runs Init, which creates the device in a window or full screen and
// then sets up states, texture formats, shared buffers, capabilities and vertex declarations. The
// choice of a depth format can change gDeviceParams on the way, and a failed creation zeroes it,
// so callers must read it again afterwards. Teardown goes from the inside out: resources first,
// then the device, then the Direct3D object.
TDeviceParams gDeviceParams = {};
u32 gDeviceReleaseWaitMs = DEVICE_RELEASE_WAIT_MS;
CVDevice* CVDevice::mSingleDevice = nullptr;

namespace
{
constexpr u32 FORMAT_ATTEMPTS = 3;
// Depth formats in order of preference; the first STENCIL_FORMATS of the stencil list have one.
constexpr u32 DEPTH_FORMAT_CHOICES = 9;
// ChooseDepthFormat compares a list index with this count, so a format with stencil bits added to
// DEPTH_WITH_STENCIL must go in front and raise the count.
constexpr u32 STENCIL_FORMATS = 4;
constexpr D3DFORMAT DEPTH_WITH_STENCIL[DEPTH_FORMAT_CHOICES] = {
    D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1,        D3DFMT_D24FS8,       D3DFMT_D16,
    D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE};
constexpr D3DFORMAT DEPTH_WITHOUT_STENCIL[DEPTH_FORMAT_CHOICES] = {
    D3DFMT_D32,     D3DFMT_D24X8,  D3DFMT_D16,          D3DFMT_D15S1,        D3DFMT_D24S8,
    D3DFMT_D24X4S4, D3DFMT_D24FS8, D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE};

constexpr u32 FULL_SCREEN_BACK_BUFFERS = 2;

// The back-buffer format of a full-screen attempt at the given depth; unknown when the depth
// has no format for that attempt.
D3DFORMAT FullScreenCandidate(u32 bitsPerPixel, u32 attempt)
{
    // The attempt indexes these tables unchecked and must stay below FORMAT_ATTEMPTS. At 16 bits
    // there are just two real candidates, and the third entry fills the table.
    constexpr D3DFORMAT AT_32[FORMAT_ATTEMPTS] = {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    constexpr D3DFORMAT AT_16[FORMAT_ATTEMPTS] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_UNKNOWN};
    if (bitsPerPixel == 32)
    {
        return AT_32[attempt];
    }
    if (bitsPerPixel == 16)
    {
        return AT_16[attempt];
    }
    return D3DFMT_UNKNOWN;
}

void ResetDeviceParams()
{
    gDeviceParams = TDeviceParams{};
}
} // namespace

CVDevice::CVDevice(const TDeviceParams& params)
{
    VASSERT(mSingleDevice == NULL);
    gDeviceParams = params;
    // Set before Init, so that code Init calls can already reach the device through
    // GetSystemDevice. It stays set after a failed Init, until the destructor clears it.
    mSingleDevice = this;
    Init();
}

void CVDevice::Init()
{
    // Comes before the early returns below, because the destructor deletes the critical section
    // whether or not creation succeeded.
    InitializeCriticalSection(&mDeviceLock);
    // Holds the threading flag alone; CreateWithFallback adds the kind of vertex processing for
    // each attempt.
    DWORD behaviour = gDeviceParams.multithreaded ? D3DCREATE_MULTITHREADED : 0;
    mNoShaders = 0;
    mVertexDecs = nullptr;
    for (u32 i = 0; i < RENDER_CALLBACK_SLOTS; ++i)
    {
        mPreRenderCallbacks[i] = nullptr;
        mPostRenderCallbacks[i] = nullptr;
    }
    mDeviceLost = 0;
    mCurrentMaterial = nullptr;
    mAlphaTestOn = 0;
    mLightingOn = 1;
    mTextureLODBias = 0.0f;

    DebugPrint("VoxtarInitStart");
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (gDeviceParams.windowed)
    {
        DebugPrint("VoxtarInitStart Is Windowed");
    }
    if (mD3D == nullptr)
    {
        DebugPrint("Direct3DCreate9 failed");
        DebugPrint("Failed to set display mode\n");
        ResetDeviceParams();
        return;
    }
    DebugPrint("MIS: Found DD");
    DebugPrint("MIS: IsHW");
    DebugPrint("MIS: SetCoop");

    bool created = gDeviceParams.windowed ? CreateWindowed(behaviour) : CreateFullScreen(behaviour);
    // On failure mD3D is kept for the destructor to release, while mD3DDevice is null, which makes
    // the destructor skip ReleaseResources.
    if (!created)
    {
        ResetDeviceParams();
        return;
    }

    DebugPrint("MIS: Done Init 3D Device");
    // From here on mD3DDevice is valid, which the shared buffers and the capability query rely on.
    SetDefaultStates();
    DebugPrint("MIS: SDRS");
    EnumTextureFormats();
    DebugPrint("MIS: Tex Enum");
    InitDecalRender();
    DebugPrint("MIS: Init Decal Render");
    ReadCaps();
    mVertexDecs = new CVVertexDecs();
}

// Reads gDeviceParams.stencil, which ChooseDepthFormat may clear, so it has to be called after the
// depth format is chosen.
DWORD CVDevice::PresentationFlags() const
{
    DWORD flags = 0;
    if (gDeviceParams.lockableBackBuffer)
    {
        flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    }
    if (gDeviceParams.stencil)
    {
        flags |= D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    }
    return flags;
}

HRESULT CVDevice::CreateWithFallback(DWORD behaviour, D3DPRESENT_PARAMETERS* params)
{
    HRESULT result = D3DERR_NOTAVAILABLE;
    if (!gDeviceParams.softwareVertexProcessing)
    {
        result = mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, gDeviceParams.window,
                                    behaviour | D3DCREATE_HARDWARE_VERTEXPROCESSING, params,
                                    &mD3DDevice);
        if (SUCCEEDED(result))
        {
            return result;
        }
    }
    // Also logged when softwareVertexProcessing skipped the hardware attempt, so the message alone
    // does not prove that one failed.
    DebugPrint("Failed HW VP - trying SW");
    mD3DDevice = nullptr;
    result =
        mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, gDeviceParams.window,
                           behaviour | D3DCREATE_SOFTWARE_VERTEXPROCESSING, params, &mD3DDevice);
    if (FAILED(result))
    {
        // The destructor and SquadIndexStream take a non-null pointer to mean a working device.
        mD3DDevice = nullptr;
    }
    return result;
}

// Attempts 0, 1 and 2 until a back-buffer format has a depth format; the last attempt's format
// is kept even without one.
D3DFORMAT CVDevice::ChooseFullScreenFormat(D3DFORMAT* depthFormat)
{
    // At 32 bits, when no candidate has a depth format, the result is A8R8G8B8 with an unknown
    // depth format, and creation is still tried. At 16 bits the third attempt sets the format back
    // to unknown, so the caller gives up instead.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    *depthFormat = D3DFMT_UNKNOWN;
    for (u32 attempt = 0; attempt < FORMAT_ATTEMPTS; ++attempt)
    {
        format = FullScreenCandidate(gDeviceParams.bitsPerPixel, attempt);
        if (format == D3DFMT_UNKNOWN)
        {
            continue;
        }
        *depthFormat = ChooseDepthFormat(format);
        if (*depthFormat != D3DFMT_UNKNOWN)
        {
            break;
        }
    }
    return format;
}

bool CVDevice::CreateFullScreen(DWORD behaviour)
{
    DebugPrint("MIS: Setting Disp Mode");
    for (u32 round = 0; round < DEVICE_CREATE_ROUNDS; ++round)
    {
        // Built afresh each round, because CreateDevice may write into the structure it is given.
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = gDeviceParams.width;
        params.BackBufferHeight = gDeviceParams.height;
        params.BackBufferCount = FULL_SCREEN_BACK_BUFFERS;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.hDeviceWindow = gDeviceParams.window;
        params.EnableAutoDepthStencil = TRUE;
        params.Windowed = FALSE;
        params.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
        params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        params.BackBufferFormat = ChooseFullScreenFormat(&params.AutoDepthStencilFormat);
        params.Flags = PresentationFlags();
        // A depth other than 16 or 32 has no candidate in any round, so trying again would be
        // pointless.
        if (params.BackBufferFormat == D3DFMT_UNKNOWN)
        {
            break;
        }
        mBackBufferFormat = params.BackBufferFormat;
        HRESULT result = CreateWithFallback(behaviour, &params);
        if (SUCCEEDED(result))
        {
            // Saved only once a device exists, so mPresentParams describes the device that was
            // really made.
            mPresentParams = params;
            return true;
        }
        LogD3DError(result);
    }
    DebugPrint("Failed to set display mode\n");
    return false;
}

bool CVDevice::CreateWindowed(DWORD behaviour)
{
    D3DDISPLAYMODE mode = {};
    mD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    mBackBufferFormat = mode.Format;
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // In a window, unknown means the desktop's format, which is why the depth format below is
    // matched against mode.Format.
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.hDeviceWindow = gDeviceParams.window;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = ChooseDepthFormat(mode.Format);
    // Follows ChooseDepthFormat, so that a stencil request dropped there also drops the discard
    // flag.
    params.Flags = PresentationFlags();
    HRESULT result = CreateWithFallback(behaviour, &params);
    if (FAILED(result))
    {
        DebugPrint("Failed to set display mode\n");
        LogD3DError(result);
        return false;
    }
    mPresentParams = params;
    return true;
}

// Walks the list for the wanted kind and returns the first format that passes both adapter checks:
// usable as a depth surface at all, and usable together with this back buffer. If stencil is
// wanted but D16 is the first to pass, i is 4, which is not below STENCIL_FORMATS, so the stencil
// request is cleared and D16 returned.
D3DFORMAT CVDevice::ChooseDepthFormat(D3DFORMAT backBufferFormat)
{
    bool stencil = gDeviceParams.stencil != 0;
    const D3DFORMAT* list = stencil ? DEPTH_WITH_STENCIL : DEPTH_WITHOUT_STENCIL;
    for (u32 i = 0; i < DEPTH_FORMAT_CHOICES; ++i)
    {
        if (FAILED(mD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBufferFormat,
                                           D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, list[i])) ||
            FAILED(mD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                backBufferFormat, backBufferFormat, list[i])))
        {
            continue;
        }
        if (stencil && i >= STENCIL_FORMATS)
        {
            // Cleared in the global parameters, so later calls, including those of another
            // full-screen round, search the list without stencil.
            gDeviceParams.stencil = 0;
        }
        return list[i];
    }
    return D3DFMT_UNKNOWN;
}

void CVDevice::ReadCaps()
{
    // Zeroed first, so a query that writes nothing leaves the limits and shader versions at 0.
    D3DCAPS9 caps = {};
    mD3DDevice->GetDeviceCaps(&caps);
    mMaxTextureWidth = caps.MaxTextureWidth;
    mMaxTextureHeight = caps.MaxTextureHeight;
    mPixelShaderVersion = caps.PixelShaderVersion;
    mVertexShaderVersion = caps.VertexShaderVersion;
}

void CVDevice::CreateSharedBuffer(IDirect3DVertexBuffer9** holder, u32 length, DWORD fvf)
{
    *holder = nullptr;
    HRESULT result = mD3DDevice->CreateVertexBuffer(length, SHARED_BUFFER_USAGE, fvf,
                                                    D3DPOOL_DEFAULT, holder, nullptr);
    if (SUCCEEDED(result) && *holder)
    {
        // The registry is handed the address of the member, not the buffer itself. Default-pool
        // buffers must be released before a Direct3D 9 device can be reset, so each one made here
        // has to be registered.
        RegisterVB(&mResetRegistry, holder);
    }
    else
    {
        *holder = nullptr;
    }
}

void CVDevice::FillQuadIndices()
{
    // Each quad becomes two triangles sharing the diagonal from its first to its third vertex.
    // Quad 1 has b = 4 and writes 4, 6, 5, 4, 7, 6 at positions 6 to 11. The last quad, 2227, ends
    // at vertex 8911, the last of QUAD_VERTEX_COUNT and within 16 bits; raising one count means
    // checking the other.
    CVIndexRange::Lock(mQuadIndexRange);
    for (u32 q = 0; q < QUAD_COUNT; ++q)
    {
        const u32 b = 4 * q;
        const u32 quad[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
        for (u32 i = 0; i < 6; ++i)
        {
            CVIndexRange::SetIndex(mQuadIndexRange, 6 * q + i, quad[i]);
        }
    }
    CVIndexRange::Unlock(mQuadIndexRange);
}

void CVDevice::InitDecalRender()
{
    CreateSharedBuffer(&mQuadVB, QUAD_VERTEX_COUNT * QUAD_VERTEX_SIZE, QUAD_VERTEX_FVF);
    mQuadIndexRange = AllocIB(0, QUAD_INDEX_COUNT);
    // Without a range there is nothing to fill, and start-up carries on with mQuadIndexRange null.
    if (mQuadIndexRange)
    {
        FillQuadIndices();
    }
    CreateSharedBuffer(&mSquadStreamA, SQUAD_STREAM_VERTICES * SQUAD_STREAM_A_VERTEX_SIZE, 0);
    CreateSharedBuffer(&mSquadStreamB, SQUAD_STREAM_VERTICES * SQUAD_STREAM_B_VERTEX_SIZE,
                       D3DFVF_XYZ);
}

IDirect3DIndexBuffer9* CVDevice::SquadIndexStream()
{
    // A failed creation leaves the member null, so the next call tries again; callers must accept
    // null.
    if (mSquadIndexStream == nullptr && mD3DDevice != nullptr)
    {
        const HRESULT result = mD3DDevice->CreateIndexBuffer(
            SQUAD_INDEX_STREAM_INDICES * sizeof(u16), SHARED_BUFFER_USAGE, D3DFMT_INDEX16,
            D3DPOOL_DEFAULT, &mSquadIndexStream, nullptr);
        if (FAILED(result))
        {
            mSquadIndexStream = nullptr;
            return nullptr;
        }
        // Listed once however often a reset made it again.
        mResetRegistry.RemoveIndexBuffer(&mSquadIndexStream);
        mResetRegistry.mIndexBuffers.Add(&mSquadIndexStream);
        // The new buffer is empty, so a write position from an earlier buffer no longer applies.
        mSquadIndexCursor = 0;
    }
    return mSquadIndexStream;
}

// What a created device holds: the shared buffers, the bindings, the stores and the formats.
void CVDevice::ReleaseResources()
{
    if (mSquadIndexStream != nullptr)
    {
        // Unlisted before the release, so the registry does not keep the address of a member whose
        // buffer is gone.
        mResetRegistry.RemoveIndexBuffer(&mSquadIndexStream);
        mSquadIndexStream->Release();
        mSquadIndexStream = nullptr;
    }
    for (IDirect3DVertexBuffer9** holder : {&mQuadVB, &mSquadStreamA, &mSquadStreamB})
    {
        if (*holder)
        {
            ReleaseVB(holder);
        }
    }
    if (mQuadIndexRange)
    {
        // Must run before the index stores are deleted below, since the range is given back to its
        // store. FreeIB is not needed, as that loop deletes the store anyway.
        mQuadIndexRange->mStore->Free(mQuadIndexRange);
        mQuadIndexRange = nullptr;
    }
    // The device keeps what is bound to it alive, so streams, textures, indices and shaders are
    // unbound before the stores go.
    mD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    for (DWORD stage = 0; stage < TEXTURE_STAGES; ++stage)
    {
        mD3DDevice->SetTexture(stage, nullptr);
    }
    mD3DDevice->SetIndices(nullptr);
    mD3DDevice->SetVertexShader(nullptr);
    mD3DDevice->SetPixelShader(nullptr);
    for (u32 i = 0; i < mVertexBufferStores.NumElements(); ++i)
    {
        delete mVertexBufferStores[i];
    }
    // The elements now point at deleted stores; a zero count keeps anyone from reaching them.
    mVertexBufferStores.mArrayCount = 0;
    for (u32 i = 0; i < mIndexBufferStores.NumElements(); ++i)
    {
        delete mIndexBufferStores[i];
    }
    mIndexBufferStores.mArrayCount = 0;
    FreeTextureFormats(mTextureFormats);
    mTextureFormats = nullptr;
}

CVDevice::~CVDevice()
{
    delete mVertexDecs;
    mVertexDecs = nullptr;
    // A device that exists is torn down even when the parameters were reset meanwhile.
    if (mD3DDevice)
    {
        ReleaseResources();
        mD3DDevice->Release();
        mD3DDevice = nullptr;
    }
    if (mD3D)
    {
        mD3D->Release();
        mD3D = nullptr;
        // The wait also follows a failed device creation, but not a failed Direct3DCreate9, which
        // leaves mD3D null.
        Sleep(gDeviceReleaseWaitMs);
    }
    mSingleDevice = nullptr;
    ResetDeviceParams();
    DeleteCriticalSection(&mDeviceLock);
}

void LogD3DError(HRESULT result)
{
    switch (result)
    {
    case D3DERR_NOTAVAILABLE:
        DebugPrint("This device does not support the queried technique. ");
        break;
    case D3DERR_OUTOFVIDEOMEMORY:
        DebugPrint("Direct3D does not have enough display memory to perform the operation. ");
        break;
    case D3DERR_DEVICELOST:
        DebugPrint("The device has been lost but cannot be reset at this time. Therefore, "
                   "rendering is not possible. ");
        break;
    case D3DERR_INVALIDCALL:
        DebugPrint("The method call is invalid. For example, a method's parameter may have an "
                   "invalid value. ");
        break;
    default:
        // Codes without a text of their own are logged in hexadecimal, so they can still be looked
        // up.
        DebugPrint("Unknown Error %X", static_cast<u32>(result));
        break;
    }
}
