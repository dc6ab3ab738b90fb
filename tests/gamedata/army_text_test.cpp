// Armies in their text form and as the peer receives them: a record written and read back is
// the same record, names resolve against the tables, the compressed transfer round-trips, and a
// record that does not fit the rules is refused with what is wrong.
#include "army_fixture.h"
#include "kernel/parser_file.h"
#include "kernel/zlibres.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Pins down how an army is written as text lines, read back and sent as a compressed block. The
// helpers form a loop: FullArmy fills a record, Text writes it under "[ARMY]", and Read puts any
// text into read.sav and parses that chunk into an army. Most tests hand Read a text with one
// thing changed and check the record, the problem string or the log. The parser source decides
// what a fault of form does: a data file stops the process, an outside file makes Read return
// false. A record that breaks the army rules is refused without stopping in both cases.
class ArmyTextTest : public test::ArmyTest
{
protected:
    // An army of two squads with every header field set.
    std::unique_ptr<CArmy> FullArmy()
    {
        Sides().LoadCards(WriteCards(3));
        std::unique_ptr<CArmy> army(new CArmy());
        const char name[] = "Army of the North";
        memcpy(army->mName, name, sizeof(name));
        // Lies past the terminator of the 18-byte name, so it survives only if the whole buffer is
        // stored and not just the string.
        army->mName[95] = 0x7F;
        army->mSide = 0;
        army->mSkirmishLevels = 7;
        army->mGold = -250;
        army->mCards[2] = 4;
        army->mDeck[0] = 3;
        army->mDeck[7] = 3;
        army->mRecruitMasks[0] = 1;
        // The top bit alone, which must come out as the unsigned 2147483648 and not as a negative
        // number.
        army->mRecruitMasks[2] = 0x80000000u;
        army->mArmySize = 2;
        army->mHeal = 1;
        army->mComp = 2;
        army->mScen = 3;
        army->mPrize = 255;
        // The arguments are template, weapon slot, shield slot and skills. Slots count from 1 and
        // 0 is empty, so this squad writes PIKE and ROUND, with STRONG for skill 0 and MASKED for
        // skill 6.
        army->mSquads[0] = Squad(0, 2, 1, {0, 6});
        army->mSquads[0].mExperience = 1234;
        army->mSquads[0].mLevel = 5;
        army->mSquads[0].mDecor = 0x23;
        army->mSquads[0].mWounded = 3;
        army->mSquads[0].mSkillPoints = 2;
        army->mSquads[0].mFlags = SQUAD_FLAG_NEW_WEAPON;
        army->mSquads[0].mReserved104[1] = 99;
        army->mSquads[0].mReserved184[31] = 7;
        army->mSquads[1] = Squad(2, 3, 0);
        army->mSquads[1].mRecruitMasks[1] = 5;
        army->mSquadCount = 2;
        return army;
    }
    // A card file of count plain cards; returns its game path.
    const char* WriteCards(int count)
    {
        // For a count of 2 the text is "[CARD0]", "STRING 0", "[CARD1]", "STRING 1", each on its
        // own line. The returned path is a literal, so the pointer outlives the call.
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            text += "[CARD" + std::to_string(i) + "]\nSTRING " + std::to_string(i) + "\n";
        }
        Write("data/cards.txt", text);
        return "DATA\\CARDS.TXT";
    }
    // The army's lines under "[ARMY]", as a file.
    std::string Text(const CArmy& army)
    {
        std::string path = mFolder / "army.sav";
        FILE* file = fopen(path.c_str(), "w");
        fprintf(file, "[ARMY]\n");
        army.Write(file);
        // Closing flushes the buffered lines; reading the file before this could miss the end of
        // the army.
        fclose(file);
        return test::ReadWholeFile(path);
    }
    // Reads the "[ARMY]" chunk of the text, as a data file or as an outside one.
    bool Read(const std::string& text, CArmy* army, char* problem = nullptr,
              EParserSource source = eParserDataFile)
    {
        Write("read.sav", text);
        // The parser gets no problem buffer, so a fault it meets in an outside file, such as an
        // overlong line, has to come out through army->Read. The file name here is also the prefix
        // the expected messages carry. A caller that passes a buffer must give it
        // ARMY_PROBLEM_SIZE bytes, since that size is handed on unchecked.
        CParserFile file("read.sav", true, source);
        return army->Read(file, file.FindChunk("ARMY"), problem, ARMY_PROBLEM_SIZE);
    }
};

