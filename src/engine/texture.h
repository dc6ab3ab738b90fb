// CVTexture: the engine's image record. A picture in one of six pixel formats, held as pixel
// memory, as a Direct3D texture, or both: the file readers (tga.h, the DDS loader) fill it, the
// device uploads it into a texture in the closest format it accepts, and the state cache applies
// it as a material. Records from the texture cache belong to the cache; others belong to whoever
// made them.
//
// A pixel-format code names the bits of red, green, blue and alpha in its four hexadecimal
// digits. Pixel memory is row-major from the top row, rows without padding, little-endian.
#pragma once

#include "kernel/types.h"

class IDirect3DTexture9;

enum ePixelFormat : u16
{
    ePixelFormatUnknown = 0,
    ePixelFormat565 = 0x5650,  // red bits 11-15, green 5-10, blue 0-4
    ePixelFormat4444 = 0x4444, // alpha bits 12-15, red 8-11, green 4-7, blue 0-3
    ePixelFormat555 = 0x5550,  // red bits 10-14, green 5-9, blue 0-4, bit 15 ignored
    ePixelFormat5551 = 0x5551, // as 0x5550, bit 15 alpha
    ePixelFormat888 = 0x8880,  // bytes blue, green, red
    ePixelFormat8888 = 0x8888, // bytes blue, green, red, alpha
};

// Bits of CVTexture::mFlags.
enum eTextureFlags : u32
{
    eTextureAlphaTest = 0x1,
    eTextureDynamic = 0x2,
    eTextureUnlit = 0x4,
    eTextureAlphaBlend = 0x8,
    eTextureAdditive = 0x10,
    eTextureRenderTarget = 0x20,
};

// The image every unreadable file turns into: 32 x 32 in 0x8888.
constexpr u32 PLACEHOLDER_IMAGE_SIZE = 32;

class CVTexture
{
public:
    u32 mWidth;
    u32 mHeight;
    u32 mFlags;
    ePixelFormat mFormat;
    u8* mPixels;                 // C heap, or null
    IDirect3DTexture9* mTexture; // or null

    // Fills the record for an image built in memory: flags 0, no Direct3D texture, pixel memory
    // of the format's size allocated and not initialised.
    void Create(u32 width, u32 height, ePixelFormat format);

    // Frees the pixel memory, takes a dynamic or render-target record off the device's reset
    // list and releases the Direct3D texture. The record itself stays.
    void Free();
};

// Bytes of one pixel of the format; any other code warns "BytesPerPixel::Invalid Pixel Format %X"
// and gives 0.
u32 BytesPerPixel(u32 format);

// The colour of pixel (x, y) as four values 0 to 255, narrow channels widened by repeating their
// top bits. An unknown format warns "GetPixel::Unknown format %X" and gives 0 in every channel.
void GetPixel(const CVTexture* texture, u32 x, u32 y, u8* r, u8* g, u8* b, u8* a);

// Fills the record with the placeholder: 32 x 32, 0x8888, pixel i = 0xFF000000 | (72 x i).
void MakePlaceholderImage(CVTexture* texture);
