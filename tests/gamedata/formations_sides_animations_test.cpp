// Formations, sides and animation sets: each reader's fields and defaults from a small file, the
// lookups, and the faults that stop the program.
#include "rule_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using RuleTest = test::RuleTest;
using RuleDeathTest = test::RuleTest;

// Two formations: a line of three with notes after the numbers and a block whose line C
// announces seven values; the block leaves two places empty.
const std::string gFormations = "2  formations follow\n"
                                "// a comment line is passed over\n"
                                "3 wide\n"
                                "1 deep\n"
                                "4\n"
                                "1\n"
                                "300\n"
                                "Line,a note in the next column\n"
                                "0,1,2\n"
                                "2\n"
                                "2\n"
                                "-1\n"
                                "1\n2\n3\n4\n5\n6\n7\n"
                                "0\n"
                                "7\n"
                                "block\n"
                                "-1,0\n"
                                "1,-1\n";

// A formation is read as width, height, the C values, D, E, the name and then one line for each
// row of the grid. The two samples differ in each of these, so a reader that took a line too many
// or too few would spoil the second one.
TEST_F(RuleTest, FormationsReadTheirGridsAndKeptValues)
{
    Write("data/formations.csv", gFormations);
    CSideData& sides = Sides();
    sides.LoadFormations();
    ASSERT_EQ(sides.mNumFormations, 2u);
    const TFormationDef& line = sides.mFormations[0];
    EXPECT_STREQ(line.mName, "LINE");
    EXPECT_EQ(line.mWidth, 3);
    EXPECT_EQ(line.mHeight, 1);
    // A plain number on line C goes into the first place and leaves the rest at 0.
    EXPECT_EQ(line.mValuesC[0], 4);
    EXPECT_EQ(line.mValuesC[1], 0);
    EXPECT_TRUE(line.mFlagD);
    // Only the low byte is kept: 300 is 256 + 44, so 44 is stored.
    EXPECT_EQ(line.mValueE, 300 & 0xFF);
    // The length is given because the grid starts with a zero byte, which would otherwise end the
    // text at once.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line.mData), 3), std::string("\0\1\2", 3));

    const TFormationDef& block = sides.mFormations[1];
    EXPECT_STREQ(block.mName, "BLOCK");
    // The -1 on line C is only the signal that seven values follow. It is not stored itself, so
    // the first place holds 1 and the seventh 7.
    EXPECT_EQ(block.mValuesC[0], 1);
    EXPECT_EQ(block.mValuesC[6], 7);
    EXPECT_FALSE(block.mFlagD);
    EXPECT_EQ(block.mValueE, 7);
    // The grid is stored row by row, and each -1 in the text turns into the mark for an empty
    // place.
    const u8 grid[] = {FORMATION_EMPTY_PLACE, 0, 1, FORMATION_EMPTY_PLACE};
    EXPECT_EQ(0, memcmp(block.mData, grid, sizeof(grid)));
}

TEST_F(RuleTest, FormationLookupComparesUpperCaseExactly)
{
    Write("data/formations.csv", gFormations);
    CSideData& sides = Sides();
    sides.LoadFormations();
    // Names are turned to upper case on loading but the name asked for is not, so callers must
    // pass upper case. FindSide and FindCard do ignore case.
    EXPECT_EQ(sides.FindFormation("BLOCK"), 1);
    EXPECT_EQ(sides.FindFormation("block"), FORMATION_NOT_FOUND);
    EXPECT_EQ(sides.FindFormation("WEDGE"), FORMATION_NOT_FOUND);
}

TEST_F(RuleTest, MissingFormationsFileLeavesTheTableEmpty)
{
    CSideData& sides = Sides();
    // No file was written, and the load still returns: a missing formations file is not a fault.
    sides.LoadFormations();
    EXPECT_EQ(sides.mNumFormations, 0u);
}

// A file of count formations, each a single place named F<n>.
std::string SingleFormations(int count)
{
    std::string text = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
    {
        // The lines are width 1, height 1, zeros for C, D and E, the name, and a grid holding man
        // 0 alone.
        text += "1\n1\n0\n0\n0\nF" + std::to_string(i) + "\n0\n";
    }
    return text;
}

// The largest count that loads, with the last formation findable at index 30. One more is the
// first case of the fault list.
TEST_F(RuleTest, ThirtyOneFormationsFit)
{
    Write("data/formations.csv", SingleFormations(31));
    CSideData& sides = Sides();
    sides.LoadFormations();
    EXPECT_EQ(sides.mNumFormations, 31u);
    EXPECT_EQ(sides.FindFormation("F30"), 30);
}

