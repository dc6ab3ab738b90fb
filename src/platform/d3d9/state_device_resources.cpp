// The shared device's resources: creating textures, cube textures, buffers, surfaces and
// declarations with their checks, and the copies and fills between surfaces.
#include "platform/d3d9/state_device.h"

#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device_helpers.h"

#include <algorithm>
#include <cstring>

using namespace state_device;

namespace
{
bool IsPowerOfTwo(UINT value)
{
    // Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value gives
    // 0: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test and is excluded first.
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

// Writes only to the surface's memory and does not clip, so the caller must pass an area inside
// the surface. It returns without a sign when the format is compressed, the color cannot be packed
// or the area is empty. Calling Touch is left to the caller, as AdapterColorFill does.
void FillSurfaceColor(CSurface* surface, const RECT& area, D3DCOLOR color)
{
    const TFormatInfo info = GetFormatInfo(surface->mFormat);
    u8 pixel[16] = {};
    if (info.compressed || !PackColor(surface->mFormat, color, pixel) || IsEmpty(area))
    {
        return;
    }
    // The first row pixel by pixel, the others copied from it.
    u8* first = surface->mMemory.data() + size_t(area.top) * surface->mPitch +
                size_t(area.left) * info.bytes;
    // Only the area's own bytes are copied per row, while rows are a pitch apart, so pixels to the
    // left and right of the area keep their values.
    const size_t rowBytes = size_t(area.right - area.left) * info.bytes;
    for (size_t x = 0; x < rowBytes; x += info.bytes)
    {
        std::memcpy(first + x, pixel, info.bytes);
    }
    for (LONG y = area.top + 1; y < area.bottom; ++y)
    {
        std::memcpy(first + size_t(y - area.top) * surface->mPitch, first, rowBytes);
    }
}

namespace
{
// Each pixel of the area becomes (pixel AND keep) OR set. The bounds are read once (the
// writes could alias them), so that the row loop goes a vector at a time.
template <class T> void MaskSurface(CSurface* surface, const RECT& area, T keep, T set)
{
    if (IsEmpty(area))
    {
        return;
    }
    const size_t width = size_t(area.right - area.left);
    const size_t pitch = surface->mPitch;
    u8* first = surface->mMemory.data() + size_t(area.top) * pitch + size_t(area.left) * sizeof(T);
    for (LONG y = area.top; y < area.bottom; ++y, first += pitch)
    {
        u8* row = first;
        for (size_t x = 0; x < width; ++x)
        {
            u8* pixel = row + x * sizeof(T);
            T value;
            // memcpy reads and writes the pixel because the byte memory is not an array of T; a
            // cast pointer would break the aliasing rules.
            std::memcpy(&value, pixel, sizeof(T));
            // The cast back to T is needed for u16, whose operands are promoted to int.
            value = T((value & keep) | set);
            std::memcpy(pixel, &value, sizeof(T));
        }
    }
}
} // namespace

// Turns the clear into one keep mask and one set value that MaskSurface applies to each pixel, so
// depth and stencil can be written together or one without the other. As with FillSurfaceColor,
// the area must lie inside the surface and Touch is left to the caller.
void FillSurfaceDepth(CSurface* surface, const RECT& area, bool depth, float z, bool stencil,
                      DWORD stencilValue)
{
    const TFormatInfo info = GetFormatInfo(surface->mFormat);
    // Double holds every 32-bit integer exactly. In float, 0xFFFFFFFF would round up to 2 to the
    // power 32, and converting that to u32 for a depth of 1.0 would be out of range.
    const double clamped = std::clamp(double(z), 0.0, 1.0);
    if (info.bytes == 2)
    {
        if (depth)
        {
            MaskSurface<u16>(surface, area, 0,
                             u16(clamped * (info.stencilBits != 0 ? 0x7FFF : 0xFFFF)));
        }
        return;
    }
    // These starting values leave a pixel as it is, so a part that is not asked for, or that the
    // format lacks, changes nothing.
    u32 keep = 0xFFFFFFFFu;
    u32 set = 0;
    if (surface->mFormat == D3DFMT_D32F_LOCKABLE && depth)
    {
        keep = 0;
        // This format stores the float itself, so its bit pattern is written: 1.0 becomes
        // 0x3F800000.
        set = FloatBits(float(clamped));
    }
    else if (surface->mFormat == D3DFMT_D32 && depth)
    {
        keep = 0;
        set = u32(clamped * 0xFFFFFFFFu);
    }
    else
    {
        // With 8 stencil bits the mask is 0xFF; with none it is 0.
        const u32 stencilMask = (1u << info.stencilBits) - 1;
        if (depth)
        {
            // Depth takes the upper 24 bits and the low byte is kept. The product is truncated:
            // 0.5 gives 0x7FFFFF, stored as 0x7FFFFF00.
            keep = 0xFF;
            set = u32(clamped * 0xFFFFFF) << 8;
        }
        if (stencil && info.stencilBits != 0)
        {
            // Runs after the depth step because it narrows that step's masks. With 8 stencil bits,
            // depth 1.0 and stencil 0x12, keep falls from 0xFF to 0 and set becomes 0xFFFFFF12.
            // For stencil alone, keep is 0xFFFFFF00 and the depth survives.
            keep &= ~stencilMask;
            set = (set & ~stencilMask) | (stencilValue & stencilMask);
        }
    }
    MaskSurface<u32>(surface, area, keep, set);
}

// ---- Creation ----

HRESULT CStateDevice::CheckCreation()
{
    // A countdown of forced failures: with mCreateFailures at 2, the next two creations that get
    // this far return mCreateResult and the third goes ahead. The create methods check their
    // arguments first, so a rejected call does not use one up.
    if (mCreateFailures > 0)
    {
        --mCreateFailures;
        return mCreateResult;
    }
    return D3D_OK;
}

// T is the interface the caller asked for and C the class that was made; the assignment converts
// between them. The object is entered in mResources, and no reference is added here.
template <class T, class C> HRESULT CStateDevice::Register(C* made, T** out)
{
    mResources.insert(made);
    *out = made;
    return D3D_OK;
}

// The object is built by a callable so that nothing is allocated when CheckCreation reports a
// failure. In that case the caller's out pointer is left untouched.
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
    // The scratch pool takes any format with a known pixel size, whatever the adapter accepts.
    // Render target or depth usage replaces this answer below, and render target wins if both
    // flags are set.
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
    // The zero checks come before FullMipCount, so it is not called with an empty size. A level
    // count of 0 passes and goes to the texture as given. Render targets and depth textures must
    // be in the default pool, dynamic ones cannot be managed, and block-compressed sizes must be
    // multiples of 4, so a width of 10 is refused.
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
    // The faces are square, so the one edge length stands for both sides in the size limit, the
    // mip count and the 4-pixel block rule. Cube maps are refused altogether when the caps do not
    // offer them.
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
    // A buffer made with an FVF code must hold at least one whole vertex: position plus diffuse
    // color takes 16 bytes, so a length of 12 is refused. The last test turns away pool values
    // beyond the known ones.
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
    // Only the two index formats may get through, because DrawIndexedPrimitive counts every format
    // other than D3DFMT_INDEX32 as 2 bytes per index.
    if (buffer == nullptr || shared != nullptr || length == 0 ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) || pool > D3DPOOL_SCRATCH)
    {
        return Reject();
    }
    return CreateChecked(buffer,
                         [&] { return new CIndexBuffer(this, length, usage, format, pool); });
}

