// Texture formats: the candidate table, the closest-format choice and the pixel copy of the
// upload. The device's own calls (listing the accepted formats, creating a texture) are in
// texture_upload.cpp.
#include "engine/texture_format.h"

#include "engine/texture.h"
#include "kernel/report.h"
#include "platform/d3dx9/dds_file.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace
{
// Picks the device format for an image and writes the image's pixels in it. Candidates are copied
// into a linked list by PushTextureFormat, which derives their shifts and bit counts from the
// masks; GetBestMatchFormat then scores the list against the digits of the image's format code.
// CopyImageToTexture copies whole rows when the layouts agree, and otherwise takes each pixel
// through GetPixel, PackChannel and StorePixel. Scoring and packing both rely on the derived
// fields, so a format has to be completed before it is used.
constexpr u32 CHANNELS = 4; // red, green, blue, alpha
// The largest s32. FindLowest takes only scores strictly below it, so a format scored this way is
// never chosen.
constexpr s32 NO_SCORE = 0x7FFFFFFF;

TTextureFormat Candidate(u32 format, u32 bytes, u32 red, u32 green, u32 blue, u32 alpha)
{
    // Shifts and bit counts stay 0 here and are filled in only on the list's copies.
    return TTextureFormat{format, bytes, red, green, blue, alpha, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
}

u32 TrailingZeros(u32 mask)
{
    // countr_zero gives 32 for an empty mask, which is not a valid shift for a 32-bit value; 0
    // keeps the stored shift in range.
    return mask == 0 ? 0 : static_cast<u32>(std::countr_zero(mask));
}

// The wanted bits of red, green, blue and alpha from the code's four hexadecimal digits.
void WantedBits(u32 pixelFormat, s32 wanted[CHANNELS])
{
    for (u32 i = 0; i < CHANNELS; ++i)
    {
        // Takes the digits from the left: 0x5650 gives 5, 6, 5 and 0.
        wanted[i] = static_cast<s32>((pixelFormat >> (12 - 4 * i)) & 0xF);
    }
}

// Format bits minus wanted bits per channel; alpha counts only when alpha is wanted.
u32 Differences(const TTextureFormat& format, const s32 wanted[CHANNELS], s32 diff[CHANNELS])
{
    const u32 bits[CHANNELS] = {format.redBits, format.greenBits, format.blueBits,
                                format.alphaBits};
    // Without wanted alpha, diff[3] is left unset, so a score function must stop at the returned
    // channel count.
    u32 channels = wanted[3] > 0 ? CHANNELS : CHANNELS - 1;
    for (u32 i = 0; i < channels; ++i)
    {
        diff[i] = static_cast<s32>(bits[i]) - wanted[i];
    }
    return channels;
}

bool SameAlphaClass(const TTextureFormat& format, const s32 wanted[CHANNELS])
{
    // Only presence counts here, not width: a format with one alpha bit competes for a 0x8888
    // image, while X8R8G8B8, whose alpha mask is 0, does not.
    return (wanted[3] > 0) == (format.alphaBits != 0);
}

// A pass's score of a format from its differences; NO_SCORE leaves the format out.
using TFormatScore = s32 (*)(const s32 diff[CHANNELS], u32 channels);

// First pass: formats that lose no bits, scored by their largest surplus.
s32 LosslessScore(const s32 diff[CHANNELS], u32 channels)
{
    s32 score = 0;
    for (u32 i = 0; i < channels; ++i)
    {
        // One narrower channel rules the format out. For 0x5650, X1R5G5B5 lacks a green bit and is
        // dropped, while X8R8G8B8 has surpluses of 3, 2 and 3 and scores 3.
        if (diff[i] < 0)
        {
            return NO_SCORE;
        }
        score = diff[i] > score ? diff[i] : score;
    }
    return score;
}

// Second pass: the largest difference either way.
s32 NearestScore(const s32 diff[CHANNELS], u32 channels)
{
    s32 score = 0;
    for (u32 i = 0; i < channels; ++i)
    {
        // Lost and spare bits weigh the same: for 0x5650, X1R5G5B5 scores 1 and X4R4G4B4 scores 2.
        s32 size = diff[i] < 0 ? -diff[i] : diff[i];
        score = size > score ? size : score;
    }
    return score;
}

// The first format of the wanted alpha class with the lowest score; one that matches every
// channel (a score of 0) cannot be beaten and ends the search.
TTextureFormat* FindLowest(TTextureFormat* list, const s32 wanted[CHANNELS], TFormatScore scoreOf)
{
    TTextureFormat* best = nullptr;
    s32 bestScore = NO_SCORE;
    for (TTextureFormat* format = list; format != nullptr; format = format->next)
    {
        if (!SameAlphaClass(*format, wanted))
        {
            continue;
        }
        s32 diff[CHANNELS];
        const u32 channels = Differences(*format, wanted, diff);
        const s32 score = scoreOf(diff, channels);
        if (score == 0)
        {
            return format;
        }
        // The strict comparison keeps the earlier format on a tie, so list order matters.
        if (score < bestScore)
        {
            best = format;
            bestScore = score;
        }
    }
    return best;
}

// The layout of an image format written as Direct3D masks, in the order red, green, blue, alpha.
struct TDirectCopy
{
    u32 pixelFormat;
    u32 bytes;
    u32 masks[CHANNELS];
};

// 0x5550 and 0x5551 differ only in the alpha mask. That keeps a 0x5550 image from being copied raw
// into A1R5G5B5, where its ignored bit 15 would turn into alpha.
const TDirectCopy DIRECT_COPIES[] = {
    {ePixelFormat565, 2, {0xF800, 0x7E0, 0x1F, 0}},
    {ePixelFormat4444, 2, {0xF00, 0xF0, 0xF, 0xF000}},
    {ePixelFormat555, 2, {0x7C00, 0x3E0, 0x1F, 0}},
    {ePixelFormat5551, 2, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {ePixelFormat888, 3, {0xFF0000, 0xFF00, 0xFF, 0}},
    {ePixelFormat8888, 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
};

u32 PackChannel(u8 value, u32 bits, u32 shift, u32 mask)
{
    // Keeps the top bits, which undoes Widen at the same width. For 5 bits at shift 11, 200
    // becomes 25 and then 0xC800. Widths above 8 would break the right shift.
    return bits == 0 ? 0 : ((static_cast<u32>(value) >> (8 - bits)) << shift) & mask;
}

void StorePixel(u8* dest, u32 bytes, u32 value)
{
    for (u32 i = 0; i < bytes; ++i)
    {
        // Low byte first, as Direct3D lays out its pixels; going byte by byte also serves
        // three-byte formats.
        dest[i] = static_cast<u8>(value >> (8 * i));
    }
}
} // namespace

// An X format differs from its A twin only in the zero alpha mask, and that alone decides its
// alpha class.
const TTextureFormat gTextureFormatCandidates[TEXTURE_FORMAT_CANDIDATES] = {
    Candidate(DDS_FORMAT_R8G8B8, 3, 0xFF0000, 0xFF00, 0xFF, 0),
    Candidate(DDS_FORMAT_A8R8G8B8, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
    Candidate(DDS_FORMAT_X8R8G8B8, 4, 0xFF0000, 0xFF00, 0xFF, 0),
    Candidate(DDS_FORMAT_R5G6B5, 2, 0xF800, 0x7E0, 0x1F, 0),
    Candidate(DDS_FORMAT_X1R5G5B5, 2, 0x7C00, 0x3E0, 0x1F, 0),
    Candidate(DDS_FORMAT_A1R5G5B5, 2, 0x7C00, 0x3E0, 0x1F, 0x8000),
    Candidate(DDS_FORMAT_A4R4G4B4, 2, 0xF00, 0xF0, 0xF, 0xF000),
    Candidate(DDS_FORMAT_X4R4G4B4, 2, 0xF00, 0xF0, 0xF, 0),
};

void CompleteTextureFormat(TTextureFormat* format)
{
    format->redShift = TrailingZeros(format->redMask);
    format->greenShift = TrailingZeros(format->greenMask);
    format->blueShift = TrailingZeros(format->blueMask);
    format->alphaShift = TrailingZeros(format->alphaMask);
    // The count equals the channel's width only because the bits of each mask are contiguous;
    // PackChannel relies on that as well.
    format->redBits = static_cast<u32>(std::popcount(format->redMask));
    format->greenBits = static_cast<u32>(std::popcount(format->greenMask));
    format->blueBits = static_cast<u32>(std::popcount(format->blueMask));
    format->alphaBits = static_cast<u32>(std::popcount(format->alphaMask));
}

TTextureFormat* PushTextureFormat(TTextureFormat* list, const TTextureFormat& candidate)
{
    TTextureFormat* record = new TTextureFormat(candidate);
    CompleteTextureFormat(record);
    // The new record becomes the head, so the caller has to keep the returned pointer;
    // FreeTextureFormats later deletes the records.
    record->next = list;
    return record;
}

void FreeTextureFormats(TTextureFormat* list)
{
    while (list != nullptr)
    {
        // Read before the delete, since the link lies inside the record being freed.
        TTextureFormat* next = list->next;
        delete list;
        list = next;
    }
}

TTextureFormat* GetBestMatchFormat(u32 pixelFormat, TTextureFormat* list)
{
    s32 wanted[CHANNELS];
    WantedBits(pixelFormat, wanted);
    TTextureFormat* best = FindLowest(list, wanted, LosslessScore);
    if (best == nullptr)
    {
        // Reached when every format of the right alpha class would lose bits. With only A1R5G5B5
        // and A4R4G4B4 for a 0x8888 image, the largest differences are 7 and 4, so A4R4G4B4 wins.
        best = FindLowest(list, wanted, NearestScore);
    }
    if (best == nullptr)
    {
        LogWarning("GetBestMatchFormat::Failed to find matching format");
        best = list;
    }
    return best;
}

bool IsDirectCopyFormat(const CVTexture* texture, const TTextureFormat* format)
{
    for (const TDirectCopy& copy : DIRECT_COPIES)
    {
        if (copy.pixelFormat == texture->mFormat)
        {
            // The row for the image's own code settles the answer. A 0x8888 image going to
            // X8R8G8B8 fails on the alpha mask and is converted, although both use four bytes.
            return format->bytesPerPixel == copy.bytes && format->redMask == copy.masks[0] &&
                   format->greenMask == copy.masks[1] && format->blueMask == copy.masks[2] &&
                   format->alphaMask == copy.masks[3];
        }
    }
    return false;
}

void CopyImageToTexture(void* bits, s32 pitch, const CVTexture* texture,
                        const TTextureFormat* format)
{
    u8* destRows = static_cast<u8*>(bits);
    bool direct = IsDirectCopyFormat(texture, format);
    size_t rowBytes = static_cast<size_t>(texture->mWidth) * BytesPerPixel(texture->mFormat);
    for (u32 y = 0; y < texture->mHeight; ++y)
    {
        // The pitch can exceed the bytes of a row, so the destination steps by pitch while the
        // source, which has no padding, steps by rowBytes.
        u8* dest = destRows + static_cast<ptrdiff_t>(pitch) * y;
        if (direct)
        {
            memcpy(dest, texture->mPixels + rowBytes * y, rowBytes);
            continue;
        }
        for (u32 x = 0; x < texture->mWidth; ++x, dest += format->bytesPerPixel)
        {
            u8 r, g, b, a;
            GetPixel(texture, x, y, &r, &g, &b, &a);
            // The masks do not overlap, so the parts can be joined with OR: red 200, green 100 and
            // blue 50 in R5G6B5 give 0xC800 | 0x320 | 6 = 0xCB26.
            u32 value = PackChannel(r, format->redBits, format->redShift, format->redMask) |
                        PackChannel(g, format->greenBits, format->greenShift, format->greenMask) |
                        PackChannel(b, format->blueBits, format->blueShift, format->blueMask) |
                        PackChannel(a, format->alphaBits, format->alphaShift, format->alphaMask);
            StorePixel(dest, format->bytesPerPixel, value);
        }
    }
}
