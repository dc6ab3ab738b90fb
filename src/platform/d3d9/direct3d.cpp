// The Direct3D object, the stand-in's configuration and Direct3DCreate9.
#include "platform/d3d9/direct3d.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device.h"
#include "platform/win32/window_handle.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Answers a program's questions about the display adapter from a configured table of formats,
// modes and caps instead of asking the hardware, and creates devices that fit the table. One
// global configuration starts with the defaults and can be replaced as a whole; Direct3DCreate9
// copies it into the new CDirect3D9, so a change has to come before the object is made. The format
// and mode checks reduce to lookups in the copied lists. CreateDevice refuses bad arguments first,
// then applies the configured failures, then completes the presentation parameters, and only after
// that builds and initialises the device.
constexpr UINT DEFAULT_REFRESH_RATE = 60;
constexpr DWORD DEFAULT_MAX_TEXTURE_SIZE = 4096;
constexpr DWORD MAX_ACTIVE_LIGHTS = 8;
constexpr DWORD MAX_PRIMITIVES = 0xFFFFF;
constexpr DWORD MAX_VERTEX_INDEX = 0xFFFFFF;
constexpr DWORD MAX_STREAM_STRIDE = 255;
constexpr DWORD MAX_ANISOTROPY = 16;
constexpr DWORD MAX_VERTEX_SHADER_CONSTANTS = 256;
constexpr DWORD MAX_USER_CLIP_PLANES = 6;
constexpr UINT ADAPTER_COUNT = 1;

// Width, then height. D3D9DefaultConfig repeats the list for two colour formats, and its order
// becomes the order in which modes are enumerated.
const UINT MODE_SIZES[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                              {1280, 1024}, {1600, 900}, {1920, 1080}};

D3DCAPS9 DefaultCaps()
{
    // Value-initialised, so a cap that is not set below reads as zero, that is, as unsupported.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP;
    caps.MaxTextureWidth = DEFAULT_MAX_TEXTURE_SIZE;
    caps.MaxTextureHeight = DEFAULT_MAX_TEXTURE_SIZE;
    caps.MaxTextureAspectRatio = DEFAULT_MAX_TEXTURE_SIZE;
    caps.MaxAnisotropy = MAX_ANISOTROPY;
    caps.MaxActiveLights = MAX_ACTIVE_LIGHTS;
    caps.MaxUserClipPlanes = MAX_USER_CLIP_PLANES;
    caps.MaxPrimitiveCount = MAX_PRIMITIVES;
    caps.MaxVertexIndex = MAX_VERTEX_INDEX;
    caps.MaxStreams = MAX_STREAMS;
    caps.MaxStreamStride = MAX_STREAM_STRIDE;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = MAX_VERTEX_SHADER_CONSTANTS;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.MaxTextureBlendStages = MAX_TEXTURE_STAGES;
    caps.MaxSimultaneousTextures = MAX_TEXTURE_STAGES;
    caps.NumSimultaneousRTs = MAX_RENDER_TARGETS;
    return caps;
}

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Read when a CDirect3D9 is made; objects that already exist keep their own copy and do not notice
// a later change.
TD3D9Config gConfig = D3D9DefaultConfig(eD3D9AdapterGL);

#if defined(__SANITIZE_ADDRESS__)
// Mesa's llvmpipe registers the code it generates with the unwinder, which deadlocks against the
// sanitizer's own stack unwinding; sanitizer builds draw with softpipe unless told otherwise.
// This runs before main, so before any window or GL driver exists.
struct TSanitizerDriver
{
    // The last argument 0 keeps a value that is already in the environment.
    TSanitizerDriver() { setenv("GALLIUM_DRIVER", "softpipe", 0); }
} gSanitizerDriver;
#endif

// llvmpipe reads its thread count when the first window's GL display is opened, so this too runs
// before main; a machine with no more processors than GL_RASTER_THREADS keeps llvmpipe's own
// count (one a processor).
struct TRasterThreads
{
    TRasterThreads()
    {
        // sysconf gives -1 on failure; the signed comparison below then fails and the environment
        // stays as it was.
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        if (processors > long(GL_RASTER_THREADS))
        {
            setenv("LP_NUM_THREADS", std::to_string(GL_RASTER_THREADS).c_str(), 0);
        }
    }
} gRasterThreads;