using ArmyTextDeathTest = ArmyTextTest;

TEST_F(ArmyTextTest, WrittenAndReadBackIsTheSameRecord)
{
    std::unique_ptr<CArmy> army = FullArmy();
    std::unique_ptr<CArmy> back(new CArmy());
    ASSERT_TRUE(Read(Text(*army), back.get()));
    // Compares raw bytes from mName to the end of the record, which works because a new army
    // starts as zero bytes throughout. The squads are compared apart, and only over their heads,
    // the part the text stores.
    EXPECT_EQ(0, memcmp(&army->mName, &back->mName, sizeof(CArmy) - offsetof(CArmy, mName)));
    for (u32 s = 0; s < 2; ++s)
    {
        EXPECT_EQ(0, memcmp(&army->mSquads[s], &back->mSquads[s], SQUAD_HEAD_BYTES)) << s;
    }
}

TEST_F(ArmyTextTest, TheLinesComeInTheirOrder)
{
    std::string text = Text(*FullArmy());
    const char* order[] = {"\nNAME ",
                           "\nSQUADCOUNT 2\n",
                           "\nSKIRMISHLEVELS 7\n",
                           "\nSIDE NORTH\n",
                           "\nREZ0 -250\n",
                           "\nCARD0 0\n",
                           "\nCARD2 4\n",
                           "\nCARD127 0\n",
                           "\nDECK0 3\n",
                           "\nDECK7 3\n",
                           "\nMASK2 2147483648\n",
                           "\nTYPE 2\n",
                           "\nHEAL 1\n",
                           "\nCOMP 2\n",
                           "\nSCEN 3\n",
                           "\nPRIZE 255\n",
                           "\nSQUAD0 ",
                           "\nSQUAD0_ADDON0 PIKE\n",
                           "\nSQUAD0_ADDON1 ROUND\n",
                           "\nSQUAD0_BONUS STRONG\n",
                           "\nSQUAD0_BONUS MASKED\n",
                           "\nSQUAD1 ",
                           "\nSQUAD1_ADDON0 BOW\n"};
    size_t at = 0;
    for (const char* line : order)
    {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        // The search resumes at the start of the match, not behind it: the newline that ends one
        // line also begins the next, and skipping it would miss a line that follows directly. No
        // entry can match twice, as they all differ.
        at = found;
    }
    // A head is two lines of the tag: 127 bytes and 97.
    size_t first = text.find("\nSQUAD1 ");
    // Starting one past the first match keeps the search from finding the same line again. The two
    // matches lie 262 characters apart: 8 for the newline, tag and space, then 254 for 127 bytes
    // at two characters each.
    size_t second = text.find("\nSQUAD1 ", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(second - first - 8, 127u * 2);
    // Squad 1 has an empty shield slot and no skills, and neither leaves a line behind.
    EXPECT_EQ(text.find("SQUAD1_ADDON1"), std::string::npos);
    EXPECT_EQ(text.find("SQUAD1_BONUS"), std::string::npos);
}

TEST_F(ArmyTextTest, AnEmptyArmyHasNoSquadLines)
{
    CArmy army;
    std::string text = Text(army);
    EXPECT_EQ(text.find("SQUAD0"), std::string::npos);
    CArmy back;
    // A stale count, which the read must overwrite with 0 rather than leave standing.
    back.mSquadCount = 5;
    ASSERT_TRUE(Read(text, &back));
    EXPECT_EQ(back.mSquadCount, 0u);
    EXPECT_EQ(back.mSide, 0u);
}

// The text of a one-squad army of the north whose head holds the given addon slots.
std::string OneSquad(const CArmySquad& squad, const std::string& extra)
{
    // The head is dumped as raw bytes without any check, so a test can put a squad into the text
    // that breaks the rules. A filled addon slot also needs its ADDON line in extra, or the read
    // fails on that first.
    std::string path = "head.tmp";
    FILE* file = fopen(path.c_str(), "w");
    WriteBinaryTag(file, "SQUAD0", &squad, SQUAD_HEAD_BYTES);
    fclose(file);
    return "[ARMY]\nSIDE north\nSQUADCOUNT 1\n" + test::ReadWholeFile(path) + extra;
}

TEST_F(ArmyTextTest, AddonsAndSkillsAreStoredByName)
{
    CArmy army;
    // Slot names in any case; a name no longer in the table empties the slot.
    ASSERT_TRUE(Read(OneSquad(Squad(0, 1, 1, {2}),
                              "SQUAD0_ADDON0 bow\nSQUAD0_ADDON1 GONE\nSQUAD0_BONUS Strong\n"
                              "SQUAD0_BONUS FORGOTTEN\nSQUAD0_BONUS BRACED\n"),
                     &army));
    const CArmySquad& squad = army.mSquads[0];
    // The name wins over the number in the head: the slot held 1, and "bow" turns it into 3, the
    // table position plus one.
    EXPECT_EQ(squad.mAddons[eatWeapon], 3u);
    EXPECT_EQ(squad.mAddons[eatShield], 0u);
    // The lines replace the skills of the head.
    EXPECT_FALSE(squad.HasBonus(2));
    EXPECT_TRUE(squad.HasBonus(0));
    // BRACED comes after the unknown FORGOTTEN, so an unknown skill is passed over and the lines
    // behind it still count.
    EXPECT_TRUE(squad.HasBonus(7));
}

TEST_F(ArmyTextTest, EmptySlotsIgnoreTheirLinesAndTheHeadKeepsItsSkills)
{
    CArmy army;
    ASSERT_TRUE(
        Read(OneSquad(Squad(0, 0, 0, {3}), "SQUAD0_ADDON0 BOW\nSQUAD0_ADDON1 ROUND\n"), &army));
    EXPECT_EQ(army.mSquads[0].mAddons[eatWeapon], 0u);
    EXPECT_EQ(army.mSquads[0].mAddons[eatShield], 0u);
    // Skills in the head are dropped only when a BONUS line is present; here there is none, so
    // skill 3 stays.
    EXPECT_TRUE(army.mSquads[0].HasBonus(3));
}

TEST_F(ArmyTextTest, FlagValuesAboveAByteKeepTheLowByte)
{
    CArmy army;
    ASSERT_TRUE(Read("[ARMY]\nSIDE NORTH\nHEAL 300\n", &army));
    // 300 is 0x12C, and its low byte 0x2C is 44. The read still succeeds and only logs the full
    // value in hex.
    EXPECT_EQ(army.mHeal, 44);
    EXPECT_TRUE(mLog.Has("Reading value that is too large as byte HEAL (12C)"));
}

TEST_F(ArmyTextTest, ASquadCountAboveTheRecordIsRefused)
{
    CArmy army;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(Read("[ARMY]\nSIDE NORTH\nSQUADCOUNT 21\nREZ0 500\n", &army, problem));
    EXPECT_STREQ(problem, "read.sav: SQUADCOUNT 21 is more than the 20 squads of an army");
    EXPECT_EQ(army.mSquadCount, 0u);
    // REZ0 500 stands in the text, so a gold of 0 shows that nothing of a refused file reaches the
    // army.
    EXPECT_EQ(army.mGold, 0);
    EXPECT_TRUE(mLog.Has("WARNING: The army is refused: read.sav: SQUADCOUNT 21"));
}

// A refused file leaves the army it was to fill as it was, squads and all: the player's army is
// not lost to a bad file.
TEST_F(ArmyTextTest, ARefusedFileLeavesTheArmyAsItWas)
{
    std::unique_ptr<CArmy> army = FullArmy();
    std::unique_ptr<CArmy> before(new CArmy(*army));
    CArmySquad general = Squad(1, 0, 0);
    general.mMen = 128;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(Read(OneSquad(general, ""), army.get(), problem, eParserOutsideFile));
    EXPECT_STREQ(problem,
                 "read.sav: squad 0 is a HORSE squad, which the side NORTH does not field");
    // Covers the whole record, including parts the text does not hold, so Read may change the army
    // only once the new record has passed every check.
    EXPECT_EQ(0, memcmp(army.get(), before.get(), sizeof(CArmy)));
}

TEST_F(ArmyTextTest, ARecordAgainstTheRulesIsRefused)
{
    CArmySquad squad = Squad(0, 1, 0);
    // With three templates the valid indices are 0 to 2, so 3 is the first one past the end.
    squad.mTemplate = 3;
    CArmy army;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(Read(OneSquad(squad, "SQUAD0_ADDON0 SPEAR\n"), &army, problem));
    EXPECT_STREQ(problem, "read.sav: squad 0 names template 3 of 3");
    EXPECT_EQ(army.mSquadCount, 0u);
}

struct TTextFault
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as googletest demands.
    const char* name;
    std::string text;
    std::string message;
};

