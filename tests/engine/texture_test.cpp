// Image records: pixel sizes of every code, the read-back of each layout with its channel
// widening, and the placeholder image.
#include "engine/texture.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Frees the pixel memory when it leaves scope, also when a failed assertion ends the test early.
struct TOwnedTexture
{
    CVTexture texture{};
    ~TOwnedTexture() { free(texture.mPixels); }
};

TEST(TextureTest, BytesPerPixelOfEveryCode)
{
    // The digits of a code are the bits of red, green, blue and alpha, and the sum is rounded up
    // to whole bytes: 0x5550 has 15 bits and takes 2 bytes, 0x8880 has 24 and takes 3.
    const struct
    {
        u32 format;
        u32 bytes;
    } cases[] = {{0x5650, 2}, {0x4444, 2}, {0x5550, 2}, {0x5551, 2}, {0x8880, 3}, {0x8888, 4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(BytesPerPixel(c.format), c.bytes) << std::hex << c.format;
    }
}

TEST(TextureTest, BytesPerPixelOfAnUnknownCodeWarnsAndIsZero)
{
    test::LogCapture log;
    // The digits add up to 28 bits, but the code is not rounded up to four bytes: only known codes
    // have a size.
    EXPECT_EQ(BytesPerPixel(0x8884), 0u);
    EXPECT_TRUE(log.Has("BytesPerPixel::Invalid Pixel Format 8884"));
}

TEST(TextureTest, CreateSizesThePixelMemoryForItsFormat)
{
    TOwnedTexture owned;
    // Set beforehand to show that Create clears the flags.
    owned.texture.mFlags = eTextureDynamic;
    owned.texture.Create(3, 5, ePixelFormat888);
    EXPECT_EQ(owned.texture.mWidth, 3u);
    EXPECT_EQ(owned.texture.mHeight, 5u);
    EXPECT_EQ(owned.texture.mFormat, ePixelFormat888);
    EXPECT_EQ(owned.texture.mFlags, 0u);
    EXPECT_EQ(owned.texture.mTexture, nullptr);
    ASSERT_NE(owned.texture.mPixels, nullptr);
    memset(owned.texture.mPixels, 0, 3 * 5 * 3); // the whole block is addressable
}

struct TPixelCase
{
    ePixelFormat format;
    u8 bytes[4];
    u8 r, g, b, a;
};

TEST(TextureTest, GetPixelReadsEachLayoutAndWidensItsChannels)
{
    // Four bits widen by repetition, so 10 becomes 0xAA, or 170. Six bits repeat their top two:
    // green 32 gives 128 + 2 = 130. Five bits repeat their top three: blue 1 gives 8 + 0 = 8. A
    // single alpha bit gives 0 or 255, and layouts without alpha read as 255.
    const TPixelCase cases[] = {
        // 0xF0A5: alpha 15, red 0, green 10, blue 5.
        {ePixelFormat4444, {0xA5, 0xF0}, 0, 170, 85, 255},
        // Red 31, green 32, blue 1: 5 and 6 bits widen by their top bits.
        {ePixelFormat565, {0x01, 0xFC}, 255, 130, 8, 255},
        // Bit 15 set: ignored in 0x5550, alpha in 0x5551.
        {ePixelFormat555, {0x1F, 0x80}, 0, 0, 255, 255},
        {ePixelFormat5551, {0x1F, 0x80}, 0, 0, 255, 255},
        {ePixelFormat5551, {0x00, 0x7C}, 255, 0, 0, 0},
        {ePixelFormat888, {0x10, 0x20, 0x30}, 0x30, 0x20, 0x10, 255},
        {ePixelFormat8888, {0x10, 0x20, 0x30, 0x40}, 0x30, 0x20, 0x10, 0x40},
    };
    for (const TPixelCase& c : cases)
    {
        TOwnedTexture owned;
        owned.texture.Create(2, 2, c.format);
        u32 bytes = BytesPerPixel(c.format);
        // The other three pixels are zero, so reading the wrong one shows up in the channels.
        // Pixel (1, 1) has index 1 * 2 + 1 = 3.
        memset(owned.texture.mPixels, 0, 4 * bytes);
        // Pixel (1, 1) is the last one: the row stride is the width.
        memcpy(owned.texture.mPixels + 3 * bytes, c.bytes, bytes);
        u8 r, g, b, a;
        GetPixel(&owned.texture, 1, 1, &r, &g, &b, &a);
        EXPECT_EQ(r, c.r) << std::hex << c.format;
        EXPECT_EQ(g, c.g) << std::hex << c.format;
        EXPECT_EQ(b, c.b) << std::hex << c.format;
        EXPECT_EQ(a, c.a) << std::hex << c.format;
    }
}

TEST(TextureTest, GetPixelOfAnUnknownFormatWarnsAndGivesZero)
{
    test::LogCapture log;
    u8 pixel[4] = {1, 2, 3, 4};
    // A plain CVTexture and not a TOwnedTexture, because its pixels are an array on the stack that
    // must not be freed.
    CVTexture texture{};
    texture.mWidth = 1;
    texture.mHeight = 1;
    texture.mPixels = pixel;
    // Start values other than zero prove that all four outputs are written.
    u8 r = 9, g = 9, b = 9, a = 9;
    GetPixel(&texture, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r | g | b | a, 0);
    EXPECT_TRUE(log.Has("GetPixel::Unknown format 0"));
}

TEST(TextureTest, PlaceholderIsA32SquareOfSteppedOpaqueColours)
{
    TOwnedTexture owned;
    MakePlaceholderImage(&owned.texture);
    EXPECT_EQ(owned.texture.mWidth, 32u);
    EXPECT_EQ(owned.texture.mHeight, 32u);
    EXPECT_EQ(owned.texture.mFormat, ePixelFormat8888);
    auto pixel = [&](u32 i)
    {
        u32 value;
        memcpy(&value, owned.texture.mPixels + 4 * i, 4);
        return value;
    };
    EXPECT_EQ(pixel(0), 0xFF000000u);
    EXPECT_EQ(pixel(1), 0xFF000048u);
    // Pixel i is opaque black plus i times 0x48: 1023 * 72 = 73656, which is 0x11FB8. The steps
    // therefore carry from blue into green and red.
    EXPECT_EQ(pixel(1023), 0xFF011FB8u);
}
} // namespace
