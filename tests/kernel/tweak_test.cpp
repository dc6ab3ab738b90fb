// The tweak table: defaults, the system and user files, unknown keys and the documentation file.
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Filled through the debug log hook, a plain function pointer, so it is global and the fixture
// empties it for each test.
std::vector<std::string> gLogged;

void CollectLine(const char* line)
{
    gLogged.push_back(line);
}

// Sets up a private home and working folder, because the system file is opened by the relative
// path Config\system.txt while USER.TXT and the documentation go to the user's documents.
class TweakTest : public ::testing::Test
{
protected:
    TweakTest() : mWorking(mFolder.Path())
    {
        test::MakeFolders(mFolder / "Config");
        test::MakeFolders(UserFolder() + "/AUTODOCS");
        gUserFileOpener = OpenUserFile;
        gDebugLogHook = CollectLine;
        gLogged.clear();
    }
    ~TweakTest() override
    {
        gUserFileOpener = nullptr;
        gDebugLogHook = nullptr;
    }

    std::string UserFolder() const { return mHome.Documents() + "/VDR"; }
    void WriteSystem(const std::string& text)
    {
        test::WriteWholeFile(mFolder / "Config/system.txt", text);
    }
    void WriteUser(const std::string& text)
    {
        test::WriteWholeFile(UserFolder() + "/USER.TXT", text);
    }

    test::TempHome mHome;
    test::TempFolder mFolder;
    // Must stay below mFolder: members are built in declaration order, and this one is given that
    // folder's path.
    test::ScopedWorkingFolder mWorking;
    int mValues[MAX_TWEAKS] = {};
};

using TweakDeathTest = TweakTest;

// With an empty system file the built-in values remain. A missing USER.TXT is created empty, and
// no documentation is written since AutoDocs is not set.
TEST_F(TweakTest, DefaultsAndAnEmptyUserFileOnFirstStart)
{
    WriteSystem("");
    LoadTweaks(mValues);
    const std::pair<eTweak, int> defaults[] = {
        {eTweakUnicode, 0},        {eTweakNetTimeout, 10},   {eTweakShadowSize, 8192},
        {eTweakRezX, 1024},        {eTweakRezY, 768},        {eTweakLauncher, 1},
        {eTweakHitChanceMult, 10}, {eTweakMaxHitChance, 95}, {eTweakDustSizeDelta, 259},
        {eTweakMP_TEST, 0},        {eTweakMPSide1, 2},       {eTweakMouseWheelScale, 200},
    };
    for (const auto& [tweak, value] : defaults)
    {
        EXPECT_EQ(mValues[tweak], value) << "tweak " << tweak;
    }
    ASSERT_TRUE(test::PathExists(UserFolder() + "/USER.TXT"));
    EXPECT_EQ(test::ReadWholeFile(UserFolder() + "/USER.TXT"), "");
    EXPECT_TRUE(gLogged.empty());
    EXPECT_FALSE(test::PathExists(UserFolder() + "/AUTODOCS/TWEAKS.TXT"));
}

// Later sources win key by key: RezX goes from 1024 to 1280 to 800, while RezY keeps the system
// file's 720 because the user file does not name it. The text after 1280 is ignored.
TEST_F(TweakTest, UserFileOverridesSystemFileInAnyCase)
{
    WriteSystem("rezx 1280 / wide\nRezY 720\nNoSound 1\n");
    WriteUser("REZX 800\nhitchancebase -3\n");
    LoadTweaks(mValues);
    EXPECT_EQ(mValues[eTweakRezX], 800);
    EXPECT_EQ(mValues[eTweakRezY], 720);
    EXPECT_EQ(mValues[eTweakNoSound], 1);
    EXPECT_EQ(mValues[eTweakHitChanceBase], -3);
    EXPECT_EQ(mValues[eTweakWindowed], 0);
}

// A second line for a known key is reported just like an unknown key, since the first one has
// already been taken. Reported keys are in upper case, and AlsoBogus, which follows [Section], is
// not reported.
TEST_F(TweakTest, UnknownAndRepeatedKeysAreReported)
{
    WriteSystem("Bogus 1\nWindowed 1\nWINDOWED 0\nNetTimeout many\n[Section]\nAlsoBogus 2\n");
    LoadTweaks(mValues);
    EXPECT_EQ(mValues[eTweakWindowed], 1) << "the first line of a key decides";
    // The built-in 10 does not survive: a value that cannot be read still replaces it.
    EXPECT_EQ(mValues[eTweakNetTimeout], 0) << "text that is no number gives 0";
    std::vector<std::string> expected = {"UNKNOWN TAGS IN: Config\\system.txt",
                                         "Unknown Tag: BOGUS", "Unknown Tag: WINDOWED",
                                         "END: Config\\system.txt"};
    EXPECT_EQ(gLogged, expected);
}

// RezX is loaded as 5 but documented as 1024, so the list comes from the built-in table and not
// from the loaded values.
TEST_F(TweakTest, DocumentationListsTheBuiltInDefaults)
{
    WriteSystem("AutoDocs 1\nRezX 5\n");
    LoadTweaks(mValues);
    EXPECT_EQ(mValues[eTweakRezX], 5);
    std::string docs = test::ReadWholeFile(UserFolder() + "/AUTODOCS/TWEAKS.TXT");
    const std::string header = "// AUTODOC generated file\n//\n// Note that a * means that a tag "
                               "can be used more than once\n\n//Do we create a unicode window\n"
                               "Unicode,  0\n\n";
    EXPECT_EQ(docs.substr(0, header.size()), header);
    EXPECT_NE(docs.find("//Screen horizontal resolution\nRezX,  1024\n\n"), std::string::npos);
    EXPECT_NE(docs.find("//see above\nHitChanceBase,  0\n\n"), std::string::npos);
    // Comparing the very start and the very end of the file also pins the table's first and last
    // entries, so adding a tweak at either end means changing this test.
    const std::string tail = "//% mousewhell movement modifier\nMouseWheelScale,  200\n\n";
    EXPECT_EQ(docs.substr(docs.size() - tail.size()), tail);
    // The table's closing entry must not be listed as a tweak.
    EXPECT_EQ(docs.find("END_MARKER"), std::string::npos);
}

// The fixture makes the Config folder but no system.txt. Unlike a missing USER.TXT, this ends the
// program.
TEST_F(TweakDeathTest, MissingSystemFileStops)
{
    EXPECT_DEATH(LoadTweaks(mValues),
                 test::LiteralRegex("Could not open file Config\\system.txt to parse"));
}

// A known key needs something after it: "many" is read as 0 in the test above, but nothing at all
// stops the load.
TEST_F(TweakDeathTest, EmptyValueOfAKnownKeyStops)
{
    WriteSystem("Windowed 1\nrezx\n");
    EXPECT_DEATH(LoadTweaks(mValues),
                 test::LiteralRegex("Empty string trying to find value: REZX"));
}

TEST_F(TweakDeathTest, DocumentationThatCannotBeOpenedIsAnAssertion)
{
    WriteSystem("AutoDocs 1\n");
    // Without the opener the documentation file cannot be opened, and AutoDocs 1 is what makes the
    // load try.
    gUserFileOpener = nullptr;
    EXPECT_DEATH(LoadTweaks(mValues),
                 test::LiteralRegex("file && \"AUTODOCS failed to open tweaks.txt\""));
}
} // namespace