// The size and sampling rules that render targets and depth surfaces share: not empty, within the
// texture limits, and without multisampling or a quality level.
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
    // Whether a depth surface can be locked follows from its format, as the call has no parameter
    // for it; a render target takes the caller's flag instead.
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
    // Any known format without depth is accepted, compressed ones included. The managed pool is
    // refused, and the surface is always made lockable, with no usage flags.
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
    // The null tests come first so that ParseDeclaration gets valid pointers. It fills the local
    // list, which is then moved into the new object.
    if (elements == nullptr || declaration == nullptr || !ParseDeclaration(elements, &parsed))
    {
        return Reject();
    }
    // Goes straight to Register, so making a declaration neither meets a forced failure nor uses
    // one up.
    return Register(new CVertexDeclaration(this, std::move(parsed)), declaration);
}

// ---- Copies between surfaces ----

HRESULT CStateDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                          IDirect3DSurface9* destSurface)
{
    CSurface* source = AsSurface(renderTarget);
    CSurface* dest = AsSurface(destSurface);
    // Size and format must match because the memory is copied whole, with no scaling or
    // conversion. A locked destination is refused, since the caller may be using the memory that
    // the copy replaces.
    if (source == nullptr || dest == nullptr || !source->IsRenderTarget() ||
        dest->mPool != D3DPOOL_SYSTEMMEM || dest->mWidth != source->mWidth ||
        dest->mHeight != source->mHeight || dest->mFormat != source->mFormat ||
        dest->mLock.info.locked)
    {
        return Reject();
    }
    // Must come before the copy, which takes whatever pixels the source's memory holds at that
    // moment.
    ReadBackSurface(source);
    dest->mMemory = source->mMemory;
    dest->Touch();
    return D3D_OK;
}

HRESULT CStateDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface)
{
    CSurface* dest = AsSurface(destSurface);
    // The destination may be larger than the back buffer; the copy then fills its top left corner
    // and leaves the rest alone.
    if (swapChain != 0 || dest == nullptr || dest->mFormat != D3DFMT_A8R8G8B8 ||
        (dest->mPool != D3DPOOL_SYSTEMMEM && dest->mPool != D3DPOOL_SCRATCH) ||
        dest->mWidth < mBackBuffer->mWidth || dest->mHeight < mBackBuffer->mHeight ||
        dest->mLock.info.locked)
    {
        return Reject();
    }
    const TFormatInfo info = GetFormatInfo(mBackBuffer->mFormat);
    const std::vector<u8>& front = AdapterFrontBufferPixels();
    // The loop below reads the front pixels with the back buffer's pitch and format, so fewer
    // bytes than the back buffer has would be read past their end.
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
            // A D3DCOLOR has the same 32-bit layout as a D3DFMT_A8R8G8B8 pixel, so it is stored
            // without packing.
            std::memcpy(to + size_t(x) * 4, &color, 4);
        }
    }
    dest->Touch();
    return D3D_OK;
}

// A null rectangle means the whole surface. The result is written to out even when the check
// fails, so callers use it only after true.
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
    // The rectangles are filled in by the checks inside this condition, so they are complete only
    // once all of it has passed. Source and destination must differ, because the base
    // AdapterStretch writes one while still reading the other.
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

// Copies on the processor by taking the nearest source pixel, whatever the filter. Each pixel goes
// through a D3DCOLOR, which converts between the two formats.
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
        // Integer division rounds down, so the row stays inside the source rectangle. Stretching 2
        // rows to 4 reads rows 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 2.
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
    // Compressed surfaces are refused here because FillSurfaceColor would skip them silently. The
    // same condition bounds the area, which the fill relies on.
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
