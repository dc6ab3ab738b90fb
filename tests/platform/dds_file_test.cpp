// DDS headers: the formats read from their masks and FourCCs, mip chains and cube faces placed
// in the file, and files refused for their header or for data that ends too soon.
#include "platform/d3dx9/dds_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds a whole file in memory: the header, then filler for the full mip chain, repeated for six
// faces when cube is set. cut drops that many bytes from the end, so a short file differs from a
// good one in its length alone.
std::vector<u8> MakeDds(u32 width, u32 height, u32 format, u32 levels, bool cube, size_t cut = 0)
{
    std::vector<u8> file = MakeDdsHeader(width, height, format, levels, cube);
    size_t data = 0;
    for (u32 i = 0; i < levels; ++i)
    {
        // A shift that reaches zero is held at 1, so an 8 x 8 texture with five levels would run
        // 8, 4, 2, 1, 1.
        u32 w = width >> i ? width >> i : 1;
        u32 h = height >> i ? height >> i : 1;
        data += DdsLevelSize(format, w, h);
    }
    file.resize(file.size() + data * (cube ? 6 : 1) - cut, 0xAB);
    return file;
}

// Overwrites four bytes in host byte order. The offset counts from the start of the file, so
// callers add 4 for the magic to a field's place in the header. The file must reach at least
// offset + 4.
void Poke(std::vector<u8>& file, size_t offset, u32 value)
{
    memcpy(file.data() + offset, &value, 4);
}

TEST(DdsFileTest, ReadsEveryUncompressedFormatBackFromItsHeader)
{
    for (u32 format :
         {DDS_FORMAT_R8G8B8, DDS_FORMAT_A8R8G8B8, DDS_FORMAT_X8R8G8B8, DDS_FORMAT_R5G6B5,
          DDS_FORMAT_X1R5G5B5, DDS_FORMAT_A1R5G5B5, DDS_FORMAT_A4R4G4B4, DDS_FORMAT_X4R4G4B4,
          DDS_FORMAT_DXT1, DDS_FORMAT_DXT3, DDS_FORMAT_DXT5})
    {
        std::vector<u8> file = MakeDds(8, 8, format, 1, false);
        TDdsImage image;
        std::string why;
        ASSERT_TRUE(ParseDdsFile(file.data(), file.size(), &image, &why)) << format << why;
        EXPECT_EQ(image.format, format);
        EXPECT_EQ(image.levels, 1u);
    }
}

TEST(DdsFileTest, PlacesAMipChainOfALargeTexture)
{
    // 2048 is 2 to the 11th, so 12 levels run the chain down to 1 x 1.
    std::vector<u8> file = MakeDds(2048, 2048, DDS_FORMAT_DXT1, 12, false);
    TDdsImage image;
    std::string why;
    ASSERT_TRUE(ParseDdsFile(file.data(), file.size(), &image, &why)) << why;
    EXPECT_EQ(image.width, 2048u);
    EXPECT_EQ(image.levels, 12u);
    // Data starts after the 4-byte magic and the 124-byte header.
    EXPECT_EQ(image.Level(0, 0).offset, 128u);
    EXPECT_EQ(image.Level(0, 0).size, 512u * 512u * 8u);
    EXPECT_EQ(image.Level(0, 2).width, 512u);
    // Level 2 follows 512 x 512 and 256 x 256 blocks of 8 bytes: 327680 * 8 + 128 = 2621568.
    EXPECT_EQ(image.Level(0, 2).offset, 128u + (512u * 512u + 256u * 256u) * 8u);
    // Levels below 4 x 4 still take a whole block.
    EXPECT_EQ(image.Level(0, 11).width, 1u);
    EXPECT_EQ(image.Level(0, 11).size, 8u);
    EXPECT_EQ(image.Level(0, 11).offset + 8, file.size());
}

