// The font table: heights scaled to the back buffer, weights and qualities, look-ups by name
// with the fallback to font 0, face names cut to the record's 63 characters, measuring, and
// the table's fatal faults.
#include "kernel/wide_string.h"
#include "log_capture.h"
#include "ui/font_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Two fonts, so Body is index 0 and HEADING index 1. Body leaves out WEIGHT and ALIASED to show
// the defaults; HEADING sets both, and its ALIASED line is expected to give ANTIALIASED_QUALITY.
constexpr const char* TABLE = "[Body]\n"
                              "NAME DejaVu Sans\n"
                              "HEIGHT 18\n"
                              "[HEADING]\n"
                              "NAME EB Garamond\n"
                              "HEIGHT 30\n"
                              "WEIGHT 700\n"
                              "ALIASED\n";

// Each test gets its own instance, so mOldHeight holds the screen height from before the test
// body, and TearDown puts it back even after a failed ASSERT.
class FontTable : public ::testing::Test
{
protected:
    // Rewrites the same file, so a manager has to be built after the call to see the new text.
    void Write(const std::string& text) { test::WriteWholeFile(mFolder / "font.txt", text); }
    std::string Path() const { return mFolder / "font.txt"; }

    test::TempFolder mFolder;
    s32 mOldHeight = gScreenHeight;
    void TearDown() override { gScreenHeight = mOldHeight; }
};

TEST_F(FontTable, HeightsFollowTheBackBufferAndTheKeysTheirDefaults)
{
    Write(TABLE);
    struct TCase
    {
        s32 screenHeight;
        s32 body;
        s32 heading;
    };
    // Heights are written for a 768-line screen: at 1024, 18 * 1024 / 768 = 24 and 30 becomes 40;
    // at 600 they come to 14.06 and 23.44, and the fraction goes.
    const TCase cases[] = {{768, 18, 30}, {1024, 24, 40}, {600, 14, 23}};
    for (const TCase& c : cases)
    {
        // Set before the manager is built, since the heights are scaled as the table loads.
        gScreenHeight = c.screenHeight;
        CFontManager fonts(Path().c_str());
        ASSERT_EQ(fonts.mFonts.NumElements(), 2u);
        EXPECT_EQ(fonts.GetFont(0).mLineHeight, c.body) << c.screenHeight;
        EXPECT_EQ(fonts.GetFont(1).mLineHeight, c.heading) << c.screenHeight;
    }
    CFontManager fonts(Path().c_str());
    EXPECT_EQ(fonts.GetFont(0).mWeight, FONT_DEFAULT_WEIGHT);
    EXPECT_EQ(fonts.GetFont(0).mQuality, s32(NONANTIALIASED_QUALITY));
    EXPECT_EQ(fonts.GetFont(1).mWeight, 700);
    EXPECT_EQ(fonts.GetFont(1).mQuality, s32(ANTIALIASED_QUALITY));
    EXPECT_STREQ(fonts.GetFont(1).mIdName, "HEADING");
    EXPECT_STREQ(fonts.GetFont(1).mFace, "EB Garamond");
    EXPECT_NE(fonts.GetFont(0).mGdiFont, nullptr);
}

TEST_F(FontTable, LookUpsIgnoreCaseAndAMissingNameGivesTheFirstFont)
{
    Write(TABLE);
    CFontManager fonts(Path().c_str());
    EXPECT_EQ(fonts.FindFont("heading"), 1);
    EXPECT_EQ(fonts.FindFont("BODY"), 0);
    test::LogCapture log;
    // 0 is also the index of Body, so only the logged warning tells a miss from a hit.
    EXPECT_EQ(fonts.FindFont("Nowhere"), 0);
    EXPECT_TRUE(log.Has("WARNING: Missing font Nowhere"));
}

TEST_F(FontTable, AFaceNameIsCutAtTheRecordsSixtyThreeCharacters)
{
    const std::string face(80, 'F');
    Write("[LONG]\nNAME " + face + "\nHEIGHT 12\n");
    CFontManager fonts(Path().c_str());
    const TFontRecord& record = fonts.GetFont(0);
    // A length of exactly FONT_FACE_SIZE - 1 also shows that the terminating zero is kept.
    EXPECT_EQ(strlen(record.mFace), FONT_FACE_SIZE - 1);
    EXPECT_EQ(std::string(record.mFace), face.substr(0, FONT_FACE_SIZE - 1));
    // The substitute face still draws and measures.
    s32 width = 0;
    s32 height = 0;
    CWideString text("Wide");
    fonts.MeasureText(0, &text, nullptr, &width, &height);
    EXPECT_GT(width, 1);
    EXPECT_GT(height, 1);
}

TEST_F(FontTable, MeasuringWrapsInTheBoundsGiven)
{
    Write(TABLE);
    CFontManager fonts(Path().c_str());
    CWideString text("one two three four five six seven eight nine ten");
    s32 width = 0;
    s32 lineHeight = 0;
    fonts.MeasureText(0, &text, nullptr, &width, &lineHeight);
    // A third of the unwrapped width forces the ten words onto about three lines or more, and the
    // height of 1024 leaves room for them.
    const RECT bounds{0, 0, width / 3, 1024};
    s32 wrappedWidth = 0;
    s32 wrappedHeight = 0;
    fonts.MeasureText(0, &text, &bounds, &wrappedWidth, &wrappedHeight);
    EXPECT_LE(wrappedWidth, width / 3 + 1);
    // Three lines at least, with one pixel of slack for each.
    EXPECT_GE(wrappedHeight, 3 * (lineHeight - 1));
}

TEST_F(FontTable, FaultsOfTheTableAreFatal)
{
    const struct
    {
        const char* table;
        const char* message;
    } cases[] = {
        {"[A]\nNAME DejaVu Sans\n", "Font A has no height value."},
        {"[A]\nHEIGHT 12\n", "Font A has no name value."},
        // Taller than the screen: a scaled height past the integers, or minutes of glyphs.
        {"[A]\nNAME DejaVu Sans\nHEIGHT 769\n", "Font A height 769 is outside -768 to 768."},
        {"[A]\nNAME DejaVu Sans\nHEIGHT -99999999\n",
         "Font A height -99999999 is outside -768 to 768."},
    };
    for (const auto& c : cases)
    {
        Write(c.table);
        // The constructor runs in the death test's child process, so the loop lives on to try the
        // next table.
        EXPECT_DEATH(CFontManager(Path().c_str()), test::LiteralRegex(c.message)) << c.message;
    }
    EXPECT_DEATH(CFontManager((mFolder / "none.txt").c_str()), "none.txt");
}

TEST_F(FontTable, AnIndexPastTheTableIsAnAssertion)
{
    Write(TABLE);
    CFontManager fonts(Path().c_str());
    // With two fonts, 2 is the first index out of range. The pattern matches the text of the
    // asserted expression, so respelling that assertion, even its spacing, fails this test.
    EXPECT_DEATH(fonts.GetFont(2), "index<mFonts.NumElements\\(\\)");
}
} // namespace
