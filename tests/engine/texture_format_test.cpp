// Texture formats: the closest accepted format for each pixel-format code on adapters that take
// different sets of formats, and the copy of an image into the chosen layout.
#include "engine/texture.h"
#include "engine/texture_format.h"
#include "log_capture.h"
#include "platform/d3dx9/dds_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The list a device builds from the accepted candidates, in the candidates' order.
class TFormatList
{
public:
    // The outer loop runs over the candidate table, so the order of the accepted argument has no
    // effect on the result. PushTextureFormat returns the new head, so a candidate accepted later
    // stands nearer the front, and mHead stays null when nothing is accepted.
    explicit TFormatList(const std::vector<u32>& accepted)
    {
        for (const TTextureFormat& candidate : gTextureFormatCandidates)
        {
            for (u32 format : accepted)
            {
                if (format == candidate.format)
                {
                    mHead = PushTextureFormat(mHead, candidate);
                }
            }
        }
    }
    // The list owns its nodes, so a pointer taken from Head() must not be used after the
    // TFormatList has gone.
    ~TFormatList() { FreeTextureFormats(mHead); }
    TTextureFormat* Head() const { return mHead; }

private:
    TTextureFormat* mHead = nullptr;
};

const std::vector<u32> ALL_FORMATS = {DDS_FORMAT_R8G8B8,   DDS_FORMAT_A8R8G8B8, DDS_FORMAT_X8R8G8B8,
                                      DDS_FORMAT_R5G6B5,   DDS_FORMAT_X1R5G5B5, DDS_FORMAT_A1R5G5B5,
                                      DDS_FORMAT_A4R4G4B4, DDS_FORMAT_X4R4G4B4};

// Keeps the order of ALL_FORMATS; a format that is not in it gives back the whole list.
std::vector<u32> AllBut(u32 format)
{
    std::vector<u32> list;
    for (u32 f : ALL_FORMATS)
    {
        if (f != format)
        {
            list.push_back(f);
        }
    }
    return list;
}

TEST(TextureFormatTest, ListRunsFromTheLastAcceptedCandidateWithShiftsAndBits)
{
    TFormatList list(ALL_FORMATS);
    TTextureFormat* head = list.Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->format, DDS_FORMAT_X4R4G4B4);
    // The third node from the head is the third candidate from the end. A1R5G5B5 holds blue in
    // bits 0 to 4, green in 5 to 9, red in 10 to 14 and alpha in bit 15, which gives the shifts
    // 10, 5 and 15 below.
    const TTextureFormat* a1 = head->next->next;
    EXPECT_EQ(a1->format, DDS_FORMAT_A1R5G5B5);
    EXPECT_EQ(a1->redShift, 10u);
    EXPECT_EQ(a1->greenShift, 5u);
    EXPECT_EQ(a1->alphaShift, 15u);
    EXPECT_EQ(a1->redBits, 5u);
    EXPECT_EQ(a1->alphaBits, 1u);
    u32 count = 0;
    for (TTextureFormat* f = head; f != nullptr; f = f->next)
    {
        ++count;
    }
    // Ties ALL_FORMATS to the candidate table: a candidate added there and not here makes this
    // count fall short.
    EXPECT_EQ(count, TEXTURE_FORMAT_CANDIDATES);
}

struct TMatchCase
{
    const char* what;
    u32 pixelFormat;
    std::vector<u32> accepted;
    u32 expected;
};

TEST(TextureFormatTest, BestMatchCases)
{
    // Worked through for 0x8888 with only 16-bit alpha formats: A1R5G5B5 differs by 3, 3, 3 and 7
    // bits, so its largest difference is 7, while A4R4G4B4 differs by 4 in each channel and wins.
    // For 0x4444 without A4R4G4B4, the single alpha bit of A1R5G5B5 is narrower than the four
    // asked for, so the wider A8R8G8B8 is taken.
    const TMatchCase cases[] = {
        {"888 exact in X8R8G8B8 before R8G8B8", 0x8880, ALL_FORMATS, DDS_FORMAT_X8R8G8B8},
        {"8888 exact", 0x8888, ALL_FORMATS, DDS_FORMAT_A8R8G8B8},
        {"4444 exact", 0x4444, ALL_FORMATS, DDS_FORMAT_A4R4G4B4},
        {"4444 without A4R4G4B4 skips A1R5G5B5", 0x4444, AllBut(DDS_FORMAT_A4R4G4B4),
         DDS_FORMAT_A8R8G8B8},
        {"565 without R5G6B5: X8R8G8B8 and R8G8B8 tie, list order", 0x5650,
         AllBut(DDS_FORMAT_R5G6B5), DDS_FORMAT_X8R8G8B8},
        {"5551 exact", 0x5551, ALL_FORMATS, DDS_FORMAT_A1R5G5B5},
        {"555 exact", 0x5550, ALL_FORMATS, DDS_FORMAT_X1R5G5B5},
        // Nothing wide enough: the second pass takes the smallest largest difference.
        {"8888 with only 16-bit alpha formats",
         0x8888,
         {DDS_FORMAT_A1R5G5B5, DDS_FORMAT_A4R4G4B4},
         DDS_FORMAT_A4R4G4B4},
        {"888 with only 565 and 555",
         0x8880,
         {DDS_FORMAT_R5G6B5, DDS_FORMAT_X1R5G5B5},
         DDS_FORMAT_X1R5G5B5},
    };
    for (const TMatchCase& c : cases)
    {
        // A new list for each case; best may point into it, so it has to be read inside this loop
        // body.
        TFormatList list(c.accepted);
        TTextureFormat* best = GetBestMatchFormat(c.pixelFormat, list.Head());
        // An assertion and not an expectation, because the next line reads through the pointer.
        ASSERT_NE(best, nullptr) << c.what;
        EXPECT_EQ(best->format, c.expected) << c.what;
    }
}