TEST(DdsFileTest, PlacesTheSixFacesOfACube)
{
    std::vector<u8> file = MakeDds(16, 16, DDS_FORMAT_A8R8G8B8, 5, true);
    TDdsImage image;
    std::string why;
    ASSERT_TRUE(ParseDdsFile(file.data(), file.size(), &image, &why)) << why;
    EXPECT_TRUE(image.cube);
    ASSERT_EQ(image.level.size(), 30u);
    // The five levels hold 341 texels of 4 bytes, so a face takes 1364 bytes and face 1 starts at
    // 1492. Each face keeps its whole chain together before the next begins.
    size_t face = (256 + 64 + 16 + 4 + 1) * 4;
    EXPECT_EQ(image.Level(1, 0).offset, 128 + face);
    EXPECT_EQ(image.Level(5, 4).offset + 4, file.size());
}

TEST(DdsFileTest, RefusesBadHeadersAndShortData)
{
    struct TCase
    {
        const char* what;
        std::vector<u8> file;
    };
    std::vector<TCase> cases;
    cases.push_back({"level data one byte short", MakeDds(64, 64, DDS_FORMAT_DXT5, 7, false, 1)});
    // A face is 8 * 8 * 2 = 128 bytes, so this cut leaves five faces of six.
    cases.push_back({"cube face missing", MakeDds(8, 8, DDS_FORMAT_R5G6B5, 1, true, 128)});
    cases.push_back({"header only", MakeDdsHeader(4, 4, DDS_FORMAT_A8R8G8B8, 1, false)});
    std::vector<u8> file = MakeDds(4, 4, DDS_FORMAT_A8R8G8B8, 1, false);
    cases.push_back({"short of a header", std::vector<u8>(file.begin(), file.begin() + 127)});
    // Every poked case starts from a good file and gets a single fault, so a refusal can't come
    // from a second one.
    std::vector<u8> bad = file;
    bad[0] = 'X';
    cases.push_back({"bad magic", bad});
    bad = file;
    Poke(bad, 4, 120);
    cases.push_back({"bad header size", bad});
    bad = file;
    Poke(bad, 4 + 12, 0);
    cases.push_back({"zero width", bad});
    bad = file;
    Poke(bad, 4 + 8, MAX_DDS_DIMENSION + 1);
    cases.push_back({"too tall", bad});
    bad = file;
    // Only the red mask changes. It now equals the blue mask, a layout none of the formats has.
    Poke(bad, 4 + 88, 0xFF);
    cases.push_back({"unknown masks", bad});
    bad = MakeDds(4, 4, DDS_FORMAT_DXT1, 1, false);
    Poke(bad, 4 + 80, 0x32545844); // DXT2
    cases.push_back({"unread FourCC", bad});
    bad = MakeDds(4, 4, DDS_FORMAT_DXT1, 3, false);
    // A 4 x 4 texture has three levels at most: 4, 2 and 1.
    Poke(bad, 4 + 24, 4);
    cases.push_back({"mip count beyond a full chain", bad});
    bad = file;
    Poke(bad, 4 + 108, DDSCAPS2_VOLUME);
    cases.push_back({"volume", bad});
    bad = MakeDds(8, 8, DDS_FORMAT_A8R8G8B8, 1, true);
    // The data still holds all six faces; only the face flags in the header are reduced, to one
    // bit.
    Poke(bad, 4 + 108, DDSCAPS2_CUBEMAP | 0x400);
    cases.push_back({"partial cube", bad});

    for (const TCase& c : cases)
    {
        TDdsImage image;
        std::string why;
        EXPECT_FALSE(ParseDdsFile(c.file.data(), c.file.size(), &image, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // A refused file must leave no levels behind, even when the fault is found only at the
        // data.
        EXPECT_TRUE(image.level.empty()) << c.what;
    }
}

TEST(DdsFileTest, AlphaPixelsFlagDecidesBetweenTheX8AndA8Forms)
{
    std::vector<u8> file = MakeDds(4, 4, DDS_FORMAT_A8R8G8B8, 1, false);
    Poke(file, 4 + 76, DDPF_RGB); // alpha mask kept, flag dropped
    TDdsImage image;
    std::string why;
    ASSERT_TRUE(ParseDdsFile(file.data(), file.size(), &image, &why)) << why;
    EXPECT_EQ(image.format, DDS_FORMAT_X8R8G8B8);
}
} // namespace
