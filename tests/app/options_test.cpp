// The user options: defaults for a missing file or missing keys, clamping, the first of two
// lines, the user name as nibble text, saving every key in order through a temporary file, and
// the values pushed into the battle speed and the bars.
#include "app/options.h"
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/parser_file.h"
#include "kernel/shell_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Constructs COptions against an OPTIONS.TXT in a temporary home and compares the result with the
// defaults in gOptionInfo or with literal values. Construction alone reads the file, so a test
// writes its text first and creates the object afterwards. Saving is checked from both sides, by
// the raw text on disk and by a second COptions that reads it back. The battle speed test goes
// through the global gOptions instead of a local object, and TearDown frees it.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateUserFolder(true, USER_FOLDER_NAME); }
    void TearDown() override
    {
        // Most tests leave gOptions null, and deleting null does nothing; resetting it keeps a
        // later test from seeing a freed object.
        delete gOptions;
        gOptions = nullptr;
    }

    std::string FilePath() const { return mHome.Documents() + "/VDR/OPTIONS.TXT"; }
    void WriteFile(const std::string& text) const { test::WriteWholeFile(FilePath(), text); }

    test::TempHome mHome;
};

TEST_F(OptionsTest, MissingFileGivesEveryDefaultAndAnEmptyName)
{
    COptions options;
    for (int i = 0; i < NUM_OPTIONS; ++i)
    {
        EXPECT_EQ(options.mValues[i], gOptionInfo[i].mDefault) << gOptionInfo[i].mKey;
    }
    EXPECT_EQ(options.Get(eOptionSFX), 127);
    EXPECT_EQ(options.Get(eOptionRez), -1);
    EXPECT_EQ(options.Get(eOptionTextureQuality), 2);
    EXPECT_EQ(options.mUserName[0], u'\0');
    EXPECT_EQ(options.mUserNameEnd, 0);
}

TEST_F(OptionsTest, ValuesAreClampedAndMissingKeysKeepTheirDefaults)
{
    struct TCase
    {
        const char* mLine;
        eOption mOption;
        s32 mExpected;
    };
    // Bounds are approached from outside, as with 99 giving 10 and -5 giving -1, while
    // ShadowQuality 1 and fullscreen 0 lie in range and must come through unchanged. The Blood
    // line shows that text after the value does not disturb it.
    const TCase cases[] = {
        {"BattleSpeed 99", eOptionBattleSpeed, 10},
        {"Rez -5", eOptionRez, -1},
        {"SFX 300", eOptionSFX, 127},
        {"Music -1", eOptionMusic, 0},
        {"Campaigns 256", eOptionCampaigns, 255},
        {"ShadowQuality 1", eOptionShadowQuality, 1},
        {"fullscreen 0", eOptionFullscreen, 0},
        {"Rez 100001", eOptionRez, 100000},
        {"Blood 0 / a comment", eOptionBlood, 0},
    };
    for (const TCase& c : cases)
    {
        // The second line holds a key no option has, which must be skipped without touching any
        // value.
        WriteFile(std::string(c.mLine) + "\nSomethingElse 5\n");
        COptions options;
        EXPECT_EQ(options.Get(c.mOption), c.mExpected) << c.mLine;
        for (int i = 0; i < NUM_OPTIONS; ++i)
        {
            // Every other option must still hold its default, which would catch a value landing in
            // the wrong slot.
            if (i != c.mOption)
            {
                EXPECT_EQ(options.mValues[i], gOptionInfo[i].mDefault) << c.mLine;
            }
        }
    }
}

TEST_F(OptionsTest, TheFirstOfTwoLinesIsUsed)
{
    // Both values are in range, so clamping cannot account for the result.
    WriteFile("SFX 64\nSFX 10\n");
    COptions options;
    EXPECT_EQ(options.Get(eOptionSFX), 64);
}

TEST_F(OptionsTest, AKeyWithoutAValueIsFatal)
{
    WriteFile("Music 20\nSFX\n");
    // The death test constructs the object in a child process, so the fatal error ends that
    // process and not the test run.
    EXPECT_DEATH(COptions options, test::LiteralRegex("Empty string trying to find value: SFX"));
}