TEST(TextureFormatTest, NoFormatOfTheAlphaClassWarnsAndGivesTheFirst)
{
    test::LogCapture log;
    // Neither format has alpha bits, so 0x8888 finds no candidate in either pass and the head is
    // returned along with the warning.
    TFormatList list({DDS_FORMAT_R5G6B5, DDS_FORMAT_X8R8G8B8});
    EXPECT_EQ(GetBestMatchFormat(0x8888, list.Head()), list.Head());
    EXPECT_TRUE(log.Has("GetBestMatchFormat::Failed to find matching format"));
    // With an empty list even the fallback has nothing to give, so a caller has to be ready for
    // null.
    TFormatList empty({});
    EXPECT_EQ(GetBestMatchFormat(0x8888, empty.Head()), nullptr);
}

struct TImage
{
    CVTexture texture{};
    // Copies as many bytes as the vector holds, so pixels must not be larger than width times
    // height times the bytes per pixel of the format that Create made room for.
    TImage(u32 width, u32 height, ePixelFormat format, const std::vector<u8>& pixels)
    {
        texture.Create(width, height, format);
        memcpy(texture.mPixels, pixels.data(), pixels.size());
    }
    ~TImage() { free(texture.mPixels); }
};

TEST(TextureFormatTest, DirectCopyOnlyForTheMatchingLayout)
{
    TFormatList list(ALL_FORMATS);
    // The pixel values play no part here; only the layouts are compared. X8R8G8B8 is also four
    // bytes wide, yet it must not count as a match for data that carries alpha.
    TImage image(1, 1, ePixelFormat8888, {0, 0, 0, 0});
    for (TTextureFormat* f = list.Head(); f != nullptr; f = f->next)
    {
        EXPECT_EQ(IsDirectCopyFormat(&image.texture, f), f->format == DDS_FORMAT_A8R8G8B8)
            << f->format;
    }
    TImage unknown(1, 1, ePixelFormat8888, {0, 0, 0, 0});
    // Set after Create, so the image has real pixel memory and only its format is unknown.
    unknown.texture.mFormat = ePixelFormatUnknown;
    EXPECT_FALSE(IsDirectCopyFormat(&unknown.texture, list.Head()));
}

TEST(TextureFormatTest, MatchingLayoutIsCopiedRowByRowIntoThePitch)
{
    TFormatList list(ALL_FORMATS);
    TTextureFormat* format = GetBestMatchFormat(0x8888, list.Head());
    std::vector<u8> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TImage image(2, 2, ePixelFormat8888, pixels);
    // The fill value 0xEE shows which bytes the copy left alone. Row 1 of the target starts at
    // byte 12, while row 1 of the tightly packed source starts at byte 8.
    std::vector<u8> locked(2 * 12, 0xEE); // pitch 12: four bytes of padding a row
    CopyImageToTexture(locked.data(), 12, &image.texture, format);
    EXPECT_EQ(std::vector<u8>(locked.begin(), locked.begin() + 8),
              std::vector<u8>(pixels.begin(), pixels.begin() + 8));
    // The first padding byte after the eight pixel bytes of row 0 keeps its fill value.
    EXPECT_EQ(locked[8], 0xEE);
    EXPECT_EQ(std::vector<u8>(locked.begin() + 12, locked.begin() + 20),
              std::vector<u8>(pixels.begin() + 8, pixels.end()));
}

TEST(TextureFormatTest, MismatchedLayoutIsConvertedPixelByPixel)
{
    TFormatList list(ALL_FORMATS);
    // 0x8880 goes to X8R8G8B8: three bytes become a 32-bit value with no alpha bits.
    TTextureFormat* x8 = GetBestMatchFormat(0x8880, list.Head());
    TImage rgb(2, 1, ePixelFormat888, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    std::vector<u8> locked(8, 0xEE);
    CopyImageToTexture(locked.data(), 8, &rgb.texture, x8);
    // The bytes 0x10, 0x20, 0x30 form the value 0x00302010, stored low byte first. The fourth byte
    // of each pixel is written as 0 and does not keep the 0xEE fill.
    EXPECT_EQ(locked, (std::vector<u8>{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}));

    // 0x8888 into A4R4G4B4: each channel keeps its top four bits.
    TFormatList small({DDS_FORMAT_A4R4G4B4});
    TImage argb(1, 1, ePixelFormat8888, {0x1F, 0x2F, 0x3F, 0xF0});
    std::vector<u8> out(2, 0);
    CopyImageToTexture(out.data(), 2, &argb.texture, small.Head());
    // 0x1F, 0x2F, 0x3F and 0xF0 give the digits 1, 2, 3 and F, so the pixel is 0xF321 and lies in
    // memory as 0x21, 0xF3. The low bits are cut and not rounded: rounding would turn 0x1F into 2.
    EXPECT_EQ(out, (std::vector<u8>{0x21, 0xF3}));
}
} // namespace
