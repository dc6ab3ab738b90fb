// PCX images: run-length rows and planes, the trailing palette with or without its marker, and
// files whose header promises more than they hold.
#include "common/test_support.h"
#include "engine/pcx.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct TPcxSpec
{
    u16 width = 3;
    u16 height = 2;
    u16 bytesPerLine = 4;
    u8 bits = 8;
    u8 planes = 1;
    u8 id = PCX_ID_VALUE;
    bool marker = true;
};

std::vector<u8> MakePcx(const TPcxSpec& spec, const std::vector<u8>& runs)
{
    // Sized for header and runs at once: GCC 12 misreads a later insert as an over-read.
    std::vector<u8> file(PCX_HEADER_BYTES + runs.size(), 0);
    file[0] = spec.id;
    file[1] = 5;
    file[2] = 1;
    file[3] = spec.bits;
    file[4] = 2; // xmin 2, so the width comes from the difference
    file[8] = static_cast<u8>(spec.width + 1);
    file[9] = static_cast<u8>((spec.width + 1) >> 8);
    file[10] = static_cast<u8>(spec.height - 1);
    file[11] = static_cast<u8>((spec.height - 1) >> 8);
    file[65] = spec.planes;
    file[66] = static_cast<u8>(spec.bytesPerLine);
    file[67] = static_cast<u8>(spec.bytesPerLine >> 8);
    std::copy(runs.begin(), runs.end(), file.begin() + PCX_HEADER_BYTES);
    if (spec.marker)
    {
        file.push_back(0x0C);
    }
    for (u32 i = 0; i < PCX_PALETTE_COLOURS; ++i)
    {
        file.push_back(static_cast<u8>(i));
        file.push_back(static_cast<u8>(255 - i));
        file.push_back(0x40);
    }
    return file;
}

struct TPcxResult
{
    bool ok;
    TPcxImage image;
    ~TPcxResult() { free(image.pixels); }
};

void Decode(const std::vector<u8>& file, TPcxResult* result)
{
    memset(&result->image, 0, sizeof(result->image));
    result->ok = DecodePCX(&result->image, file.data(), file.size(), "TEST.PCX");
}

std::vector<u8> Pixels(const TPcxImage& image)
{
    return std::vector<u8>(image.pixels, image.pixels + image.width * image.height);
}

TEST(PcxTest, DecodesRunsAndLiteralsRowByRow)
{
    // Row 0: a run of three 7s, a literal 9 in the padding byte. Row 1: a run of five 1s that
    // is cut at the end of the line (the rest is dropped), so row 1 starts a fresh packet.
    TPcxResult result;
    Decode(MakePcx({}, {0xC3, 7, 9, 0xC5, 1}), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.image.loaded);
    EXPECT_EQ(result.image.width, 3u);
    EXPECT_EQ(result.image.height, 2u);
    EXPECT_EQ(Pixels(result.image), (std::vector<u8>{7, 7, 7, 1, 1, 1}));
    EXPECT_EQ(result.image.palette[0], 0x00FF40u);
    EXPECT_EQ(result.image.palette[255], 0xFF0040u);
}

TEST(PcxTest, ZeroRunsWriteNothingAndRunsCrossIntoTheNextPlane)
{
    // Four bits in two planes of two bytes: the run of three fills plane 0 and spills into
    // plane 1; the row's scan line is then 5 5 5 6 and its first three bytes are kept.
    TPcxSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.bytesPerLine = 2;
    spec.bits = 4;
    spec.planes = 2;
    TPcxResult result;
    Decode(MakePcx(spec, {0xC0, 99, 0xC3, 5, 6}), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Pixels(result.image), (std::vector<u8>{5, 5, 5}));
}

TEST(PcxTest, ReadsThePaletteWithoutItsMarker)
{
    TPcxSpec spec;
    spec.marker = false;
    TPcxResult result;
    Decode(MakePcx(spec, {0xC4, 2, 0xC4, 3}), &result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Pixels(result.image), (std::vector<u8>{2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(result.image.palette[1], 0x01FE40u);
}

TEST(PcxTest, RefusesFilesThatPromiseMoreThanTheyHold)
{
    struct TCase
    {
        const char* what;
        std::vector<u8> file;
        const char* warning;
    };
    TPcxSpec wide;
    wide.width = 5;
    TPcxSpec tall;
    tall.height = 60000;
    TPcxSpec unmarked;
    unmarked.marker = false;
    std::vector<u8> noPalette = MakePcx({}, {0xC4, 2, 0xC4, 3});
    noPalette.resize(PCX_HEADER_BYTES + 100);
    std::vector<u8> inverted = MakePcx({}, {0xC4, 2, 0xC4, 3});
    inverted[8] = 0; // xmax below xmin
    const TCase cases[] = {
        {"width beyond the scan line", MakePcx(wide, {0xC4, 2, 0xC4, 3}), "wider (5) than"},
        {"rows cut short", MakePcx({}, {0xC4, 2}), "too short for its image data"},
        {"run value missing", MakePcx(unmarked, {0xC4, 2, 0xC4}), "too short for its image data"},
        {"rows the file cannot hold", MakePcx(tall, {0xC4, 2}), "too short for its 60000 rows"},
        {"no room for the palette", noPalette, "too short for its palette"},
        {"empty image", inverted, "has an empty image"},
    };
    for (const TCase& c : cases)
    {
        test::LogCapture log;
        TPcxResult result;
        Decode(c.file, &result);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.image.loaded) << c.what;
        EXPECT_EQ(result.image.pixels, nullptr) << c.what;
        EXPECT_TRUE(log.Has(c.warning)) << c.what << ": " << log.Text();
    }
}

TEST(PcxTest, LoadsFromAFileAndLogsAMissingOne)
{
    test::TempFolder folder;
    test::ScopedWorkingFolder cwd(folder.Path());
    std::vector<u8> file = MakePcx({}, {0xC4, 2, 0xC4, 3});
    test::MakeFolders(folder / "data/maps");
    test::WriteWholeFile(folder / "data/maps/area.pcx", std::string(file.begin(), file.end()));

    TPcxImage image;
    LoadPCX(&image, "DATA\\MAPS\\AREA.PCX");
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(Pixels(image), (std::vector<u8>{2, 2, 2, 3, 3, 3}));
    free(image.pixels);

    test::LogCapture log;
    LoadPCX(&image, "DATA\\MAPS\\NONE.PCX");
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(log.Has("Failed to open PCX file for reading: DATA\\MAPS\\NONE.PCX\n"));
}

using PcxDeathTest = ::testing::Test;

TEST_F(PcxDeathTest, ShortFilesBadIdentifiersAndDeepImagesStopTheProgram)
{
    std::vector<u8> file = MakePcx({}, {0xC4, 2, 0xC4, 3});
    TPcxImage image;
    EXPECT_DEATH(DecodePCX(&image, file.data(), 127, "A.PCX"),
                 test::LiteralRegex("bytes >= sizeof( header )"));
    TPcxSpec badId;
    badId.id = 11;
    std::vector<u8> bad = MakePcx(badId, {0xC4, 2, 0xC4, 3});
    EXPECT_DEATH(DecodePCX(&image, bad.data(), bad.size(), "A.PCX"),
                 test::LiteralRegex("header.Id == PCX_ID_VALUE"));
    TPcxSpec deep;
    deep.planes = 3;
    bad = MakePcx(deep, {0xC4, 2, 0xC4, 3});
    EXPECT_DEATH(DecodePCX(&image, bad.data(), bad.size(), "A.PCX"),
                 test::LiteralRegex("Trying to load a non-paletted PCX file: A.PCX"));
}
} // namespace