// Faults of the text's form, each with the message that names it and its file.
std::vector<TTextFault> TextFaults()
{
    // The limits are passed clearly: 40 characters against 31 for a chunk name, 605 against 415
    // for a line. The long chunk name stands before "[ARMY]", so a fault outside the wanted chunk
    // counts too.
    return {TTextFault{"NoSide", "[ARMY]\nSQUADCOUNT 0\n",
                       "read.sav: Failed to find a SIDE entry in army"},
            TTextFault{"EmptySide", "[ARMY]\nSIDE\n",
                       "read.sav: Empty string trying to find string value: SIDE"},
            TTextFault{"UnknownSide", "[ARMY]\nSIDE WEST\n",
                       "read.sav: Failed to find the side WEST of an army"},
            TTextFault{"EmptyGold", "[ARMY]\nSIDE NORTH\nREZ0\n",
                       "read.sav: Empty string trying to find value: REZ0"},
            TTextFault{"EmptyCard", "[ARMY]\nSIDE NORTH\nCARD5\n",
                       "read.sav: Empty string trying to find unsigned value: CARD5"},
            TTextFault{"LongChunkName", "[" + std::string(40, 'A') + "]\nX 1\n[ARMY]\nSIDE NORTH\n",
                       "read.sav: Chunk name is too long on line 1: a name holds at most 31 "
                       "characters"},
            TTextFault{"LongLine", "[ARMY]\nSIDE NORTH\nNAME " + std::string(600, '0') + "\n",
                       "read.sav: Line 3 is too long: a line holds at most 415 characters"}};
}

