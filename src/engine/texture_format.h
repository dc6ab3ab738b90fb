// Texture formats and texture upload. At start-up the device lists which of eight Direct3D
// texture formats the adapter accepts (CVDevice::EnumTextureFormats); an image gets its
// Direct3D texture in the accepted format closest to its pixel-format code
// (GetBestMatchFormat), and its pixels are copied in, row by row when the layouts match and
// converted pixel by pixel when they do not (CVDevice::CreateTexture, CopyImageToTexture).
//
// The list runs from the last accepted candidate to the first, so X4R4G4B4 leads when the
// adapter takes everything; that order decides ties between formats that fit equally well.
#pragma once

#include "kernel/types.h"

class CVDevice;
class CVTexture;

struct TTextureFormat
{
    u32 format; // D3DFORMAT
    u32 bytesPerPixel;
    u32 redMask;
    u32 greenMask;
    u32 blueMask;
    u32 alphaMask;
    u32 redShift;
    u32 greenShift;
    u32 blueShift;
    u32 alphaShift;
    u32 redBits;
    u32 greenBits;
    u32 blueBits;
    u32 alphaBits;
    TTextureFormat* next;
};

// Fills the shifts and bit counts from the masks.
void CompleteTextureFormat(TTextureFormat* format);

// The accepted format closest to the pixel-format code: only formats of the same alpha class
// compete; an exact match wins at once, then the format with the smallest largest surplus of
// bits among those that lose no bits, then the one with the smallest largest difference; the
// first in list order on a tie. None of the right alpha class: the first of the list with the
// warning "GetBestMatchFormat::Failed to find matching format" (null for an empty list).
TTextureFormat* GetBestMatchFormat(u32 pixelFormat, TTextureFormat* list);
// The same over the device's list.
TTextureFormat* GetBestMatchFormat(u32 pixelFormat, CVDevice* device);

// The eight candidates in the order the device checks them, with their masks.
constexpr u32 TEXTURE_FORMAT_CANDIDATES = 8;
extern const TTextureFormat gTextureFormatCandidates[TEXTURE_FORMAT_CANDIDATES];

// Puts a completed copy of the candidate at the front of the list.
TTextureFormat* PushTextureFormat(TTextureFormat* list, const TTextureFormat& candidate);

// True when the image's pixels can be copied into the format byte for byte.
bool IsDirectCopyFormat(const CVTexture* texture, const TTextureFormat* format);

// Copies the image's pixels into a locked level of the chosen format.
void CopyImageToTexture(void* bits, s32 pitch, const CVTexture* texture,
                        const TTextureFormat* format);

// Frees the device's list.
void FreeTextureFormats(TTextureFormat* list);