TEST_F(OptionsTest, SavingWritesEveryKeyInOrderThenTheUserName)
{
    WriteFile("HideFeedback 1\nMusic 5\n");
    COptions options;
    // The size of the literal counts its ending zero, so nine char16_t units are copied and the
    // name is terminated.
    memcpy(options.mUserName, u"Ragnhild", sizeof(u"Ragnhild"));
    options.Save();

    std::string expected;
    for (int i = 0; i < NUM_OPTIONS; ++i)
    {
        const s32 value =
            i == eOptionHideFeedback ? 1 : (i == eOptionMusic ? 5 : gOptionInfo[i].mDefault);
        expected += std::string(gOptionInfo[i].mKey) + " " + std::to_string(value) + "\n";
    }
    const std::string text = test::ReadWholeFile(FilePath());
    // This has to be an assertion: the next check takes a substring at expected.size(), which
    // throws if the text is shorter. Its 13 characters are the key, a space and the four nibbles
    // of the first character, 0x0052, giving 2, 5, 0, 0.
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    // "R" is 0x52: low nibble first, each as '0' + nibble.
    EXPECT_EQ(text.substr(expected.size(), 13), "USERNAME 2500");
    EXPECT_FALSE(test::PathExists(mHome.Documents() + "/VDR/OPTIONS.TXT.NEW"));

    COptions again;
    EXPECT_EQ(std::u16string(again.mUserName), u"Ragnhild");
    EXPECT_EQ(again.Get(eOptionMusic), 5);
    EXPECT_EQ(again.Get(eOptionHideFeedback), 1);
}

TEST_F(OptionsTest, AFullLengthUserNameStaysTerminated)
{
    COptions options;
    // No character is zero, so the terminator cannot lie inside the array and the length check
    // below must find it right behind.
    for (int i = 0; i < OPTIONS_USER_NAME_CHARS; ++i)
    {
        options.mUserName[i] = static_cast<char16_t>(0x4E00 + i);
    }
    options.Save();
    COptions again;
    EXPECT_EQ(memcmp(again.mUserName, options.mUserName, OPTIONS_USER_NAME_BYTES), 0);
    EXPECT_EQ(again.mUserNameEnd, 0);
    EXPECT_EQ(std::u16string(again.mUserName).size(), size_t(OPTIONS_USER_NAME_CHARS));
}

TEST_F(OptionsTest, AFileThatCannotBeWrittenLeavesTheOldOne)
{
    WriteFile("SFX 3\n");
    COptions options;
    // Memory now differs from the file, so a save that got through would show as 99.
    options.Set(eOptionSFX, 99);
    // The temporary name is taken by a folder, so nothing can be written.
    mkdir((mHome.Documents() + "/VDR/OPTIONS.TXT.NEW").c_str(), 0700);
    options.Save();
    EXPECT_EQ(test::ReadWholeFile(FilePath()), "SFX 3\n");
}

TEST_F(OptionsTest, SyncPushesTheClampedBattleSpeed)
{
    gOptions = new COptions();
    const struct
    {
        // This is the value passed to Set, not an option's index; mStored is what remains after
        // the sync.
        s32 mOption;
        s32 mStored;
        float mSpeed;
        const char* mText;
    } cases[] = {{99, 10, 8.0f, "x8.00"},
                 {2, 2, 1.0f, "x1.00"},
                 {0, 0, 0.5f, "x0.50"},
                 {-3, 0, 0.5f, "x0.50"},
                 {7, 7, 2.5f, "x2.50"}};
    for (const auto& c : cases)
    {
        gOptions->Set(eOptionBattleSpeed, c.mOption);
        SyncOptionsScreen();
        EXPECT_EQ(gOptions->Get(eOptionBattleSpeed), c.mStored);
        // Exact comparison works because these speeds are all exactly representable as floats.
        EXPECT_EQ(gBattleSpeed, c.mSpeed);
        char text[16];
        FormatBattleSpeed(gBattleSpeed, text, sizeof(text));
        EXPECT_STREQ(text, c.mText);
    }
}

TEST(OptionsBars, VolumeBarsTruncate)
{
    // 64 * 100 / 127 is about 50.4 and 1 * 100 / 127 about 0.8; the latter giving 0 is what tells
    // truncating from rounding.
    EXPECT_EQ(VolumeBarValue(64), 50);
    EXPECT_EQ(VolumeBarValue(127), 100);
    EXPECT_EQ(VolumeBarValue(0), 0);
    EXPECT_EQ(VolumeBarValue(1), 0);
}
} // namespace