// The file says both where the text is written and, in Run, which reader is tried on it.
struct TFileFault
{
    const char* name;
    std::string file;
    std::string text;
    std::string message;
};

class RuleFileDeathTest : public test::RuleTest, public ::testing::WithParamInterface<TFileFault>
{
protected:
    // All of this runs inside EXPECT_DEATH, so the writing and the loading both happen in the
    // child process. Any path other than the two named is taken to be the animations file, so a
    // fault in a further kind of file needs its own branch.
    void Run(const TFileFault& fault)
    {
        Write(fault.file, fault.text);
        CSideData& sides = Sides();
        if (fault.file == "data/formations.csv")
        {
            sides.LoadFormations();
        }
        else if (fault.file == "data/sides.txt")
        {
            sides.LoadSides();
        }
        else
        {
            sides.LoadAnimationSets(ANIMATIONS_FILE);
        }
    }
};

TEST_P(RuleFileDeathTest, StopsWithTheMessage)
{
    EXPECT_DEATH(Run(GetParam()), test::LiteralRegex(GetParam().message));
}

// A file of count sides.
std::string ManySides(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        // The STRING line is needed because a side without one stops the program, which would hide
        // the limit on the number of sides.
        text += "[S" + std::to_string(i) + "]\nSTRING P\n";
    }
    return text;
}

// A file of count animation sets.
std::string ManySets(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        // The names must differ, as a repeated set name is a fault of its own.
        text += "[A" + std::to_string(i) + "]\nWAIT 0 0 0 IDLE\n";
    }
    return text;
}

// Each text is sound up to the one thing its name tells, so the expected message is the first one
// met. CountAboveTheFormations swaps the leading 1 of a single-formation file for a 2, which makes
// the reader run out of lines. The two width cases end after the height, as the sizes are checked
// before anything else is read.
INSTANTIATE_TEST_SUITE_P(
    Faults, RuleFileDeathTest,
    ::testing::Values(
        TFileFault{"ThirtyTwoFormations", "data/formations.csv", SingleFormations(32),
                   "mNumFormations < MAX_FORMATIONS"},
        TFileFault{"CountAboveTheFormations", "data/formations.csv",
                   "2" + SingleFormations(1).substr(1),
                   "Bad line in Formations file.  Does the count at the top of the file match"},
        TFileFault{"RepeatedManNumber", "data/formations.csv", "1\n2\n1\n0\n0\n0\nPAIR\n5,5\n",
                   "Formation PAIR has a repeated value (5)"},
        TFileFault{"ZeroWidth", "data/formations.csv", "1\n0\n1\n", "width > 0 && height > 0"},
        TFileFault{"WidthOf64", "data/formations.csv", "1\n64\n1\n", "width < 64 && height < 64"},
        TFileFault{"ShortGridRow", "data/formations.csv", "1\n3\n1\n0\n0\n0\nTRIO\n0,1\n",
                   "value != NULL"},
        TFileFault{"LongFormationName", "data/formations.csv",
                   "1\n1\n1\n0\n0\n0\n" + std::string(64, 'N') + "\n0\n",
                   "strlen( name ) < MAX_NAME_LENGTH"},
        TFileFault{"SideWithoutString", "data/sides.txt", "[NORTH]\nDECOR 2\n",
                   "Missing STRING tag in side NORTH"},
        TFileFault{"SideWithEmptyString", "data/sides.txt", "[NORTH]\nSTRING\n",
                   "Empty string trying to find string value: STRING"},
        TFileFault{"SideWithEmptyDecor", "data/sides.txt", "[NORTH]\nSTRING N\nDECOR\n",
                   "Empty string trying to find value: DECOR"},
        TFileFault{"SideWithEmptyColour", "data/sides.txt", "[NORTH]\nSTRING N\nMINIMAPCOLOUR\n",
                   "Empty string trying to find hex value: MINIMAPCOLOUR"},
        TFileFault{"ThirtyThreeSides", "data/sides.txt", ManySides(33),
                   "Too many sides in DATA\\SIDES.TXT: 33, at most 32"},
        TFileFault{"DuplicateSetName", "data/animations.txt", "[Foot]\n[FOOT]\n",
                   "Found a duplicate animation set name FOOT"},
        TFileFault{"ShortAnimationLine", "data/animations.txt", "[FOOT]\nWALK 1 2 3\n",
                   "Bad line in FOOT for anim WALK"},
        TFileFault{"EmptyAnimationLine", "data/animations.txt", "[FOOT]\nSHOOT\n",
                   "Empty string trying to find string value: SHOOT"},
        TFileFault{"LongAnimationName", "data/animations.txt",
                   "[FOOT]\nDYING 0 0 0 " + std::string(16, 'D') + "\n",
                   "Animation tag " + std::string(16, 'D') +
                       " is too long (max 15) in FOOT anim "
                       "DYING"},
        TFileFault{"NinthAnimation", "data/animations.txt",
                   "[FOOT]\n" +
                       []
                       {
                           // Nine lines, HIT0 to HIT8, are one more than the eight variants that a
                           // kind has room for.
                           std::string lines;
                           for (int i = 0; i < 9; ++i)
                           {
                               lines += "FIGHT 0 0 0 HIT" + std::to_string(i) + "\n";
                           }
                           return lines;
                       }(),
                   "Too many animations defined for FIGHT in set FOOT"},
        TFileFault{"SixtyFiveSets", "data/animations.txt", ManySets(65),
                   "file->GetChunkCount() <= MAX_ANIMATION_SETS && \"Too many animation sets"}),
    [](const ::testing::TestParamInfo<TFileFault>& info) { return std::string(info.param.name); });

