// The sound manager's lists: the effects list with its 128 ids kept in line order, and the music
// list with its warnings and the campaign list laid over the first tracks.
#include "sound_fixture.h"

#include <cstdio>
#include <cstring>

namespace
{
using SoundLists = test::SoundTest;

// Writes effects and music lists into the fixture's temporary folder, loads them through a fresh
// sound manager, and compares the stored ids, names and logged warnings with the list lines.
// Sounds and lists must be written before the load, since that is when files are looked for and
// warnings given. The log is cleared when the fixture is built and not between loads, so the
// counts cover the whole test so far.
std::string SampleName(int line)
{
    char name[16];
    snprintf(name, sizeof(name), "s%03d", line);
    return name;
}

TEST_F(SoundLists, AListOfMoreThan128SamplesKeepsIdsInLineOrder)
{
    std::string list = "// effects\n\n";
    for (int line = 0; line < 130; ++line)
    {
        // Each file a different length, so that an image shows which file it came from.
        if (line != 5)
        {
            WriteSample(SampleName(line), 0.01 + line * 0.001);
        }
        // Words after the name are ignored, and the comment and blank lines added below take no
        // id: s011 follows two such groups and still gets id 11.
        list += SampleName(line) + (line % 7 == 0 ? "  trailing words\n" : "\n");
        list += line % 10 == 0 ? "// comment\n\n" : "";
    }
    WriteList("DATA/SFX.TXT", list);
    CSound& sound = Start();
    sound.LoadSamples("DATA\\SFX.TXT");

    EXPECT_EQ(sound.mNumSamples, SFX_MAX_SAMPLES);
    EXPECT_EQ(Logged("WARNING: FAILED to load sample data\\sounds\\s005.wav (5)\n"), 1);
    EXPECT_EQ(Logged("WARNING: TOO MANY SAMPLES:  Failed to load sample data\\sounds\\s128.wav\n"),
              1);
    EXPECT_EQ(Logged("WARNING: TOO MANY SAMPLES:  Failed to load sample data\\sounds\\s129.wav\n"),
              1);
    EXPECT_EQ(Logged("WARNING: "), 3);
    // A sample that fails to load leaves its slot empty instead of closing the gap, so s006 keeps
    // id 6.
    EXPECT_EQ(sound.mSamples[5], nullptr);
    EXPECT_EQ(sound.PlaySample(5), -1);
    for (int id = 0; id < SFX_MAX_SAMPLES; ++id)
    {
        if (id == 5)
        {
            continue;
        }
        std::string file =
            test::ReadWholeFile(mFolder / ("data/sounds/" + SampleName(id) + ".wav"));
        ASSERT_NE(sound.mSamples[id], nullptr) << id;
        // The image in memory starts with the file's bytes as they are, header included.
        EXPECT_EQ(memcmp(sound.mSamples[id], file.data(), file.size()), 0) << id;
    }
    // Channel 0 is still free, as the failed PlaySample(5) took none.
    EXPECT_EQ(sound.PlaySample(6), 0);
}

TEST_F(SoundLists, AMissingEffectsListGivesNoSamples)
{
    CSound& sound = Start();
    sound.LoadSamples("DATA\\SFX.TXT");
    EXPECT_EQ(sound.mNumSamples, 0);
    EXPECT_EQ(Log(), "WARNING: Could not find SFX file DATA\\SFX.TXT\n");
    EXPECT_EQ(sound.PlaySample(0), -1);
}

TEST_F(SoundLists, ALoadedListReplacesTheOneBefore)
{
    for (const char* name : {"a", "b", "c", "d"})
    {
        WriteSample(name, 0.05);
    }
    WriteList("first.txt", "a\nb\nc\nd\n");
    WriteList("second.txt", "d\nc\n");
    CSound& sound = Start();
    sound.LoadSamples("first.txt");
    EXPECT_EQ(sound.mNumSamples, 4);
    sound.LoadSamples("second.txt");
    EXPECT_EQ(sound.mNumSamples, 2);
    EXPECT_EQ(sound.PlaySample(1), 0);
    // Id 3 was valid under the first list. The second load must clear it, not merely overwrite ids
    // 0 and 1.
    EXPECT_EQ(sound.PlaySample(3), -1) << "the first list's images are gone";
}

TEST_F(SoundLists, MusicTracksAreStoredEvenWhenTheirFileIsMissing)
{
    WriteMusic("battle", 0.5, 300.0);
    const std::string longName(40, 'x');
    WriteList("DATA/MUSIC.TXT", "// music\nmenu\nbattle\n" + longName + "\n");
    CSound& sound = Start();
    sound.LoadMusic("DATA\\MUSIC.TXT");
    EXPECT_STREQ(sound.mMusicNames[0], "menu");
    EXPECT_STREQ(sound.mMusicNames[1], "battle");
    // The 40 characters are cut to 31, and the search for the file then uses the cut name, as the
    // last warning shows.
    EXPECT_EQ(std::string(sound.mMusicNames[2]), std::string(31, 'x'));
    EXPECT_STREQ(sound.mMusicNames[3], "");
    EXPECT_EQ(Log(), "WARNING: COULD NOT FIND MUSIC FILE data\\music\\menu.mp3\n"
                     "WARNING: Music Filename " +
                         longName +
                         " is too long (max 31 chars)...\n"
                         "WARNING: COULD NOT FIND MUSIC FILE data\\music\\" +
                         std::string(31, 'x') + ".mp3\n");
    // The missing track plays nothing; the one that is there plays.
    sound.PlayMusicNow(0);
    EXPECT_EQ(gMusicSlots[0].stream, nullptr);
    sound.PlayMusicNow(1);
    // Slot 0 stays empty after the missing track, and the stream that does open sits in slot 1.
    EXPECT_NE(gMusicSlots[1].stream, nullptr);
    EXPECT_GT(test::Loudness(test::RenderSettled(test::SOUND_RATE / 4)).left, 3000.0);
}

TEST_F(SoundLists, MusicListTakesSixteenTracks)
{
    std::string list;
    for (int line = 0; line < 18; ++line)
    {
        list += "t" + std::to_string(line) + " \n";
    }
    WriteList("MUSIC.TXT", list);
    CSound& sound = Start();
    sound.LoadMusic("MUSIC.TXT");
    // The blank at the end of each line is not part of the stored name.
    EXPECT_STREQ(sound.mMusicNames[15], "t15");
    EXPECT_EQ(Logged("WARNING: Too many music tracks t16  (MAX is 16)\n"), 1);
    EXPECT_EQ(Logged("WARNING: Too many music tracks t17  (MAX is 16)\n"), 1);
    // No music files exist here, so each of the 16 stored tracks warns once; the two refused ones
    // are not searched for.
    EXPECT_EQ(Logged("COULD NOT FIND MUSIC FILE"), 16);
}

TEST_F(SoundLists, ACampaignListOverwritesOnlyTheFirstTracks)
{
    WriteList("DATA/MUSIC.TXT", "menu\nmap\nbattle\nvictory\n");
    WriteList("DATA/CAMPAIGNS/North/MUSIC.TXT", "snow\nwind\n");
    CSound& sound = Start();
    sound.LoadMusic("DATA\\MUSIC.TXT");
    sound.LoadMusic("DATA\\CAMPAIGNS\\North\\MUSIC.TXT");
    // The shorter list replaces tracks 0 and 1 and leaves 2 and 3 alone, unlike LoadSamples, which
    // drops the whole list before it.
    const char* expected[] = {"snow", "wind", "battle", "victory", ""};
    for (int track = 0; track < 5; ++track)
    {
        EXPECT_STREQ(sound.mMusicNames[track], expected[track]) << track;
    }
}

TEST_F(SoundLists, AMissingMusicListOnlyWarns)
{
    CSound& sound = Start();
    sound.LoadMusic("DATA\\MUSIC.TXT");
    EXPECT_EQ(Log(), "WARNING: Missing Music Def file DATA\\MUSIC.TXT\n");
    sound.PlayMusic(3);
    EXPECT_EQ(Logged("WARNING: NO MUSIC TRACK DEFINED FOR TRACK 3\n"), 1);
    EXPECT_EQ(gMusicSlots[0].stream, nullptr);
}
} // namespace

