// The movie texture's graph and its texture renderer.
#include "engine/texture_movie.h"

#include "engine/device.h"
#include "kernel/report.h"
#include "platform/win32/user.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Plays a movie file through a DirectShow graph that ends in a renderer writing each frame to a
// Direct3D texture. Open calls BuildGraph, which adds the renderer before the source, so that
// rendering the source's pin can connect to it. That connection brings CheckMediaType and then
// SetMediaType, which records the frame sizes and makes the texture; DoRenderSample relies on both
// for every frame. Poll and Close work on the interfaces BuildGraph left in the members.
const CLSID CLSID_TextureRenderer = {
    0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

namespace
{
// Wide characters of the file name handed to the graph, terminator included.
constexpr u32 MOVIE_NAME_CHARS = MAX_PATH;
// PowerOfTwoAtLeast doubles from here, so this has to be a power of two itself.
constexpr s32 MIN_TEXTURE_SIDE = 2;

// Declared apart from its definition because GCC does not take the format attribute on a
// definition; with it the compiler checks the arguments against the format.
void ShowMovieMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ShowMovieMessage(const char* format, ...)
{
    char text[MOVIE_MESSAGE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    MessageBoxA(nullptr, text, MOVIE_MESSAGE_CAPTION, MB_OK | MB_ICONERROR);
}

// Takes the pointer by reference and nulls it, so releasing the same member twice, as Close and
// then the destructor do, has no effect the second time.
template <typename T> void ReleaseInterface(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
        object = nullptr;
    }
}

// The smallest power of two that is at least 2 and at least the side.
s32 PowerOfTwoAtLeast(s32 side)
{
    // A side of 320 doubles through 2, 4, ... 256 to 512; 256 stays 256, and 0 or 1 gives 2.
    s32 power = MIN_TEXTURE_SIDE;
    while (power < side)
    {
        power *= 2;
    }
    return power;
}

// memcpy allows any alignment. The first byte lands in the low eight bits on the little-endian
// target, which the shifts in CopyFrameX8R8G8B8 count on.
u32 ReadU32(const u8* bytes)
{
    u32 value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

void WriteU32(u8* bytes, u32 value)
{
    memcpy(bytes, &value, sizeof(value));
}

// A device lock held for a scope.
class CDeviceLockHold
{
public:
    explicit CDeviceLockHold(CVDevice* device) : mDevice(device)
    {
        EnterCriticalSection(&mDevice->mDeviceLock);
    }
    // Leaves the lock on every return path of the scope, early failures included.
    ~CDeviceLockHold() { LeaveCriticalSection(&mDevice->mDeviceLock); }
    CDeviceLockHold(const CDeviceLockHold&) = delete;
    CDeviceLockHold& operator=(const CDeviceLockHold&) = delete;

private:
    CVDevice* mDevice;
};
} // namespace

void CopyFrameX8R8G8B8(const u8* source, s32 sourcePitch, s32 width, s32 height, u8* target,
                       s32 targetPitch)
{
    constexpr u32 OPAQUE_ALPHA = 0xFF000000u;
    const s32 groups = width / 4;
    for (s32 row = 0; row < height; ++row)
    {
        const u8* in = source + static_cast<ptrdiff_t>(row) * sourcePitch;
        u8* out = target + static_cast<ptrdiff_t>(row) * targetPitch;
        // Four pixels, blue green red each, come in three words.
        for (s32 group = 0; group < groups; ++group, in += 12, out += 16)
        {
            // From high byte to low, a holds B1 R0 G0 B0, b holds G2 B2 R1 G1 and c holds R3 G3 B3
            // R2, so the two middle pixels are each pieced together from two words.
            const u32 a = ReadU32(in);
            const u32 b = ReadU32(in + 4);
            const u32 c = ReadU32(in + 8);
            WriteU32(out, OPAQUE_ALPHA | (a & 0x00FFFFFFu));
            WriteU32(out + 4, OPAQUE_ALPHA | (a >> 24) | ((b & 0xFFFFu) << 8));
            WriteU32(out + 8, OPAQUE_ALPHA | (b >> 16) | ((c & 0xFFu) << 16));
            WriteU32(out + 12, OPAQUE_ALPHA | (c >> 8));
        }
        // The up to three pixels left over are read by the byte, since a whole word could reach
        // past the end of the row. With a width of 10, two groups cover x 0 to 7 and this loop
        // does 8 and 9.
        for (s32 x = groups * 4; x < width; ++x, in += 3, out += 4)
        {
            WriteU32(out, OPAQUE_ALPHA | u32(in[2]) << 16 | u32(in[1]) << 8 | in[0]);
        }
    }
}

void CopyFrameA1R5G5B5(const u8* source, s32 sourcePitch, s32 width, s32 height, u8* target,
                       s32 targetPitch)
{
    for (s32 row = 0; row < height; ++row)
    {
        const u8* in = source + static_cast<ptrdiff_t>(row) * sourcePitch;
        u8* out = target + static_cast<ptrdiff_t>(row) * targetPitch;
        for (s32 x = 0; x < width; ++x, in += 3, out += 2)
        {
            // Each colour keeps its top five bits and the alpha bit is set: red 255, green 128,
            // blue 0 become 31, 16, 0 and the texel 0xFE00.
            const u16 texel = static_cast<u16>(0x8000u | (u32(in[2]) >> 3) << 10 |
                                               (u32(in[1]) >> 3) << 5 | (u32(in[0]) >> 3));
            memcpy(out, &texel, sizeof(texel));
        }
    }
}

CTextureRenderer::CTextureRenderer(IUnknown* outer, HRESULT* result)
    : CBaseVideoRenderer(CLSID_TextureRenderer, nullptr, outer, result)
{
    VASSERT(result);
    *result = S_OK;
}

CTextureRenderer::~CTextureRenderer()
{
    if (mTexture != nullptr)
    {
        mTexture->Release();
    }
}

// Refusing everything but RGB24 makes the graph look for a decoder or converter that delivers it.
// The format type is checked because SetMediaType reads the format block as a VIDEOINFOHEADER.
HRESULT CTextureRenderer::CheckMediaType(const CMediaType* type)
{
    if (!(type->formattype == FORMAT_VideoInfo))
    {
        return E_INVALIDARG;
    }
    if (type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24)
    {
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* type)
{
    VASSERT(CVDevice::GetSystemDevice());
    // The format type alone does not promise a block long enough for the cast below.
    if (type->FormatLength() < sizeof(VIDEOINFOHEADER))
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    mVideoWidth = info->bmiHeader.biWidth;
    // A negative biHeight marks a top-down frame; only the number of rows is kept.
    mVideoHeight = std::abs(info->bmiHeader.biHeight);
    // Rows of a 24-bit frame are padded to four bytes: a width of 322 gives 966 bytes of pixels
    // and a pitch of 968.
    mVideoPitch = (mVideoWidth * 3 + 3) & ~3;
    CVDevice* device = CVDevice::GetSystemDevice();
    CDeviceLockHold hold(device);
    return MakeTexture(device->mD3DDevice);
}

HRESULT CTextureRenderer::MakeTexture(IDirect3DDevice9* device)
{
    D3DCAPS9 caps = {};
    device->GetDeviceCaps(&caps);
    mTextureWidth = mVideoWidth;
    mTextureHeight = mVideoHeight;
    // On such a device a 640 x 480 video gets a 1024 x 512 texture and fills only part of it, so
    // drawing has to set the video size against the texture size.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0)
    {
        mTextureWidth = PowerOfTwoAtLeast(mVideoWidth);
        mTextureHeight = PowerOfTwoAtLeast(mVideoHeight);
    }
    HRESULT result = device->CreateTexture(UINT(mTextureWidth), UINT(mTextureHeight), 1, 0,
                                           D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &mTexture, nullptr);
    if (FAILED(result))
    {
        ShowMovieMessage("Could not create the D3DX texture!  hr=0x%x", unsigned(result));
        return result;
    }
    D3DSURFACE_DESC description = {};
    result = mTexture->GetLevelDesc(0, &description);
    if (FAILED(result))
    {
        ShowMovieMessage("Could not get level Description of D3DX texture! hr = 0x%x",
                         unsigned(result));
        return result;
    }
    IDirect3DSurface9* surface = nullptr;
    result = mTexture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(result))
    {
        surface->GetDesc(&description);
        surface->Release();
    }
    // The format is read back from the texture because DoRenderSample picks its copy routine by
    // it; any format without a routine fails the connection here.
    mTextureFormat = description.Format;
    if (mTextureFormat != D3DFMT_X8R8G8B8 && mTextureFormat != D3DFMT_A1R5G5B5)
    {
        ShowMovieMessage("Texture is format we can't handle! Format = 0x%x",
                         unsigned(mTextureFormat));
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample)
{
    BYTE* buffer = nullptr;
    // The sample must hold every padded row, 1920 * 480 = 921600 bytes for 640 x 480, because the
    // copy routines do no bounds checks.
    if (sample == nullptr || FAILED(sample->GetPointer(&buffer)) || buffer == nullptr ||
        mTexture == nullptr || sample->GetSize() < mVideoPitch * mVideoHeight)
    {
        return E_FAIL;
    }
    CVDevice* device = CVDevice::GetSystemDevice();
    VASSERT(CVDevice::GetSystemDevice());
    CDeviceLockHold hold(device);
    D3DLOCKED_RECT locked = {};
    if (FAILED(mTexture->LockRect(0, &locked, nullptr, 0)))
    {
        return E_FAIL;
    }
    u8* target = static_cast<u8*>(locked.pBits);
    if (mTextureFormat == D3DFMT_X8R8G8B8)
    {
        // The locked pitch is passed on as Direct3D gave it, since it may be larger than the
        // texture width in bytes.
        CopyFrameX8R8G8B8(buffer, mVideoPitch, mVideoWidth, mVideoHeight, target, locked.Pitch);
    }
    else if (mTextureFormat == D3DFMT_A1R5G5B5)
    {
        CopyFrameA1R5G5B5(buffer, mVideoPitch, mVideoWidth, mVideoHeight, target, locked.Pitch);
    }
    return SUCCEEDED(mTexture->UnlockRect(0)) ? S_OK : E_FAIL;
}

CTextureMovie::~CTextureMovie()
{
    ReleaseInterface(mRenderer);
    ReleaseInterface(mEvent);
    ReleaseInterface(mPosition);
    ReleaseInterface(mControl);
    ReleaseInterface(mGraph);
}

// The downcast holds because BuildGraph stores nothing but a CTextureRenderer in mRenderer.
CTextureRenderer* CTextureMovie::Renderer() const
{
    return static_cast<CTextureRenderer*>(mRenderer);
}

// mPlaying is cleared first and set only at the end of BuildGraph, so it stays 0 after any
// failure. Close an earlier movie before opening another, because BuildGraph writes over mGraph.
HRESULT CTextureMovie::Open(const char* fileName)
{
    mPlaying = 0;
    const HRESULT result = BuildGraph(fileName);
    if (FAILED(result))
    {
        LogWarning("Movie %s cannot be played (hr=0x%x)", fileName, unsigned(result));
    }
    return result;
}

HRESULT CTextureMovie::BuildGraph(const char* fileName)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&mGraph))))
    {
        return E_FAIL;
    }
    HRESULT result = S_OK;
    CTextureRenderer* renderer = new (std::nothrow) CTextureRenderer(nullptr, &result);
    if (renderer == nullptr || FAILED(result))
    {
        if (renderer != nullptr)
        {
            // A new renderer starts with no references and its destructor is protected, so it is
            // deleted by raising the count to one and dropping it again.
            renderer->AddRef();
            renderer->Release();
        }
        ShowMovieMessage("Could not create texture renderer object!  hr=0x%x", unsigned(result));
        return E_FAIL;
    }
    // This reference belongs to mRenderer and is separate from the one the graph takes in
    // AddFilter.
    renderer->AddRef();
    ReleaseInterface(mRenderer);
    mRenderer = renderer;

    result = mGraph->AddFilter(mRenderer, u"TEXTURERENDERER");
    if (FAILED(result))
    {
        ShowMovieMessage("Could not add renderer filter to graph!  hr=0x%x", unsigned(result));
        return result;
    }
    WCHAR wideName[MOVIE_NAME_CHARS] = {};
    for (u32 i = 0; fileName != nullptr && fileName[i] != 0 && i + 1 < MOVIE_NAME_CHARS; ++i)
    {
        // Bytes are widened one by one without a code page. The unsigned cast keeps 0xE9 as 0x00E9
        // instead of sign-extending it to 0xFFE9. The loop bound leaves the last element zero as
        // terminator, so longer names are cut.
        wideName[i] = static_cast<unsigned char>(fileName[i]);
    }
    IBaseFilter* source = nullptr;
    result = mGraph->AddSourceFilter(wideName, u"SOURCE", &source);
    if (result == VFW_E_NOT_FOUND)
    {
        // The graph and the renderer are all that this call has made so far.
        ReleaseInterface(mGraph);
        ReleaseInterface(mRenderer);
        return result;
    }
    if (FAILED(result))
    {
        ShowMovieMessage("Could not add source filter to graph!  hr=0x%x", unsigned(result));
        return result;
    }
    IPin* output = nullptr;
    result = source->FindPin(u"Output", &output);
    if (FAILED(result))
    {
        source->Release();
        ShowMovieMessage("Could not find output pin!  hr=0x%x", unsigned(result));
        return result;
    }
    result = mGraph->Render(output);
    // The graph keeps its own references to the filters, so these local ones can go whether or not
    // Render succeeded.
    output->Release();
    source->Release();
    if (FAILED(result))
    {
        ShowMovieMessage("Could not render source output pin!  hr=0x%x", unsigned(result));
        return result;
    }
    // These are further interfaces of the same graph object, each with its own reference, so the
    // graph lives until all of them are released.
    mGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mControl));
    mGraph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&mPosition));
    mGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&mEvent));
    result = mControl->Run();
    if (FAILED(result))
    {
        ShowMovieMessage("Could not run the DirectShow graph!  hr=0x%x", unsigned(result));
        return result;
    }
    mFinished = 0;
    mPlaying = 1;
    return S_OK;
}

void CTextureMovie::Poll()
{
    if (mEvent == nullptr)
    {
        return;
    }
    LONG code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    // A timeout of 0 returns at once, with a failure when no event is queued; further events wait
    // for the next call.
    if (FAILED(mEvent->GetEvent(&code, &first, &second, 0)))
    {
        return;
    }
    if (code == EC_COMPLETE)
    {
        if (mLoop != 0)
        {
            // The graph is still running after EC_COMPLETE, so moving the position back is enough
            // to play again.
            mPosition->put_CurrentPosition(0.0);
        }
        else
        {
            mFinished = 1;
        }
    }
    // Event parameters can own memory, so each event fetched is freed, whatever its code.
    mEvent->FreeEventParams(code, first, second);
}

// Stopping comes first so that no frame is being delivered while the interfaces go. mPlaying and
// mFinished are left as they are.
void CTextureMovie::Close()
{
    if (mControl != nullptr)
    {
        mControl->Stop();
    }
    ReleaseInterface(mControl);
    ReleaseInterface(mEvent);
    ReleaseInterface(mPosition);
    ReleaseInterface(mGraph);
    ReleaseInterface(mRenderer);
}