TEST_F(RuleTest, SidesReadTheirTagsWithDefaults)
{
    // The first side sets every tag but the shield mask, and the second sets only STRING and that
    // mask, so between them each value and each default is seen.
    Write("data/sides.txt", "[North]\n"
                            "STRING nord\n"
                            "DECOR 3\n"
                            "AWAYDECOR 4\n"
                            "UICOLOURINDEX 2\n"
                            "SKIRMISHFLAGS 7\n"
                            "MINIMAPCOLOUR ff8000\n"
                            "MINIMAPCOLOURAWAY 80ff\n"
                            "[SOUTH]\n"
                            "STRING SUD\n"
                            "DECORSHIELDMASK 5\n");
    CSideData& sides = Sides();
    sides.LoadSides();
    ASSERT_EQ(sides.GetNumberOfSides(), 2u);
    const TSideDef* north = sides.GetSide(0);
    EXPECT_STREQ(north->mName, "NORTH");
    // The string prefix is stored in upper case like the name, whatever the case in the file.
    EXPECT_STREQ(north->mStringPrefix, "NORD");
    EXPECT_EQ(north->mDecor, 3);
    EXPECT_EQ(north->mAwayDecor, 4);
    // A mask that is left out becomes -1, unlike the decoration numbers, which become 0.
    EXPECT_EQ(north->mDecorShieldMask, -1);
    EXPECT_EQ(north->mUIColourIndex, 2);
    EXPECT_EQ(north->mSkirmishFlags, 7u);
    EXPECT_EQ(north->mMinimapColour, 0xff8000u);
    // Colours are read as hexadecimal without a prefix, and leading zeros may be left out: 80ff is
    // 0x0080ff.
    EXPECT_EQ(north->mMinimapColourAway, 0x80ffu);
    const TSideDef* south = sides.GetSide(1);
    EXPECT_EQ(south->mDecor, 0);
    EXPECT_EQ(south->mDecorShieldMask, 5);
    EXPECT_EQ(south->mMinimapColour, 0u);
}

TEST_F(RuleTest, ThirtyTwoSidesFitAndASharedNameFindsTheLater)
{
    // S0 to S30 take the indexes 0 to 30, and the added s0 becomes side 31, the last that fits.
    Write("data/sides.txt", ManySides(31) + "[s0]\nSTRING LAST\n");
    CSideData& sides = Sides();
    sides.LoadSides();
    ASSERT_EQ(sides.GetNumberOfSides(), 32u);
    // Sides 0 and 31 share the name once case is ignored, and the later one is returned.
    EXPECT_EQ(sides.FindSide("S0"), 31);
    EXPECT_EQ(sides.FindSide("s5"), 5);
    EXPECT_EQ(sides.FindSide("WEST"), -1);
}

TEST_F(RuleDeathTest, SideIndexIsChecked)
{
    Write("data/sides.txt", ManySides(2));
    CSideData& sides = Sides();
    sides.LoadSides();
    // Two sides have the indexes 0 and 1, so 2 is the first one refused.
    EXPECT_DEATH(sides.GetSide(2), test::LiteralRegex("index<GetNumberOfSides()"));
}

