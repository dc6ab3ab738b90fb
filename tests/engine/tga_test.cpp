// TGA images: uncompressed and run-length data at every depth, row order, packets that run past
// a row, and files whose header promises more than they hold, which become the placeholder.
#include "common/test_support.h"
#include "engine/texture.h"
#include "engine/tga.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The defaults describe an uncompressed 2 by 2 image of 24 bits, stored bottom row first and
// without an image ID, so a test sets only what it is about.
struct TTgaSpec
{
    u8 type = TGA_TYPE_TRUE_COLOUR;
    u8 bits = 24;
    u16 width = 2;
    u16 height = 2;
    u8 descriptor = 0;
    u8 idLength = 0;
};

// Lays out header, ID and data one after the other. The data is not checked against the size in
// the header, which lets the tests build files that are too short.
std::vector<u8> MakeTga(const TTgaSpec& spec, const std::vector<u8>& data)
{
    std::vector<u8> file(TGA_HEADER_BYTES + spec.idLength + data.size(), 0);
    file[0] = spec.idLength;
    file[2] = spec.type;
    // Sizes are stored low byte first: a width of 300, 0x012C, becomes 0x2C, 0x01.
    file[12] = static_cast<u8>(spec.width);
    file[13] = static_cast<u8>(spec.width >> 8);
    file[14] = static_cast<u8>(spec.height);
    file[15] = static_cast<u8>(spec.height >> 8);
    file[16] = spec.bits;
    file[17] = spec.descriptor;
    // The ID is filled with a visible value, so a decoder that took it for pixels would return
    // 0x49 bytes.
    std::fill_n(file.begin() + TGA_HEADER_BYTES, spec.idLength, u8('I'));
    std::copy(data.begin(), data.end(), file.begin() + TGA_HEADER_BYTES + spec.idLength);
    return file;
}

// Owns the decoded pixels and frees them; freeing is harmless after a refusal, where the pointer
// is null. Pixels() relies on the size and format that a successful decode has set, so check ok
// first.
struct TDecoded
{
    bool ok;
    CVTexture texture{};
    ~TDecoded() { free(texture.mPixels); }
    std::vector<u8> Pixels() const
    {
        size_t size =
            static_cast<size_t>(texture.mWidth) * texture.mHeight * BytesPerPixel(texture.mFormat);
        return std::vector<u8>(texture.mPixels, texture.mPixels + size);
    }
};

// Fills the caller's object through a pointer, so the pixel memory has a single owner.
void Decode(const std::vector<u8>& file, TDecoded* result)
{
    result->ok = DecodeTGA(file.data(), file.size(), &result->texture);
}

