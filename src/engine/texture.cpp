// Image records: creation in memory, pixel sizes, the per-pixel read-back that the upload uses
// when it converts formats, and the placeholder image.
#include "engine/texture.h"

#include "engine/device.h"
#include "kernel/report.h"

#include <cstdlib>

namespace
{
// Holds images in memory and decodes them: a record gets its pixel buffer from Create, GetPixel
// turns a pixel of a known layout into four 8-bit channels, and Free gives up both the buffer and
// the Direct3D texture. BytesPerPixel sizes the buffer. Create overwrites both pointers without
// releasing what they held, so a record already in use has to go through Free first.
constexpr u32 PLACEHOLDER_STEP = 72;
constexpr u32 OPAQUE_ALPHA = 0xFF000000u;

// A channel of bits wide widened to 8 bits by repeating its top bits below it.
u8 Widen(u32 value, u32 bits)
{
    // Full scale stays full scale: 5-bit 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    // The width must be 4 to 8, since below 4 the right shift count would wrap.
    return static_cast<u8>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

u16 Read16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}
} // namespace

void CVTexture::Create(u32 width, u32 height, ePixelFormat format)
{
    mWidth = width;
    mHeight = height;
    mFlags = 0;
    mFormat = format;
    mTexture = nullptr;
    mPixels = static_cast<u8*>(malloc(static_cast<size_t>(BytesPerPixel(format)) * width * height));
}

void CVTexture::Free()
{
    free(mPixels);
    mPixels = nullptr;
    CVDevice* device = CVDevice::GetSystemDevice();
    // The registry holds records by pointer, so this one has to leave it before its owner deletes
    // it.
    if ((mFlags & (eTextureDynamic | eTextureRenderTarget)) && device != nullptr)
    {
        device->mResetRegistry.RemoveTexture(this);
    }
    if (mTexture != nullptr)
    {
        mTexture->Release();
        mTexture = nullptr;
    }
}

u32 BytesPerPixel(u32 format)
{
    switch (format)
    {
    case ePixelFormat565:
    case ePixelFormat4444:
    case ePixelFormat555:
    case ePixelFormat5551:
        return 2;
    case ePixelFormat888:
        return 3;
    case ePixelFormat8888:
        return 4;
    default:
        LogWarning("BytesPerPixel::Invalid Pixel Format %X", format);
        return 0;
    }
}

void GetPixel(const CVTexture* texture, u32 x, u32 y, u8* r, u8* g, u8* b, u8* a)
{
    // Counts pixels, not bytes; each case multiplies by its own pixel size. At width 32, pixel (3,
    // 2) is index 67, byte 268 in 0x8888. The coordinates are not checked.
    size_t index = static_cast<size_t>(y) * texture->mWidth + x;
    const u8* pixels = texture->mPixels;
    switch (texture->mFormat)
    {
    case ePixelFormat565:
    {
        u16 v = Read16(pixels + 2 * index);
        *r = Widen(v >> 11, 5);
        *g = Widen((v >> 5) & 0x3F, 6);
        *b = Widen(v & 0x1F, 5);
        *a = 255;
        return;
    }
    case ePixelFormat4444:
    {
        u16 v = Read16(pixels + 2 * index);
        *a = Widen(v >> 12, 4);
        *r = Widen((v >> 8) & 0xF, 4);
        *g = Widen((v >> 4) & 0xF, 4);
        *b = Widen(v & 0xF, 4);
        return;
    }
    case ePixelFormat555:
    case ePixelFormat5551:
    {
        // Both layouts share the colour bits. Only 0x5551 looks at bit 15, which gives alpha 255
        // or 0.
        u16 v = Read16(pixels + 2 * index);
        *r = Widen((v >> 10) & 0x1F, 5);
        *g = Widen((v >> 5) & 0x1F, 5);
        *b = Widen(v & 0x1F, 5);
        *a = texture->mFormat == ePixelFormat555 || (v & 0x8000) ? 255 : 0;
        return;
    }
    case ePixelFormat888:
    {
        const u8* p = pixels + 3 * index;
        *r = p[2];
        *g = p[1];
        *b = p[0];
        *a = 255;
        return;
    }
    case ePixelFormat8888:
    {
        const u8* p = pixels + 4 * index;
        *r = p[2];
        *g = p[1];
        *b = p[0];
        *a = p[3];
        return;
    }
    default:
        LogWarning("GetPixel::Unknown format %X", static_cast<u32>(texture->mFormat));
        *r = *g = *b = *a = 0;
        return;
    }
}

void MakePlaceholderImage(CVTexture* texture)
{
    texture->Create(PLACEHOLDER_IMAGE_SIZE, PLACEHOLDER_IMAGE_SIZE, ePixelFormat8888);
    u8* p = texture->mPixels;
    for (u32 i = 0; i < PLACEHOLDER_IMAGE_SIZE * PLACEHOLDER_IMAGE_SIZE; ++i, p += 4)
    {
        // The largest product, 72 x 1023 = 73656, stays under 24 bits, so it cannot disturb the
        // alpha byte.
        u32 value = OPAQUE_ALPHA | (PLACEHOLDER_STEP * i);
        p[0] = static_cast<u8>(value);
        p[1] = static_cast<u8>(value >> 8);
        p[2] = static_cast<u8>(value >> 16);
        p[3] = static_cast<u8>(value >> 24);
    }
}
