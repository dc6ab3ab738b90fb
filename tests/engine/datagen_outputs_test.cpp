// The data generator's record of its outputs: a file that the previous run wrote and this run
// did not is removed from the data folder, and nothing datagen did not write is touched.
#include "common/test_support.h"
#include "datagen.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
namespace fs = std::filesystem;

// Each test gets its own temporary folder, with the output in its data subfolder. WriteOutputFile
// records what a run writes, and RemoveStaleOutputs ends that run, so two such calls in a test
// stand for two runs.
class DatagenOutputsTest : public ::testing::Test
{
protected:
    fs::path Output() const { return fs::path(mFolder.Path()) / "data"; }
    TDataGenContext Context() const { return {fs::path(mFolder.Path()) / "src", Output()}; }

    bool Write(const char* relative) { return WriteOutputFile(Output() / relative, "x"); }

    test::TempFolder mFolder;
};

TEST_F(DatagenOutputsTest, AnOutputTheNextRunNoLongerWritesIsRemovedWithItsEmptyFolder)
{
    ASSERT_TRUE(Write("UI/TEXTURES/old.tga"));
    ASSERT_TRUE(Write("ui/kept.txt"));
    ASSERT_TRUE(RemoveStaleOutputs(Context()));
    // Nothing is stale after the first run, because both files were written in it.
    EXPECT_TRUE(fs::exists(Output() / "UI/TEXTURES/old.tga"));

    ASSERT_TRUE(Write("ui/kept.txt"));
    ASSERT_TRUE(RemoveStaleOutputs(Context()));

    // With old.tga gone, TEXTURES and then UI are empty and both are removed. UI and ui have to be
    // two folders, so the test needs a file system that distinguishes case.
    EXPECT_FALSE(fs::exists(Output() / "UI"));
    EXPECT_TRUE(fs::exists(Output() / "ui/kept.txt"));
}

TEST_F(DatagenOutputsTest, FilesDatagenNeverWroteStay)
{
    fs::create_directories(Output() / "SAVES");
    std::ofstream(Output() / "SAVES/mine.sav") << "keep";
    ASSERT_TRUE(Write("a.txt"));
    ASSERT_TRUE(RemoveStaleOutputs(Context()));
    // The second run writes nothing, so a.txt becomes stale, while the save was never recorded and
    // stays.
    ASSERT_TRUE(RemoveStaleOutputs(Context()));

    EXPECT_TRUE(fs::exists(Output() / "SAVES/mine.sav"));
    EXPECT_FALSE(fs::exists(Output() / "a.txt"));
}

TEST_F(DatagenOutputsTest, AManifestLineOutsideTheFolderIsIgnored)
{
    std::ofstream(fs::path(mFolder.Path()) / "outside.txt") << "keep";
    fs::create_directories(Output());
    // The manifest lies beside the data folder. Its two lines name the same outside file, once by
    // a relative path and once by an absolute one, and this run writes neither, so both would
    // count as stale.
    std::ofstream(fs::path(mFolder.Path()) / "data.manifest") << "../outside.txt\n"
                                                    << (fs::path(mFolder.Path()) / "outside.txt").string()
                                                    << "\n";
    ASSERT_TRUE(RemoveStaleOutputs(Context()));

    EXPECT_TRUE(fs::exists(fs::path(mFolder.Path()) / "outside.txt"));
}
} // namespace