TEST(TgaTest, BottomUpImageStartsWithTheFilesLastRow)
{
    // File rows: bottom row (1, 2), then top row (3, 4), 24 bits a pixel.
    std::vector<u8> data = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    TDecoded result;
    Decode(MakeTga({}, data), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.texture.mFormat, ePixelFormat888);
    // Decoded images hold the top row first, so the file's second row, with 3 and 4, now leads.
    EXPECT_EQ(result.Pixels(), (std::vector<u8>{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
}

TEST(TgaTest, TopDownImageKeepsItsRows)
{
    std::vector<u8> data = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    TTgaSpec spec;
    spec.descriptor = TGA_DESCRIPTOR_TOP_DOWN;
    TDecoded result;
    Decode(MakeTga(spec, data), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.Pixels(), data);
}

TEST(TgaTest, EachDepthGivesItsFormatAndKeepsTheBytes)
{
    const struct
    {
        u8 bits;
        ePixelFormat format;
    } cases[] = {{15, ePixelFormat555},
                 {16, ePixelFormat555},
                 {24, ePixelFormat888},
                 {32, ePixelFormat8888}};
    for (const auto& c : cases)
    {
        // Rounds up to whole bytes, so 15 bits take 2 bytes just as 16 do.
        u32 bytes = (c.bits + 7) / 8;
        std::vector<u8> data(bytes);
        for (u32 i = 0; i < bytes; ++i)
        {
            // Every byte has its top bit set, so for 15 and 16 bits the unused bit 15 is set too
            // and must come through unchanged.
            data[i] = static_cast<u8>(0x80 | i);
        }
        TTgaSpec spec;
        spec.bits = c.bits;
        spec.width = 1;
        spec.height = 1;
        TDecoded result;
        Decode(MakeTga(spec, data), &result);
        ASSERT_TRUE(result.ok) << int(c.bits);
        EXPECT_EQ(result.texture.mFormat, c.format) << int(c.bits);
        EXPECT_EQ(result.Pixels(), data) << int(c.bits);
    }
}

TEST(TgaTest, SixteenBitAlphaBitIsNotAlpha)
{
    TTgaSpec spec;
    spec.bits = 16;
    spec.width = 1;
    spec.height = 1;
    TDecoded result;
    // The bytes form 0x7C00. Read as 0x5551 this pixel would have alpha 0; the depth maps to
    // 0x5550 and so alpha is 255.
    Decode(MakeTga(spec, {0x00, 0x7C}), &result); // bit 15 clear, red full
    ASSERT_TRUE(result.ok);
    u8 r, g, b, a;
    GetPixel(&result.texture, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(a, 255);
}

// The top bit of a packet's first byte marks a repeat and the low seven bits hold the count less
// one: 0x81 repeats one pixel twice, 0x00 is followed by a single raw pixel.
TEST(TgaTest, RunLengthRepeatAndRawPackets)
{
    TTgaSpec spec;
    spec.type = TGA_TYPE_RLE_TRUE_COLOUR;
    spec.bits = 32;
    spec.width = 3;
    spec.height = 1;
    // A repeat packet of 2, then a raw packet of 1.
    std::vector<u8> data = {0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
    TDecoded result;
    Decode(MakeTga(spec, data), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.texture.mFormat, ePixelFormat8888);
    EXPECT_EQ(result.Pixels(), (std::vector<u8>{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TgaTest, PacketsRunningPastARowLoseTheirExtraPixels)
{
    TTgaSpec spec;
    spec.type = TGA_TYPE_RLE_TRUE_COLOUR;
    spec.width = 2;
    spec.height = 2;
    spec.descriptor = TGA_DESCRIPTOR_TOP_DOWN;
    // Row 0: a raw packet of 3 (the third pixel is dropped). Row 1: a repeat packet of 4.
    std::vector<u8> data = {0x02, 1, 1, 1, 2, 2, 2, 9, 9, 9, 0x83, 5, 5, 5};
    TDecoded result;
    Decode(MakeTga(spec, data), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.Pixels(), (std::vector<u8>{1, 1, 1, 2, 2, 2, 5, 5, 5, 5, 5, 5}));
}

TEST(TgaTest, ImageIdIsSkipped)
{
    TTgaSpec spec;
    spec.idLength = 5;
    spec.width = 1;
    spec.height = 1;
    TDecoded result;
    Decode(MakeTga(spec, {7, 8, 9}), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.Pixels(), (std::vector<u8>{7, 8, 9}));
}

struct TRefusedCase
{
    const char* what;
    TTgaSpec spec;
    std::vector<u8> data;
    const char* warning;
};

TEST(TgaTest, RefusedFiles)
{
    TTgaSpec eightBit;
    eightBit.bits = 8;
    TTgaSpec paletted;
    paletted.type = 1;
    TTgaSpec empty;
    empty.width = 0;
    TTgaSpec huge;
    huge.width = 65535;
    huge.height = 65535;
    TTgaSpec hugeRle = huge;
    hugeRle.type = TGA_TYPE_RLE_TRUE_COLOUR;
    TTgaSpec rle;
    rle.type = TGA_TYPE_RLE_TRUE_COLOUR;
    rle.width = 1;
    rle.height = 2;
    // The default image needs 2 * 2 * 3 = 12 bytes, so 11 is one too few, while 65535 by 65535
    // would need about 12.9 thousand million. Run-length data can be far smaller, but a repeat
    // packet covers at most 128 pixels, so even one row of 65535 takes 512 packets of four bytes.
    // In the last case the raw packet promises two pixels, six bytes, and only five follow.
    const TRefusedCase cases[] = {
        {"8 bits", eightBit, std::vector<u8>(12), "DecodeTGA::Unknown Format 8"},
        {"colour-mapped", paletted, std::vector<u8>(12), "DecodeTGA::Invalid Data Type"},
        {"empty", empty, {}, "DecodeTGA::Empty image"},
        {"short pixels", {}, std::vector<u8>(11), "too short"},
        {"huge", huge, std::vector<u8>(64), "too short"},
        {"huge run-length", hugeRle, std::vector<u8>(64), "too short"},
        // Enough bytes for two repeat packets, but a raw packet of two takes them first and
        // the second row's packet is cut before its pixel.
        {"cut run-length", rle, {0x01, 1, 1, 1, 9, 9, 9, 0x80}, "ends before"},
        {"cut raw packet", rle, {0x80, 1, 1, 1, 0x01, 2, 2, 2, 3, 3}, "ends before"},
    };
    for (const TRefusedCase& c : cases)
    {
        test::LogCapture log;
        TDecoded result;
        Decode(MakeTga(c.spec, c.data), &result);
        EXPECT_FALSE(result.ok) << c.what;
        // A refused file leaves no pixel memory behind, so a caller has nothing to release.
        EXPECT_EQ(result.texture.mPixels, nullptr) << c.what;
        EXPECT_TRUE(log.Has(c.warning)) << c.what << ": " << test::LogCapture::Text();
    }
}

TEST(TgaTest, LongIdRunningPastTheFileIsRefused)
{
    TTgaSpec spec;
    spec.idLength = 200;
    std::vector<u8> file = MakeTga(spec, {});
    // The header still promises 200 bytes of ID, but only 10 follow it, so the pixels would start
    // beyond the end of the file.
    file.resize(TGA_HEADER_BYTES + 10);
    TDecoded result;
    Decode(file, &result);
    EXPECT_FALSE(result.ok);
}

// Returns nothing because ASSERT_NE needs a void function; when it fails, only this helper is left
// and the calling test goes on. The second pixel tells the placeholder from a blank image of the
// same size.
void ExpectPlaceholder(const CVTexture& texture)
{
    EXPECT_EQ(texture.mWidth, PLACEHOLDER_IMAGE_SIZE);
    EXPECT_EQ(texture.mHeight, PLACEHOLDER_IMAGE_SIZE);
    EXPECT_EQ(texture.mFormat, ePixelFormat8888);
    ASSERT_NE(texture.mPixels, nullptr);
    u32 second;
    memcpy(&second, texture.mPixels + 4, 4);
    EXPECT_EQ(second, 0xFF000048u);
}

class TgaFileTest : public ::testing::Test
{
protected:
    test::TempFolder mFolder;
    // The game paths in these tests are relative, so they resolve inside the temporary folder. It
    // is declared after mFolder, whose path it needs.
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    CVTexture mTexture{};
    ~TgaFileTest() override { free(mTexture.mPixels); }

    // Only Data/Tex is created, so name has to be a path inside that folder.
    void Write(const char* name, const std::vector<u8>& bytes)
    {
        test::MakeFolders(mFolder / "Data/Tex");
        test::WriteWholeFile(mFolder / name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(TgaFileTest, ReadsAGamePathInAnyCase)
{
    TTgaSpec spec;
    spec.width = 1;
    spec.height = 1;
    Write("Data/Tex/Flag.tga", MakeTga(spec, {1, 2, 3}));
    // The name asked for differs from the file on disk in case and in its separators, and must
    // still find it.
    LoadTGA(&mTexture, "DATA\\TEX\\FLAG.TGA");
    EXPECT_EQ(mTexture.mWidth, 1u);
    EXPECT_EQ(mTexture.mFormat, ePixelFormat888);
}

TEST_F(TgaFileTest, MissingFileGivesThePlaceholder)
{
    LoadTGA(&mTexture, "DATA\\TEX\\NONE.TGA");
    ExpectPlaceholder(mTexture);
}

TEST_F(TgaFileTest, FileShorterThanItsHeaderGivesThePlaceholder)
{
    // One byte less than the 18 of a TGA header.
    Write("Data/Tex/Short.tga", std::vector<u8>(17, 0));
    LoadTGA(&mTexture, "DATA\\TEX\\SHORT.TGA");
    ExpectPlaceholder(mTexture);
}

TEST_F(TgaFileTest, TruncatedImageGivesThePlaceholder)
{
    TTgaSpec spec;
    spec.width = 64;
    spec.height = 64;
    // The header promises 64 * 64 * 3 = 12288 bytes and only 100 follow. The placeholder must also
    // replace the size of 64 and the 24-bit format, so nothing from the header remains in the
    // texture.
    Write("Data/Tex/Cut.tga", MakeTga(spec, std::vector<u8>(100, 0)));
    LoadTGA(&mTexture, "DATA\\TEX\\CUT.TGA");
    ExpectPlaceholder(mTexture);
}
} // namespace
