// The environment lighting file: defaults for a missing or empty file, each chunk and global key,
// the packing of colours, normalised directions and the fatal errors of bad values.
#include "common/test_support.h"
#include "kernel/parser_file.h"
#include "scenery/lighting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
// Pins down how CLighting turns an environment text file into lights, fog, bloom, shadow and fill
// values. Most tests pass a short text through the fixture's Read, which writes it to the test's
// folder and constructs a CLighting from that path, then compare the resulting fields with worked
// values. The caller owns the object Read returns and deletes it after the last check. Bad values
// are tested apart, as parameterised death tests, because the reader ends the process on them. The
// last test calls PackLightColour directly, with no file.
class LightingTest : public ::testing::Test
{
protected:
    // Writes the text as the environment file and reads it.
    CLighting* Read(const std::string& text)
    {
        test::WriteWholeFile(Path(), text);
        // The temporary string behind c_str() lives until the constructor returns, so the path is
        // valid throughout the read.
        return new CLighting(Path().c_str());
    }
    std::string Path() const { return mFolder / "env.txt"; }

    test::TempFolder mFolder;
};

// Compares to within a few float steps, so normalised values need not match bit for bit. A failure
// is reported at these lines, not at the caller's.
void ExpectVector(const float* v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

void ExpectDefaults(const CLighting& lighting)
{
    for (const TLightDefinition* light : {lighting.mWorldLight, lighting.mSquadLight})
    {
        ExpectVector(light->mDirection, 0, 1, 0);
        ExpectVector(light->mColour, 1, 1, 1);
        ExpectVector(light->mAmbient, 0, 0, 0);
    }
    EXPECT_EQ(lighting.mWorldD3DLight.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(lighting.mWorldD3DLight.Direction.y, 1.0f);
    EXPECT_FLOAT_EQ(lighting.mWorldD3DLight.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(lighting.mWorldD3DLight.Diffuse.a, 0.0f);
    EXPECT_EQ(lighting.mWorldAmbient, 0u);
    EXPECT_EQ(lighting.mSquadAmbient, 0u);
    ExpectVector(lighting.mFogColour, 0.5f, 0.5f, 0.5f);
    // This default is not what packing the 0.5 grey above would give: PackLightColour truncates
    // 127.5 to 0x7F and leaves the top byte zero, so it would yield 0x007F7F7F.
    EXPECT_EQ(lighting.mFogColourPacked, 0x80808080u);
    EXPECT_FLOAT_EQ(lighting.mFogStart, 3000.0f);
    EXPECT_FLOAT_EQ(lighting.mFogEnd, 7000.0f);
    EXPECT_EQ(lighting.mBloomSharpness, 5);
    EXPECT_EQ(lighting.mBloomBlur, 4);
    EXPECT_EQ(lighting.mShadowColour, 0u);
    ExpectVector(lighting.mFillColour, 0, 0, 0);
}
} // namespace

TEST_F(LightingTest, EmptyFileGivesTheDefaults)
{
    CLighting* lighting = Read("");
    ExpectDefaults(*lighting);
    ASSERT_NE(lighting->mFile, nullptr);
    delete lighting;
}

TEST_F(LightingTest, MissingFileGivesTheDefaultsWithoutAMessage)
{
    // Constructed directly because Read would create the file first.
    CLighting lighting((mFolder / "none.txt").c_str());
    ExpectDefaults(lighting);
    EXPECT_FALSE(lighting.mFile->mOpened);
}

TEST_F(LightingTest, LightsAreReadPackedAndNormalised)
{
    CLighting* lighting = Read("[WORLDLIGHT]\n"
                               "DIRECTION 0, -2, 0\n"
                               "COLOUR 1, 0.5, 0\n"
                               "AMBIENT 0.2 0.2 0.2\n"
                               "[SQUADLIGHT]\n"
                               "DIRECTION 3 0 4\n"
                               "AMBIENT 1 0 0.5\n");
    ExpectVector(lighting->mWorldLight->mDirection, 0, -1, 0);
    ExpectVector(lighting->mWorldLight->mColour, 1, 0.5f, 0);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Direction.y, -1.0f);
    EXPECT_FLOAT_EQ(lighting->mWorldD3DLight.Range, 0.0f);
    // 0.2 * 255 is 51, or 0x33, in each channel; the top byte stays zero.
    EXPECT_EQ(lighting->mWorldAmbient, 0x00333333u);

    // The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8).
    ExpectVector(lighting->mSquadLight->mDirection, 0.6f, 0, 0.8f);
    // The chunk has no COLOUR, so the default white must survive the other keys being read.
    ExpectVector(lighting->mSquadLight->mColour, 1, 1, 1);
    EXPECT_FLOAT_EQ(lighting->mSquadD3DLight.Direction.z, 0.8f);
    EXPECT_EQ(lighting->mSquadAmbient, 0x00FF007Fu);
    delete lighting;
}

TEST_F(LightingTest, ZeroDirectionStaysZero)
{
    // A vector of length zero has no direction to scale to. Dividing by that length would give
    // NaN, which compares unequal to 0 and fails the check.
    CLighting* lighting = Read("[WORLDLIGHT]\nDIRECTION 0 0 0\n");
    ExpectVector(lighting->mWorldLight->mDirection, 0, 0, 0);
    delete lighting;
}

TEST_F(LightingTest, FogChunkPacksItsColourEvenWhenOnlyTheStartIsGiven)
{
    CLighting* lighting = Read("[FOG]\nSTART 2000\n");
    EXPECT_FLOAT_EQ(lighting->mFogStart, 2000.0f);
    EXPECT_FLOAT_EQ(lighting->mFogEnd, 7000.0f);
    ExpectVector(lighting->mFogColour, 0.5f, 0.5f, 0.5f);
    // The float colour is still the default, yet its packed form has changed from 0x80808080:
    // reading a [FOG] chunk repacks the colour even without a COLOUR key.
    EXPECT_EQ(lighting->mFogColourPacked, 0x007F7F7Fu);
    delete lighting;

    lighting = Read("[FOG]\nSTART 100\nEND 900.5\nCOLOUR 0.0, 1.0, 0.25\n");
    EXPECT_FLOAT_EQ(lighting->mFogStart, 100.0f);
    EXPECT_FLOAT_EQ(lighting->mFogEnd, 900.5f);
    // Red is the high channel: 0, 255 and 63 (0.25 * 255 = 63.75, truncated) give 00, FF and 3F.
    EXPECT_EQ(lighting->mFogColourPacked, 0x0000FF3Fu);
    delete lighting;
}

TEST_F(LightingTest, GlobalKeysBeforeTheFirstChunk)
{
    CLighting* lighting = Read("SHADOWCOLOUR 0.5 0.25 1\n"
                               "BLOOMSHARPNESS 9\n"
                               "BLOOMBLUR 2\n"
                               "FILLCOLOUR 0.1, 0.2, 0.3\n"
                               "[DUST]\nTEXTURE dust.tga\n");
    EXPECT_EQ(lighting->mShadowColour, 0x007F3FFFu);
    EXPECT_EQ(lighting->mBloomSharpness, 9);
    EXPECT_EQ(lighting->mBloomBlur, 2);
    ExpectVector(lighting->mFillColour, 0.1f, 0.2f, 0.3f);
    // The parsed file stays for the chunks other readers take.
    CParserChunk* dust = lighting->mFile->FindChunk("DUST");
    ASSERT_NE(dust, nullptr);
    const char* texture = nullptr;
    EXPECT_TRUE(lighting->mFile->GetString(dust, "TEXTURE", &texture));
    EXPECT_STREQ(texture, "dust.tga");
    delete lighting;
}

TEST_F(LightingTest, KeysInsideChunksAreNotGlobalKeys)
{
    // Both keys are valid as globals, but here they follow a chunk header and so belong to [FOG],
    // leaving the defaults untouched.
    CLighting* lighting = Read("[FOG]\nBLOOMSHARPNESS 1\nSHADOWCOLOUR 1 1 1\n");
    EXPECT_EQ(lighting->mBloomSharpness, 5);
    EXPECT_EQ(lighting->mShadowColour, 0u);
    delete lighting;
}

TEST_F(LightingTest, RepeatedKeyIsReadOnce)
{
    // The first occurrence wins, both among the globals and inside a chunk.
    CLighting* lighting = Read("BLOOMBLUR 7\nBLOOMBLUR 1\n[FOG]\nSTART 10\nSTART 20\n");
    EXPECT_EQ(lighting->mBloomBlur, 7);
    EXPECT_FLOAT_EQ(lighting->mFogStart, 10.0f);
    delete lighting;
}

struct TBadValueCase
{
    const char* text;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadValueCase. Without it a case would be printed as raw bytes.
void PrintTo(const TBadValueCase& value, std::ostream* out)
{
    *out << value.message;
}

class LightingBadValueTest : public LightingTest,
                             public ::testing::WithParamInterface<TBadValueCase>
{
};

TEST_P(LightingBadValueTest, StopsWithTheReadersMessage)
{
    // The statement runs in a child process, so the reader's exit does not end the test run; the
    // message is matched against the child's stderr.
    EXPECT_DEATH(Read(GetParam().text), test::LiteralRegex(GetParam().message));
}

// A key with no value and a key with an unreadable one give different messages. The last case has
// two numbers where three are needed, which counts as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Values, LightingBadValueTest,
    ::testing::Values(
        TBadValueCase{"[WORLDLIGHT]\nDIRECTION\n",
                      "Empty string trying to find vector value: DIRECTION"},
        TBadValueCase{"[SQUADLIGHT]\nCOLOUR red\n", "Failed to read the vector from tag COLOUR"},
        TBadValueCase{"[FOG]\nEND\n", "Empty string trying to find float: END"},
        TBadValueCase{"BLOOMBLUR\n", "Empty string trying to find value: BLOOMBLUR"},
        TBadValueCase{"FILLCOLOUR 1 2\n", "Failed to read the vector from tag FILLCOLOUR"}));

TEST(PackLightColour, TruncatesEachChannel)
{
    // 0.999 * 255 is 254.745, which rounding would turn into 0xFF; truncation gives 0xFE.
    const float colour[3] = {1.0f, 0.999f, 0.5f};
    EXPECT_EQ(PackLightColour(colour), 0x00FFFE7Fu);
}