// Exactly one way of processing vertices must be asked for.
bool OneVertexProcessing(DWORD flags)
{
    // Other creation flags are masked off first, so they cannot disturb the single-bit test.
    const DWORD modes =
        flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                 D3DCREATE_MIXED_VERTEXPROCESSING);
    // modes & (modes - 1) clears the lowest set bit, so it is zero only when a single bit was set.
    // Software with hardware is 0x20 | 0x40 = 0x60, and 0x60 & 0x5F = 0x40, which is refused.
    return modes != 0 && (modes & (modes - 1)) == 0;
}

// Writes the size only when an SDL window is found and both its sides are positive. Otherwise the
// outputs are left alone, so the caller must fill them with fallback values first.
void WindowClientSize(HWND window, UINT* width, UINT* height)
{
    SDL_Window* sdlWindow = GetSDLWindow(window);
    if (sdlWindow == nullptr)
    {
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    if (w > 0 && h > 0)
    {
        *width = UINT(w);
        *height = UINT(h);
    }
}
} // namespace

TD3D9Config D3D9DefaultConfig(eD3D9Adapter adapter)
{
    TD3D9Config config;
    config.adapter = adapter;
    config.desktopMode = {1024, 768, DEFAULT_REFRESH_RATE, D3DFMT_X8R8G8B8};
    // The format is the outer loop, so the seven sizes of X8R8G8B8 come first and the seven of
    // R5G6B5 follow: 14 modes, 7 reported for either format.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        for (const auto& size : MODE_SIZES)
        {
            config.displayModes.push_back({size[0], size[1], DEFAULT_REFRESH_RATE, format});
        }
    }
    config.backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    config.depthStencilFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32};
    config.textureFormats = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,     D3DFMT_R5G6B5,
                             D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,     D3DFMT_X4R4G4B4,
                             D3DFMT_L8,       D3DFMT_A8,       D3DFMT_DXT1,         D3DFMT_DXT3,
                             D3DFMT_DXT5,     D3DFMT_R32F,     D3DFMT_A16B16G16R16F};
    config.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,     D3DFMT_R5G6B5,
                                  D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,     D3DFMT_A4R4G4B4,
                                  D3DFMT_R32F,     D3DFMT_A16B16G16R16F};
    config.caps = DefaultCaps();
    return config;
}

void D3D9SetConfig(const TD3D9Config& config)
{
    gConfig = config;
}

// Returns a reference to the live global, not a snapshot: a later set, reset or adapter selection
// shows through it. Copy it to keep the old values.
const TD3D9Config& D3D9GetConfig()
{
    return gConfig;
}

void D3D9ResetConfig()
{
    gConfig = D3D9DefaultConfig(eD3D9AdapterGL);
}

// Rebuilds the whole configuration, so earlier changes made with D3D9SetConfig are lost. To
// combine an adapter with other changes, alter the result of D3D9DefaultConfig and set that.
void D3D9SelectAdapter(eD3D9Adapter adapter)
{
    gConfig = D3D9DefaultConfig(adapter);
}

// Gives null for a different SDK version or when the configuration asks for failure. The new
// object starts with one reference, which belongs to the caller and is given back with Release.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || gConfig.failDirect3DCreate)
    {
        return nullptr;
    }
    return new CDirect3D9(gConfig);
}

// ---- CDirect3D9 ----

CDirect3D9::CDirect3D9(const TD3D9Config& config) : mConfig(config) {}

ULONG CDirect3D9::AddRef()
{
    return ++mRefs;
}

ULONG CDirect3D9::Release()
{
    // The count is kept in a local because mRefs no longer exists after the delete. The destructor
    // is private, so the object has to live on the heap and end here.
    const ULONG left = --mRefs;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

UINT CDirect3D9::GetAdapterCount()
{
    return ADAPTER_COUNT;
}

HRESULT CDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter >= ADAPTER_COUNT || mode == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *mode = mConfig.desktopMode;
    return D3D_OK;
}