// A campaign's list comes from outside: a name that would lead out of the sound or music folder
// is refused and its line keeps its number.
TEST_F(SoundLists, NamesThatLeaveTheirFolderAreRefused)
{
    WriteSample("hit", 0.05);
    // The file really exists outside the sounds folder, so an empty slot shows that the name was
    // refused and not that the file was missing.
    WriteSample("../secret", 0.05);
    WriteList("DATA/SFX.TXT", "..\\secret\nhit\n../secret\nsub\\hit\n");
    CSound& sound = Start();
    sound.LoadSamples("DATA\\SFX.TXT");
    // Refused lines count as well, which keeps "hit" at id 1, its place in the list.
    EXPECT_EQ(sound.mNumSamples, 4);
    for (int id : {0, 2, 3})
    {
        EXPECT_EQ(sound.mSamples[id], nullptr) << id;
    }
    EXPECT_NE(sound.mSamples[1], nullptr);
    EXPECT_EQ(Logged("WARNING: Sample name ..\\secret may not hold \\, / or .. (0)\n"), 1);
    EXPECT_EQ(Logged("may not hold"), 3);

    WriteMusic("march", 0.5, 300.0);
    WriteMusic("../../march", 0.5, 300.0);
    WriteList("DATA/CAMPAIGNS/North/MUSIC.TXT", "..\\..\\march\nmarch\n/etc/march\n");
    sound.LoadMusic("DATA\\CAMPAIGNS\\North\\MUSIC.TXT");
    // A refused track is left with an empty name, while "march" stays track 1.
    const char* expected[] = {"", "march", ""};
    for (int track = 0; track < 3; ++track)
    {
        EXPECT_STREQ(sound.mMusicNames[track], expected[track]) << track;
    }
    EXPECT_EQ(Logged("WARNING: Music Filename ..\\..\\march may not hold \\, / or ..\n"), 1);
}