TEST_F(RuleTest, AnimationSetsReadEntriesByKind)
{
    // The second number on a line is the action frame and the third the death mask, followed by
    // the name. Words after the name are ignored, as the second WALK line shows.
    Write("data/animations.txt", "[Foot]\n"
                                 "WALK 1 2 -1 Walk_A\n"
                                 "WALK 9 3 4 walk_b trailing words\n"
                                 "H2HWAIT 0 -2 5 READY\n"
                                 "WAIT 0 0 0 IDLE\n"
                                 "[HORSE]\n");
    CSideData& sides = Sides();
    sides.LoadAnimationSets(ANIMATIONS_FILE);
    ASSERT_EQ(sides.mNumAnimationSets, 2u);
    const CAnimationSet& foot = sides.mAnimationSets[0];
    // A set's name keeps its case, while the animation names below are turned to upper case.
    EXPECT_STREQ(foot.mName, "Foot");
    EXPECT_EQ(foot.mCounts[eAnimWalk], 2u);
    // Each kind owns a block of MAX_ANIM_VARIANTS places, filled in the order of the file: the
    // first WALK line goes to the start of the walk block and the second to the place after it.
    const CAnimSetEntry& walkA = foot.mEntries[eAnimWalk * MAX_ANIM_VARIANTS];
    EXPECT_STREQ(walkA.mName, "WALK_A");
    EXPECT_EQ(walkA.mActionFrame, 2);
    // The -1 in the file is stored as a mask of 0.
    EXPECT_EQ(walkA.mDeathMask, 0);
    EXPECT_EQ(walkA.mFrameCount, 0);
    const CAnimSetEntry& walkB = foot.mEntries[eAnimWalk * MAX_ANIM_VARIANTS + 1];
    EXPECT_STREQ(walkB.mName, "WALK_B");
    EXPECT_EQ(walkB.mActionFrame, 3);
    EXPECT_EQ(walkB.mDeathMask, 4);
    const CAnimSetEntry& ready = foot.mEntries[eAnimH2HWait * MAX_ANIM_VARIANTS];
    EXPECT_STREQ(ready.mName, "READY");
    // A negative action frame is kept as it stands, unlike a negative death mask.
    EXPECT_EQ(ready.mActionFrame, -2);
    EXPECT_EQ(foot.mCounts[eAnimWait], 1u);
    EXPECT_EQ(foot.mCounts[eAnimFight], 0u);
    // A place that no line filled has an empty name, which is how code that runs through all the
    // entries can tell it from a used one.
    EXPECT_EQ(foot.mEntries[eAnimFight * MAX_ANIM_VARIANTS].mName[0], 0);
    EXPECT_STREQ(sides.mAnimationSets[1].mName, "HORSE");
    EXPECT_EQ(sides.mAnimationSets[1].mCounts[eAnimWalk], 0u);
}

TEST_F(RuleTest, SixtyFourAnimationSetsFit)
{
    // A full table loads. With 65 sets the program stops before the extra one can be stored.
    Write("data/animations.txt", ManySets(64));
    CSideData& sides = Sides();
    sides.LoadAnimationSets(ANIMATIONS_FILE);
    EXPECT_EQ(sides.mNumAnimationSets, 64u);
}

// The number is eight times the kind plus the variant: 17 is 2 * 8 + 1, the second Fight, and 11
// is 1 * 8 + 3, the fourth Walk. The highest is 63, and 64 gives a fixed text instead of stopping
// the program. No rule files are needed, as the function is static.
TEST(AnimationNames, NameTheKindAndVariant)
{
    EXPECT_STREQ(CSideData::GetAnimName(17), "Fight1");
    EXPECT_STREQ(CSideData::GetAnimName(11), "Walk3");
    EXPECT_STREQ(CSideData::GetAnimName(0), "Wait0");
    EXPECT_STREQ(CSideData::GetAnimName(63), "H2HWait7");
    EXPECT_STREQ(CSideData::GetAnimName(64), "Invalid Animation!");
}

TEST(AnimationSetRecord, ConstructedEntriesAreFreeSlots)
{
    CAnimationSet set;
    // A free place is told by its empty name and starts with an action frame of -1, which is not a
    // mark to rely on alone since a loaded entry may have a negative frame too.
    EXPECT_EQ(set.mEntries[5].mActionFrame, -1);
    EXPECT_EQ(set.mEntries[5].mDeathMask, 0);
    EXPECT_EQ(set.mEntries[5].mName[0], 0);
    EXPECT_EQ(set.mCounts[3], 0u);
}
} // namespace