// There is no error result to return, so an unknown adapter simply has 0 modes.
UINT CDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter >= ADAPTER_COUNT)
    {
        return 0;
    }
    return UINT(std::count_if(mConfig.displayModes.begin(), mConfig.displayModes.end(),
                              [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT CDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* displayMode)
{
    if (adapter >= ADAPTER_COUNT || displayMode == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    UINT index = 0;
    for (const D3DDISPLAYMODE& candidate : mConfig.displayModes)
    {
        // index counts only modes of the requested format, because && skips the increment for the
        // others. With the default list, mode 1 of R5G6B5 passes the seven X8R8G8B8 entries,
        // counts 640 x 480 as 0 and returns 800 x 600.
        if (candidate.Format == format && index++ == mode)
        {
            *displayMode = candidate;
            return D3D_OK;
        }
    }
    // Reached when mode is past the last match, which is how a caller that counts upwards learns
    // that the list has ended.
    return D3DERR_INVALIDCALL;
}

bool CDirect3D9::IsDisplayFormat(D3DFORMAT format) const
{
    // The desktop format counts even when the configuration leaves it out of the back-buffer list.
    return format == mConfig.desktopMode.Format || Contains(mConfig.backBufferFormats, format);
}

bool CDirect3D9::HasMode(UINT width, UINT height, UINT refreshRate, D3DFORMAT format) const
{
    for (const D3DDISPLAYMODE& mode : mConfig.displayModes)
    {
        // Size and format must match exactly, while the default rate accepts whatever rate the
        // mode has. With the default modes, 1280 x 720 at 60 Hz is found and at 75 Hz is not.
        if (mode.Width == width && mode.Height == height && mode.Format == format &&
            (refreshRate == D3DPRESENT_RATE_DEFAULT || refreshRate == mode.RefreshRate))
        {
            return true;
        }
    }
    return false;
}

// Back buffers are drawn into as well, so their formats are accepted even if the render-target
// list lacks them.
bool CDirect3D9::AcceptsRenderTarget(D3DFORMAT format) const
{
    return Contains(mConfig.renderTargetFormats, format) ||
           Contains(mConfig.backBufferFormats, format);
}

bool CDirect3D9::AcceptsDepthStencil(D3DFORMAT format) const
{
    return Contains(mConfig.depthStencilFormats, format);
}

bool CDirect3D9::AcceptsTexture(D3DFORMAT format) const
{
    return Contains(mConfig.textureFormats, format);
}

HRESULT CDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed)
{
    if (adapter >= ADAPTER_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
    {
        return D3DERR_NOTAVAILABLE;
    }
    // A windowed back buffer may also use the desktop's own format; full screen has only the
    // back-buffer list.
    const bool accepted = Contains(mConfig.backBufferFormats, backBufferFormat) ||
                          (windowed && backBufferFormat == mConfig.desktopMode.Format);
    return accepted ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat)
{
    if (adapter >= ADAPTER_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
    {
        return D3DERR_NOTAVAILABLE;
    }
    bool accepted = false;
    // Depth usage is tested before render-target usage, so a request with both bits is judged as a
    // depth format. Cube textures are refused here.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
    {
        accepted = AcceptsDepthStencil(checkFormat) &&
                   (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE);
    }
    else if ((usage & D3DUSAGE_RENDERTARGET) != 0)
    {
        accepted = AcceptsRenderTarget(checkFormat) && resourceType != D3DRTYPE_VERTEXBUFFER &&
                   resourceType != D3DRTYPE_INDEXBUFFER;
    }
    else
    {
        switch (resourceType)
        {
        case D3DRTYPE_TEXTURE:
        case D3DRTYPE_CUBETEXTURE:
            accepted = AcceptsTexture(checkFormat);
            break;
        case D3DRTYPE_SURFACE:
            // A plain surface may hold what a texture holds or what can be drawn into, so either
            // list is enough.
            accepted = AcceptsTexture(checkFormat) || AcceptsRenderTarget(checkFormat);
            break;
        case D3DRTYPE_VERTEXBUFFER:
            accepted = checkFormat == D3DFMT_VERTEXDATA;
            break;
        case D3DRTYPE_INDEXBUFFER:
            accepted = checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32;
            break;
        default:
            accepted = false;
        }
    }
    return accepted ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                           D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat)
{
    if (adapter >= ADAPTER_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    // The two formats are looked up separately: no pair is refused for its combination, only for a
    // member that is not accepted by itself.
    const bool accepted = deviceType == D3DDEVTYPE_HAL && IsDisplayFormat(adapterFormat) &&
                          AcceptsRenderTarget(renderTargetFormat) &&
                          AcceptsDepthStencil(depthStencilFormat);
    return accepted ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (adapter >= ADAPTER_COUNT || caps == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    *caps = mConfig.caps;
    // Has to follow the copy, which would otherwise overwrite the ordinal with the configured one.
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

// Fills in the parameters in place and may have changed some of them before it fails, so pass a
// copy if the original matters. parameters must not be null.
HRESULT CDirect3D9::CheckPresentParameters(D3DPRESENT_PARAMETERS* parameters,
                                           HWND focusWindow) const
{
    D3DPRESENT_PARAMETERS& p = *parameters;
    if (p.hDeviceWindow == nullptr)
    {
        p.hDeviceWindow = focusWindow;
    }
    // Must precede the checks below: a count of 0 with the copy swap effect becomes 1 and passes,
    // where 0 itself would be refused.
    if (p.BackBufferCount == 0)
    {
        p.BackBufferCount = 1;
    }
    if (p.BackBufferCount > MAX_BACK_BUFFERS || p.SwapEffect < D3DSWAPEFFECT_DISCARD ||
        p.SwapEffect > D3DSWAPEFFECT_COPY ||
        (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) ||
        p.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        return D3DERR_INVALIDCALL;
    }
    if (p.Windowed)
    {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        {
            p.BackBufferFormat = mConfig.desktopMode.Format;
        }
        // Only the side that is 0 is replaced. A request of 800 x 0 for a 1024 x 768 window
        // becomes 800 x 768. The configured default size stands in when the window gives no size,
        // and hDeviceWindow has to be settled by now.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
        {
            UINT width = mConfig.defaultWindowWidth;
            UINT height = mConfig.defaultWindowHeight;
            WindowClientSize(p.hDeviceWindow, &width, &height);
            p.BackBufferWidth = p.BackBufferWidth == 0 ? width : p.BackBufferWidth;
            p.BackBufferHeight = p.BackBufferHeight == 0 ? height : p.BackBufferHeight;
        }
        if (!IsDisplayFormat(p.BackBufferFormat))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    else if (!Contains(mConfig.backBufferFormats, p.BackBufferFormat) ||
             !HasMode(p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz,
                      p.BackBufferFormat))
    {
        return D3DERR_INVALIDCALL;
    }
    // The depth format matters only when the automatic surface is requested; otherwise its value
    // is ignored.
    if (p.EnableAutoDepthStencil && !AcceptsDepthStencil(p.AutoDepthStencilFormat))
    {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT CDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device)
{
    if (device == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    // *device is null from here on until success, so a failed call never leaves an old pointer
    // behind. Bad arguments return before the configured failures and do not use one up.
    if (adapter >= ADAPTER_COUNT || parameters == nullptr || !OneVertexProcessing(behaviorFlags))
    {
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    // With createDeviceFailures at 2, the first two otherwise acceptable calls return
    // createDeviceResult and the third goes on. The count falls in this object's copy, so a new
    // object starts again from the global value.
    if (mConfig.createDeviceFailures > 0)
    {
        --mConfig.createDeviceFailures;
        return mConfig.createDeviceResult;
    }
    // Affects hardware vertex processing alone, so a program that tries again with software or
    // mixed processing gets past this point.
    if ((behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0 &&
        mConfig.hardwareVertexProcessingResult != D3D_OK)
    {
        return mConfig.hardwareVertexProcessingResult;
    }
    // The checks fill in a copy, so the caller's structure changes only once the device has been
    // initialised.
    D3DPRESENT_PARAMETERS checked = *parameters;
    const HRESULT valid = CheckPresentParameters(&checked, focusWindow);
    if (FAILED(valid))
    {
        return valid;
    }
    CStateDevice* made = mConfig.adapter == eD3D9AdapterNull
                             ? new CStateDevice(this, eD3D9AdapterNull, behaviorFlags, checked)
                             : NewGLDevice(this, behaviorFlags, checked);
    const HRESULT result = made->Init();
    if (FAILED(result))
    {
        // The device is reference counted, so it is given up with Release and not with delete.
        made->Release();
        return result;
    }
    *parameters = checked;
    *device = made;
    return D3D_OK;
}
