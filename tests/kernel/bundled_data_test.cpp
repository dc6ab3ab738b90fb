// The bundled data folder that the build assembles: its tweak file and its core texts load
// through the game's own readers.
#include "common/test_support.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Reads the folder named by VANDRE_DATA_DIR through LoadTweaks and CStringStore and checks a few
// known values. Both tests make it the working folder before using those readers, whose paths are
// relative.
const std::string gDataFolder = VANDRE_DATA_DIR;

TEST(BundledData, SystemTweaksLoad)
{
    test::TempHome home;
    test::ScopedWorkingFolder working(gDataFolder);
    int values[MAX_TWEAKS] = {};
    LoadTweaks(values);
    EXPECT_EQ(values[eTweakWindowed], 1);
    EXPECT_EQ(values[eTweakNetTimeout], 10);
    EXPECT_EQ(values[eTweakAutoDocs], 0);
}

TEST(BundledData, CoreTextsAreUtf16WithLineBreaks)
{
    std::string bytes = test::ReadWholeFile(gDataFolder + "/data/text/Text0.txt");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The length 4 is needed because the text holds zero bytes; without it the string would end
    // after \r.
    EXPECT_NE(bytes.find(std::string("\r\0\n\0", 4)), std::string::npos);

    test::ScopedWorkingFolder working(gDataFolder);
    CStringStore store("data\\text");
    std::u16string firstRun = store.GetString("IDS_FIRST_RUN");
    // The 19 characters end in the line break, which the store delivers as a single \n.
    EXPECT_EQ(firstRun.substr(0, 19), u"Welcome to Vandre.\n");
    EXPECT_EQ(std::u16string(store.GetString("IDS_STATS23")), u"Greatest loss impact");
    EXPECT_EQ(std::u16string(store.GetString("IDS_PAUSE_FAIL")),
              u"The game cannot be paused now, the other player has paused too often.");
}
} // namespace
