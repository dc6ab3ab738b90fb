// The data set's campaign movies: datagen writes an introduction, an end movie and one movie
// per quest for a campaign folder, each with its sound track beside it, they play into a movie
// texture through the game's own paths, and the AVI writer gives the same bytes every time.
#include "common/test_support.h"
#include "datagen.h"
#include "movie_fixture.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Generates the movies into a temporary data folder, checks which files exist, then opens two of
// them through the texture class and checks their size and length.
TEST(CampaignMovies, EveryCampaignGetsItsIntroductionEndAndQuestMovies)
{
    test::TempFolder folder;
    const std::string campaign = folder / "out/data/Campaigns/@Test";
    test::MakeFolders(campaign);
    // The three quests cover the naming rules: a MOVIE line wins over the STRING name and ends
    // before the slash, a quest without one uses its STRING name, and a name that is too long gets
    // no movie.
    test::WriteWholeFile(
        campaign + "/quest1.txt",
        "[QUEST0]\nSTRING IDS_Q0\nMOVIE march   / shown first\n"
        "[QUEST1]\nSTRING IDS_Q1\n[QUEST2]\nSTRING ThisNameIsMuchTooLongForAQuestMovie\n");
    TDataGenContext context{folder / "src", folder / "out"};
    ASSERT_TRUE(GenerateCampaignMovies(context));
    for (const char* movie :
         {"intro.avi", "Movies/END.AVI", "Movies/march.avi", "Movies/IDS_Q1.avi", "Audio/intro.mp3",
          "Audio/END.MP3", "Audio/march.mp3", "Audio/IDS_Q1.mp3"})
    {
        EXPECT_TRUE(test::PathExists(campaign + "/" + movie)) << movie;
    }
    EXPECT_FALSE(test::PathExists(campaign + "/Movies/IDS_Q0.avi")) << "MOVIE names it";
    EXPECT_FALSE(test::PathExists(campaign + "/Movies/ThisNameIsMuchTooLongForAQuestMovie.avi"));

    // The driver is chosen before the device is created. Since locals are destroyed in reverse
    // order, the working folder is restored before the temporary folder goes away.
    test::ScopedEnv headless("SDL_VIDEODRIVER", "offscreen");
    test::NullDevice device;
    device.Create();
    test::ScopedWorkingFolder working(folder / "out");
    // Both paths differ from the folders on disk in case and use backslashes, so opening them also
    // tests the path lookup.
    for (const char* path :
         {"DATA\\CAMPAIGNS\\@TEST\\intro.avi", "data\\campaigns\\@Test\\MOVIES\\END.AVI"})
    {
        CTextureMovie movie;
        ASSERT_EQ(movie.Open(path), S_OK) << path;
        EXPECT_EQ(movie.Renderer()->mVideoWidth, 320);
        EXPECT_EQ(movie.Renderer()->mVideoHeight, 240);
        REFTIME length = 0.0;
        EXPECT_EQ(movie.mPosition->get_Duration(&length), S_OK);
        EXPECT_NEAR(length, 6.0, 0.1);
        movie.Close();
    }
}

// Encodes the same clip twice with each codec and compares the whole files, so a time stamp or an
// uninitialised byte in the output would fail the test.
TEST(CampaignMovies, TheWriterGivesTheSameBytesEveryTime)
{
    TMovieClip clip;
    clip.width = 32;
    clip.height = 16;
    clip.frameCount = 5;
    clip.draw = [](int frame, std::vector<uint32_t>* pixels)
    {
        // The index is split into column and row with the clip's width of 32, so pixel 33 is
        // column 1 of row 1. The constant has to follow clip.width.
        for (size_t i = 0; i < pixels->size(); ++i)
        {
            (*pixels)[i] = test::MoviePixel(frame, int(i % 32), int(i / 32));
        }
    };
    clip.sound.assign(size_t(clip.soundRate) / 3, 0.25f);
    for (eMovieCodec codec : {eMovieCodecMpeg4, eMovieCodecLossless})
    {
        clip.codec = codec;
        std::string error;
        const std::string first = EncodeAvi(clip, &error);
        ASSERT_FALSE(first.empty()) << error;
        // An AVI file starts with RIFF, four bytes of length and then the form type, which is why
        // the second check reads from offset 8.
        EXPECT_EQ(first.substr(0, 4), "RIFF");
        EXPECT_EQ(first.substr(8, 4), "AVI ");
        EXPECT_EQ(EncodeAvi(clip, &error), first) << "codec " << codec;
    }
    // A clip without frames must give an empty result and an error text.
    clip.frameCount = 0;
    std::string error;
    EXPECT_TRUE(EncodeAvi(clip, &error).empty());
    EXPECT_FALSE(error.empty());
}
} // namespace
