// The difficulty percentage: the campaign difficulties with the default and changed tweaks, and
// the cases that always play at 100.
#include "app/game.h"
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
// The tweaks loaded from a system file holding the text, in a temporary working folder.
class DifficultyTest : public ::testing::Test
{
protected:
    // The relative Config path is found through the working folder, and the tests set the
    // difficulty through mData, so both must be in place before a test body runs.
    DifficultyTest() : mWorking(mFolder.Path())
    {
        test::MakeFolders(mFolder / "Config");
        test::MakeFolders(mHome.Documents() + "/VDR");
        gUserFileOpener = OpenUserFile;
        mGame.mData = new CGameData();
    }
    // The opener is a global hook, so it is taken out again for the tests that follow.
    ~DifficultyTest() override { gUserFileOpener = nullptr; }

    // Replaces the system file and reads it into the global gTweaks; a test calls it before asking
    // for a percentage.
    void LoadTweakFile(const std::string& text)
    {
        test::WriteWholeFile(mFolder / "Config/system.txt", text);
        LoadTweaks(gTweaks);
    }

    test::TempHome mHome;
    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking;
    CGame mGame{eGameStateOnly};
};

// One row of the table: the game's state, the argument given to GetDifficultyPercent and the
// percentage expected. The difficulty is a plain number so that a row can hold 4 or -1.
struct TDifficultyCase
{
    u8 skirmish;
    u8 twoPlayer;
    s32 difficulty;
    bool forced;
    s32 percent;
};

// GoogleTest finds this by its name and argument type and prints a failing case with it instead of
// raw bytes. The expected percentage is left out because EXPECT_EQ already shows it.
void PrintTo(const TDifficultyCase& value, std::ostream* out)
{
    *out << "skirmish " << int(value.skirmish) << " two-player " << int(value.twoPlayer)
         << " difficulty " << value.difficulty << (value.forced ? " forced" : "");
}

class DifficultyCaseTest : public DifficultyTest,
                           public ::testing::WithParamInterface<TDifficultyCase>
{
};
} // namespace

TEST_P(DifficultyCaseTest, PercentWithTheDefaultTweaks)
{
    // An empty file names no tweak, so the 150, 90 and 75 in the table are the defaults.
    LoadTweakFile("");
    const TDifficultyCase& value = GetParam();
    mGame.mSkirmish = value.skirmish;
    mGame.mTwoPlayer = value.twoPlayer;
    mGame.mData->mDifficulty = value.difficulty;
    EXPECT_EQ(mGame.GetDifficultyPercent(value.forced), value.percent);
}

// Hard gives 90, but 100 once forced, in a skirmish or, as the Easy and Insane rows show, with two
// players. The numbers 4 and -1 are expected to play at 100 too.
INSTANTIATE_TEST_SUITE_P(Cases, DifficultyCaseTest,
                         ::testing::Values(TDifficultyCase{0, 0, eDifficultyNormal, false, 100},
                                           TDifficultyCase{0, 0, eDifficultyEasy, false, 150},
                                           TDifficultyCase{0, 0, eDifficultyHard, false, 90},
                                           TDifficultyCase{0, 0, eDifficultyInsane, false, 75},
                                           TDifficultyCase{0, 0, eDifficultyHard, true, 100},
                                           TDifficultyCase{0, 0, eDifficultyEasy, true, 100},
                                           TDifficultyCase{1, 0, eDifficultyHard, false, 100},
                                           TDifficultyCase{1, 0, eDifficultyInsane, false, 100},
                                           TDifficultyCase{0, 1, eDifficultyEasy, false, 100},
                                           TDifficultyCase{0, 1, eDifficultyInsane, false, 100},
                                           TDifficultyCase{0, 0, 4, false, 100},
                                           TDifficultyCase{0, 0, -1, false, 100}));

TEST_F(DifficultyTest, TweaksAreReadWhenAsked)
{
    // Each value differs from its default, so the checks can't pass on the defaults alone.
    LoadTweakFile("DiffLevelEasy 120\nDiffLevelHard 80\nDiffLevelInsane 50\n");
    mGame.mData->mDifficulty = eDifficultyEasy;
    EXPECT_EQ(mGame.GetDifficultyPercent(false), 120);
    mGame.mData->mDifficulty = eDifficultyHard;
    EXPECT_EQ(mGame.GetDifficultyPercent(false), 80);
    mGame.mData->mDifficulty = eDifficultyInsane;
    EXPECT_EQ(mGame.GetDifficultyPercent(false), 50);
    // Changed in memory with no reload: the next call must give 60, which shows that the
    // percentage is not kept from the call before.
    gTweaks[eTweakDiffLevelInsane] = 60;
    EXPECT_EQ(mGame.GetDifficultyPercent(false), 60);
}