std::string FaultName(const ::testing::TestParamInfo<TTextFault>& info)
{
    return info.param.name;
}

// One class serves two suites through the alias below, so the same faults run once as a data file
// and once as an outside file. googletest runs suites named DeathTest ahead of the others.
class ArmyTextFaultDeathTest : public ArmyTextTest, public ::testing::WithParamInterface<TTextFault>
{
};

using ArmyTextOutsideFaultTest = ArmyTextFaultDeathTest;

TEST_P(ArmyTextFaultDeathTest, StopsWithTheMessage)
{
    CArmy army;
    // The read runs in a child process, so only its error output can be checked here, not the log
    // or the army.
    EXPECT_DEATH(Read(GetParam().text, &army), test::LiteralRegex(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Faults, ArmyTextFaultDeathTest, ::testing::ValuesIn(TextFaults()),
                         FaultName);

// A save or army file from outside is refused, with the fault as the reason, and the game goes on
// with the army it had.
TEST_P(ArmyTextOutsideFaultTest, IsRefusedWithTheMessage)
{
    CArmy army;
    // Differs from the 0 of a new army, so a reset would be noticed as well as a partial read.
    army.mGold = 5;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(Read(GetParam().text, &army, problem, eParserOutsideFile));
    EXPECT_EQ(std::string(problem), GetParam().message);
    EXPECT_TRUE(mLog.Has("WARNING: The army is refused: " + GetParam().message));
    EXPECT_EQ(army.mGold, 5);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArmyTextOutsideFaultTest, ::testing::ValuesIn(TextFaults()),
                         FaultName);

TEST_F(ArmyTextDeathTest, AMissingAddonLineStops)
{
    CArmy army;
    // The head fills the weapon slot but no SQUAD0_ADDON0 line names the weapon; the number alone
    // is not accepted.
    EXPECT_DEATH(Read(OneSquad(Squad(0, 1, 0), ""), &army),
                 test::LiteralRegex("Missing squad addon tag.  Could be an old savegame?"));
}

TEST_F(ArmyTextTest, AMissingAddonLineRefusesAnOutsideFile)
{
    CArmy army;
    char problem[ARMY_PROBLEM_SIZE];
    EXPECT_FALSE(Read(OneSquad(Squad(0, 1, 0), ""), &army, problem, eParserOutsideFile));
    EXPECT_STREQ(problem, "read.sav: Missing squad addon tag.  Could be an old savegame?");
    EXPECT_EQ(army.mSquadCount, 0u);
}

TEST_F(ArmyTextTest, AnOutsideFileWithoutFaultsReadsAsADataFileDoes)
{
    std::unique_ptr<CArmy> army = FullArmy();
    std::unique_ptr<CArmy> back(new CArmy());
    ASSERT_TRUE(Read(Text(*army), back.get(), nullptr, eParserOutsideFile));
    EXPECT_EQ(0, memcmp(&army->mName, &back->mName, sizeof(CArmy) - offsetof(CArmy, mName)));
    EXPECT_EQ(0, memcmp(&army->mSquads[0], &back->mSquads[0], SQUAD_HEAD_BYTES));
}

TEST_F(ArmyTextTest, TheTransferBlobRoundTrips)
{
    std::unique_ptr<CArmy> army = FullArmy();
    // Leaves a tenth of the record and 64 bytes to spare, for data that grows when packed.
    std::vector<u8> blob(sizeof(CArmy) + sizeof(CArmy) / 10 + 64);
    u32 size = CompressResource(army.get(), sizeof(CArmy), blob.data(),
                                static_cast<u32>(blob.size()), BLOB_DEFAULT_LEVEL);
    ASSERT_GT(size, BLOB_HEADER_SIZE);
    // Most of the record is zero bytes, so it must shrink to under a quarter.
    EXPECT_LT(size, sizeof(CArmy) / 4);
    std::unique_ptr<CArmy> received(new CArmy());
    ASSERT_EQ(DecompressResource(blob.data(), size, received.get(), sizeof(CArmy)), eBlobOK);
    EXPECT_EQ(0, memcmp(army.get(), received.get(), sizeof(CArmy)));
    char problem[ARMY_PROBLEM_SIZE];
    // The received army also has to pass the rule check, which returns true when it finds a
    // problem.
    EXPECT_FALSE(FindArmyProblem(Sides(), *received, problem, sizeof(problem))) << problem;
}

TEST(ArmyRecord, ANewArmyIsZeroBytes)
{
    std::unique_ptr<CArmy> army(new CArmy());
    std::vector<u8> zero(sizeof(CArmy), 0);
    // The byte comparisons of whole armies rest on this: a byte left unset, padding included,
    // would make equal armies differ.
    EXPECT_EQ(0, memcmp(army.get(), zero.data(), sizeof(CArmy)));
}

TEST(ArmyRecord, CopiesCarryTheAnimationSets)
{
    std::unique_ptr<CArmy> army(new CArmy());
    // Squad 3 lies beyond the squad count of 0, so a copy that went by the count would lose this
    // value.
    army->mSquads[3].mAnimationSet.mEntries[9].mFrameCount = 42;
    std::unique_ptr<CArmy> copy(new CArmy(*army));
    EXPECT_EQ(copy->mSquads[3].mAnimationSet.mEntries[9].mFrameCount, 42);
}
} // namespace
