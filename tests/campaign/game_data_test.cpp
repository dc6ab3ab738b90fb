// The campaign save record and its files: a campaign save written and read back equal with its
// quest state and tutorial flags, damaged saves refused with nothing changed, army files and the
// army reset, and saves stopped half-way that leave the old file whole.
#include "campaign/campaign_save.h"
#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "campaign/save_file_writer.h"
#include "campaign_fixture.h"
#include "gamedata/card_table.h"
#include "kernel/parser_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
// Completing WELCOME sets Scouted to 1, which is just what FORD waits for. The tests can thus tell
// from the ford's battle in area 1 whether the quest state came back from a save.
constexpr const char* QUESTS = "[WELCOME]\nSTRING IDS_WELCOME\nAREA 1\nRESULT Scouted = 1\n"
                               "[FORD]\nSTRING IDS_FORD\nAREA 1\nBATTLE ford\n"
                               "PRE Scouted == 1\n";
constexpr const char* SAVE = "save.LSF";

// What the fake tutorial sets were asked to do.
struct TTutorialCalls
{
    std::vector<std::string> mLoaded; // the lines read back
    int mClears = 0;
    int mStarts = 0;
};
// Global because the tutorial hooks and StartCampaign are plain functions without access to the
// fixture. The SaveTest constructor resets it, so each test counts from zero.
TTutorialCalls gCalls;

// Writes only the lines; the [TUT] header in front of them comes from the save code. One flag is
// set and one is not, so that a mix-up would show.
void SaveTutorial(FILE* file)
{
    fprintf(file, "%s %d\n", "0_0", 1);
    fprintf(file, "%s %d\n", "0_1", 0);
}

// Records the tags that the chunk really holds. The start value of -1 is neither of the saved
// flags, so a read that reports success without storing anything would show up in the list.
void LoadTutorial(CParserFile& file, CParserChunk* chunk)
{
    for (const char* tag : {"0_0", "0_1"})
    {
        s32 value = -1;
        if (file.GetInt(chunk, tag, &value))
        {
            gCalls.mLoaded.push_back(std::string(tag) + "=" + std::to_string(value));
        }
    }
}

// Replaces the running campaign, as the loader's callback for starting the saved one. The old
// campaign is gone even if the new one proves invalid, so the loader must have finished its checks
// before it calls this. The fixture's destructor deletes whatever gCampaign holds at the end.
bool StartCampaign(const char* name)
{
    ++gCalls.mStarts;
    delete gCampaign;
    gCampaign = new CCampaign(name);
    return gCampaign->IsValid();
}

// Two records hold the same title, campaign, settings and stored army.
::testing::AssertionResult SameRecord(const CGameData& a, const CGameData& b)
{
    // The title is compared over its whole array, so characters left behind after the terminating
    // zero count as a difference; the campaign name is compared only up to its end.
    if (memcmp(a.mTitle, b.mTitle, sizeof(a.mTitle)) != 0 ||
        strcmp(a.mCampaign, b.mCampaign) != 0 || a.mDifficulty != b.mDifficulty ||
        a.mLosses != b.mLosses)
    {
        return ::testing::AssertionFailure() << "the lines differ";
    }
    // Every slot is compared, not just the first mSquadCount, so leftovers in an unused slot are
    // found. Of each squad only the first SQUAD_HEAD_BYTES count.
    for (u32 s = 0; s < MAX_ARMY_SQUADS; ++s)
    {
        if (memcmp(&a.mArmy.mSquads[s], &b.mArmy.mSquads[s], SQUAD_HEAD_BYTES) != 0)
        {
            return ::testing::AssertionFailure() << "squad " << s << " differs";
        }
    }
    // Everything from mName to the end of CArmy is compared as raw bytes. A field added there is
    // covered without a change here, and the tests fail until the save carries it.
    const size_t header = offsetof(CArmy, mName);
    if (memcmp(reinterpret_cast<const u8*>(&a.mArmy) + header,
               reinterpret_cast<const u8*>(&b.mArmy) + header, sizeof(CArmy) - header) != 0)
    {
        return ::testing::AssertionFailure() << "the army's header differs";
    }
    return ::testing::AssertionSuccess();
}

class SaveTest : public test::CampaignTest
{
protected:
    SaveTest()
    {
        gCalls = TTutorialCalls();
        // The hooks stand in the order save, load, clear. They are global, so the destructor
        // empties them again and later tests do not call into this one.
        gTutorialSeenHooks = {SaveTutorial, LoadTutorial, []() { ++gCalls.mClears; }};
        // Both campaigns have the same areas and quests, but only "@march" gets a map model.
        // "@flat" has a heights image instead, which makes it a sound campaign that a save may
        // still not name.
        for (const char* campaign : {"@march", "@flat"})
        {
            WriteAreaImage(campaign, {"11", "11"});
            WriteQuests(campaign, QUESTS, "Scouted\n");
        }
        WriteCampaignFile("@march", "map.gr2", "model");
        WriteHeights("@flat", 2, 2, {0, 0, 0, 0});
        FillRecord(mRecord);
    }
    ~SaveTest() override { gTutorialSeenHooks = {}; }

    // A campaign under way: three squads of templates the side fields, with skills and addons,
    // gold, cards and a deck.
    static void FillRecord(CGameData& record)
    {
        // The fields get values that a new record does not have, so that one lost on the way to
        // the file or back shows as a difference.
        record.SetTitle(u"Before the ford");
        strcpy(record.mCampaign, "@march");
        record.mDifficulty = eDifficultyInsane;
        record.mLosses = 1;
        CArmy& army = record.mArmy;
        army.mSide = 0;
        army.mGold = 1234;
        // Two copies of card 1 need a card table of at least two cards. SavedCardsTest relies on
        // this to have the save refused when the campaign has only one.
        army.mCards[1] = 2;
        army.mDeck[0] = 2;
        army.mRecruitMasks[2] = 5;
        army.mArmySize = 1;
        army.mHeal = 1;
        army.mSquads[0] = Squad(0, 2, 1, {0, 4});
        army.mSquads[1] = Squad(2, 0, 0, {2});
        army.mSquads[2] = Squad(2, 3, 0);
        army.mSquads[1].mExperience = 77;
        army.mSquads[1].mLevel = 2;
        army.mSquads[2].mWounded = 3;
        army.mSquadCount = 3;
    }
    // The saved quest state: the welcome done, the ford's text seen.
    std::unique_ptr<CQuestManager> PlayedQuests()
    {
        // The quests are read straight from the folder, so no campaign has to run while a save is
        // written, and gCampaign stays free for the load.
        auto quests = std::make_unique<CQuestManager>("data\\campaigns\\@march");
        quests->CompleteQuest(quests->FindQuest("WELCOME"));
        quests->FindQuest("FORD")->mSeen = 1;
        return quests;
    }
    std::string WriteGoodSave()
    {
        std::unique_ptr<CQuestManager> quests = PlayedQuests();
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(mRecord.SaveCampaign(SAVE, u"Before the ford", quests.get()));
        return test::ReadWholeFile(SAVE);
    }
    bool LoadSave(CGameData& into)
    {
        return LoadCampaignSave(SAVE, &into, StartCampaign, mProblem, sizeof(mProblem));
    }

    // The record that WriteGoodSave writes, and so the one that loaded records are compared with.
    CGameData mRecord;
    char mProblem[GAME_DATA_PROBLEM_SIZE] = {};
};

TEST_F(SaveTest, ACampaignSaveComesBackEqual)
{
    const std::string text = WriteGoodSave();
    // Searching backwards from position 0 can only match at the very start of the text.
    EXPECT_EQ(text.rfind("SAVENAME ", 0), 0u) << "the title comes first";
    EXPECT_NE(text.find("\nDIFF 3\nLOSSES TRUE\nCAMPAIGN @march\n[ARMY]\n"), std::string::npos);
    EXPECT_NE(text.find("[TUT]\n0_0 1\n0_1 0\n[Q_0]\nNAME WELCOME\nCOMPLETE TRUE\n"),
              std::string::npos);

    auto loaded = std::make_unique<CGameData>();
    ASSERT_TRUE(LoadSave(*loaded)) << mProblem;
    EXPECT_TRUE(SameRecord(*loaded, mRecord));
    EXPECT_EQ(gCalls.mStarts, 1);
    EXPECT_EQ(gCalls.mLoaded, (std::vector<std::string>{"0_0=1", "0_1=0"}));
    // The load hook and the clear hook exclude each other: a save with a TUT chunk loads its flags
    // and clears nothing.
    EXPECT_EQ(gCalls.mClears, 0);
    ASSERT_NE(gCampaign, nullptr);
    CQuestManager* quests = gCampaign->mQuestManager;
    EXPECT_EQ(quests->FindQuest("WELCOME")->mCompleted, 1);
    EXPECT_EQ(quests->FindQuest("FORD")->mSeen, 1);
    // The new campaign starts with no quest done, so this state can only come from the save.
    // WELCOME no longer counts, and FORD is open, which needs Scouted to be 1 again.
    EXPECT_EQ(quests->GetAreaFlags(1), AREA_QUEST_BATTLE);
}

TEST_F(SaveTest, ASaveKeepsThirtyOneCharactersOfItsTitle)
{
    std::unique_ptr<CQuestManager> quests = PlayedQuests();
    const std::u16string title = u"A title of forty characters, rather long";
    ASSERT_EQ(title.size(), 40u);
    ASSERT_TRUE(mRecord.SaveCampaign(SAVE, title.c_str(), quests.get()));
    // Saving a campaign also changes the record's own title, cut to 31 characters and the
    // terminating zero just as in the file.
    EXPECT_EQ(std::u16string(mRecord.mTitle), title.substr(0, 31));
    auto loaded = std::make_unique<CGameData>();
    ASSERT_TRUE(LoadSave(*loaded)) << mProblem;
    EXPECT_EQ(std::u16string(loaded->mTitle), title.substr(0, 31));
}

TEST_F(SaveTest, MissingLinesReadAsTheirDefaults)
{
    std::string text = WriteGoodSave();
    // If the line is not found, erase throws for a position past the end. A change of the save's
    // wording therefore fails this test instead of leaving the text as it was.
    text.erase(text.find("LOSSES TRUE\n"), strlen("LOSSES TRUE\n"));
    text.erase(text.find("[TUT]\n0_0 1\n0_1 0\n"), strlen("[TUT]\n0_0 1\n0_1 0\n"));
    test::WriteWholeFile(SAVE, text);
    auto loaded = std::make_unique<CGameData>();
    ASSERT_TRUE(LoadSave(*loaded)) << mProblem;
    EXPECT_EQ(loaded->mLosses, 0);
    // The lines around the missing ones still count: the difficulty is the saved one, not the
    // default.
    EXPECT_EQ(loaded->mDifficulty, eDifficultyInsane);
    EXPECT_EQ(gCalls.mClears, 1) << "without a TUT chunk every popup counts as unseen";
    EXPECT_TRUE(gCalls.mLoaded.empty());
}

TEST_F(SaveTest, NothingIsWrittenWithoutACampaign)
{
    mRecord.mCampaign[0] = 0;
    // The missing campaign name alone must stop the save, before a file is opened and without the
    // quests being needed.
    EXPECT_FALSE(mRecord.SaveCampaign(SAVE, u"x", nullptr));
    EXPECT_FALSE(test::PathExists(SAVE));
}

// One change to a good save and a part of the message it must lead to. Only the first place where
// mFind occurs is replaced, so it has to be long enough to be unique up to there: "NAME" alone
// would already match inside SAVENAME.
struct TDamage
{
    const char* mName;
    const char* mFind; // the text replaced; null: the file is cut in half
    const char* mReplace;
    const char* mReason;
};

// The rows reach through the whole file, from the settings to the army, the tutorial flags and the
// quests. A fault near the end matters most, since by then the earlier parts have been read and
// must still not have been applied.
const TDamage DAMAGES[] = {
    {"NoCampaign", "CAMPAIGN @march\n", "", "Missing Campaign String"},
    {"CampaignUpTheTree", "CAMPAIGN @march", "CAMPAIGN ..\\..\\home", "may not hold"},
    {"CampaignInAFolder", "CAMPAIGN @march", "CAMPAIGN maps\\@march", "may not hold"},
    {"CampaignWithDots", "CAMPAIGN @march", "CAMPAIGN @ma..rch", "may not hold"},
    {"CampaignWithoutAModel", "CAMPAIGN @march", "CAMPAIGN @flat", "has no map model"},
    {"NoArmy", "[ARMY]", "[ARMZ]", "Failed to find army chunk"},
    {"ArmyOfNoSide", "SIDE NORTH", "SIDE WEST", "the army is refused"},
    {"ArmyTooLarge", "SQUADCOUNT 3", "SQUADCOUNT 21", "the army is refused"},
    {"DifficultyOutOfRange", "DIFF 3", "DIFF 9", "difficulty 9"},
    {"EmptyDifficulty", "DIFF 3", "DIFF", "Empty string trying to find value: DIFF"},
    {"BrokenHeader", "[TUT]", "[TUT", ""},
    {"NamelessQuest", "NAME WELCOME", "NAME", "Bad quest name in save file (entry 0)"},
    {"CutInHalf", nullptr, nullptr, ""},
};

class SaveDamageTest : public SaveTest, public ::testing::WithParamInterface<TDamage>
{
};

TEST_P(SaveDamageTest, IsRefusedWithNothingChanged)
{
    std::string text = WriteGoodSave();
    const TDamage& damage = GetParam();
    if (damage.mFind == nullptr)
    {
        text.resize(text.size() / 2);
    }
    else
    {
        // Guards the replace below, which would throw if a change of the save's wording had made
        // the row out of date.
        ASSERT_NE(text.find(damage.mFind), std::string::npos);
        text.replace(text.find(damage.mFind), strlen(damage.mFind), damage.mReplace);
    }
    test::WriteWholeFile(SAVE, text);
    // Allocated with new because gCampaign owns it and the fixture's destructor deletes it.
    CCampaign* running = new CCampaign("@march");
    gCampaign = running;
    // The record starts with a title and a campaign unlike those in the save, and a copy is kept,
    // so even a single field taken over from a refused save is noticed.
    auto before = std::make_unique<CGameData>();
    before->SetTitle(u"The game as it was");
    strcpy(before->mCampaign, "@flat");
    auto record = std::make_unique<CGameData>(*before);

    EXPECT_FALSE(LoadSave(*record));
    EXPECT_NE(std::string(mProblem).find("Campaign save save.LSF is refused: "), std::string::npos)
        << mProblem;
    EXPECT_NE(std::string(mProblem).find(damage.mReason), std::string::npos) << mProblem;
    EXPECT_TRUE(SameRecord(*record, *before));
    EXPECT_EQ(gCampaign, running) << "the running campaign stays";
    // Surer than the comparison of pointers alone, since a campaign started anew could be given
    // the address of the deleted one.
    EXPECT_EQ(gCalls.mStarts, 0);
    EXPECT_EQ(gCalls.mClears + gCalls.mLoaded.size(), 0u) << "the tutorial flags stay";
}

INSTANTIATE_TEST_SUITE_P(Damages, SaveDamageTest, ::testing::ValuesIn(DAMAGES),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(SaveTest, AMissingSaveIsRefused)
{
    CGameData record;
    EXPECT_FALSE(
        LoadCampaignSave("nothing.CSF", &record, StartCampaign, mProblem, sizeof(mProblem)));
    // The whole message is compared, with the file's name and the reason.
    EXPECT_STREQ(mProblem, "Campaign save nothing.CSF is refused: the file cannot be opened");
}

// The saved army's cards are those of its campaign's card file, whatever card table runs when the
// save is read (none at the main menu of a fresh start), and the running table stays.
struct TSavedCards
{
    const char* mName;
    const char* mRunningCards;  // the card file loaded while the save is read
    const char* mCampaignCards; // the saved campaign's card file
    bool mLoads;
};

// In the second row three cards are running, enough for the saved army, but its own campaign has
// only one. The two copies of card 1 must be refused, as card numbers count from 0 and a single
// card is card 0.
const TSavedCards SAVED_CARDS[] = {
    {"NoCardsRunning", "", "[VOLLEY]\nSTRING 1\n[RALLY]\nSTRING 2\n", true},
    {"MoreCardsRunningThanTheCampaignHas", "[A]\nSTRING 1\n[B]\nSTRING 2\n[C]\nSTRING 3\n",
     "[VOLLEY]\nSTRING 1\n", false},
};

class SavedCardsTest : public SaveTest, public ::testing::WithParamInterface<TSavedCards>
{
};

TEST_P(SavedCardsTest, AreCheckedAgainstTheSavedCampaignsCards)
{
    const TSavedCards& cards = GetParam();
    // Written first, while the fixture's two cards are still loaded; only then are the campaign's
    // card file and the running table set up.
    WriteGoodSave();
    WriteCampaignFile("@march", "CARDS.TXT", cards.mCampaignCards);
    test::WriteWholeFile("data/running.txt", cards.mRunningCards);
    Sides().LoadCards("data\\running.txt");
    // Both the address and the count are kept, because a table refilled in place would have the
    // same address but other cards.
    const CCardTable* running = Sides().mCardTable;
    const u32 runningCount = running->mCardCount;

    auto loaded = std::make_unique<CGameData>();
    EXPECT_EQ(LoadSave(*loaded), cards.mLoads) << mProblem;
    if (cards.mLoads)
    {
        EXPECT_TRUE(SameRecord(*loaded, mRecord));
    }
    else
    {
        EXPECT_NE(std::string(mProblem).find("2 copies of card 1, of 1 cards"), std::string::npos)
            << mProblem;
    }
    EXPECT_EQ(Sides().mCardTable, running);
    EXPECT_EQ(Sides().mCardTable->mCardCount, runningCount);
}

INSTANTIATE_TEST_SUITE_P(Cards, SavedCardsTest, ::testing::ValuesIn(SAVED_CARDS),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(SaveTest, AnArmyFileComesBackEqualWithoutTheCampaign)
{
    ASSERT_TRUE(mRecord.SaveArmy("army.SAV", u"Old guard"));
    const std::string text = test::ReadWholeFile("army.SAV");
    // The army chunk must begin right after the first line end, which leaves no room for lines of
    // difficulty, losses or campaign.
    EXPECT_EQ(text.find("[ARMY]\nNAME "), text.find('\n') + 1) << "the title, then the army";
    auto loaded = std::make_unique<CGameData>();
    // Set to values other than the defaults, so that the checks after the load can see them being
    // reset.
    strcpy(loaded->mCampaign, "@flat");
    loaded->mDifficulty = eDifficultyHard;
    ASSERT_TRUE(loaded->LoadArmy("army.SAV", mProblem, sizeof(mProblem))) << mProblem;
    EXPECT_EQ(std::u16string(loaded->mTitle), u"Old guard");
    EXPECT_EQ(loaded->mCampaign[0], 0) << "loading an army clears the campaign";
    EXPECT_EQ(loaded->mDifficulty, eDifficultyNormal);
    // These are the fields that the army file does not carry over. They are filled in from the
    // saved record so that SameRecord judges the army alone.
    loaded->SetTitle(mRecord.mTitle);
    strcpy(loaded->mCampaign, mRecord.mCampaign);
    loaded->mDifficulty = mRecord.mDifficulty;
    loaded->mLosses = mRecord.mLosses;
    EXPECT_TRUE(SameRecord(*loaded, mRecord));

    // Without a title the record's own is written. It is still the old one although the file
    // before was titled "Old guard": SaveArmy, unlike SaveCampaign, leaves the record's title
    // alone.
    ASSERT_TRUE(mRecord.SaveArmy("own.SAV", nullptr));
    ASSERT_TRUE(loaded->LoadArmy("own.SAV", mProblem, sizeof(mProblem)));
    EXPECT_EQ(std::u16string(loaded->mTitle), u"Before the ford") << "the record's own title";
}

TEST_F(SaveTest, ARefusedArmyFileLeavesTheRecord)
{
    // The army announces one squad, but no squad follows.
    test::WriteWholeFile("army.SAV", "SAVENAME 0000\n[ARMY]\nSIDE NORTH\nSQUADCOUNT 1\n");
    auto record = std::make_unique<CGameData>(mRecord);
    EXPECT_FALSE(record->LoadArmy("army.SAV", mProblem, sizeof(mProblem)));
    EXPECT_NE(std::string(mProblem).find("Army file army.SAV is refused"), std::string::npos)
        << mProblem;
    EXPECT_TRUE(SameRecord(*record, mRecord));
    EXPECT_FALSE(record->LoadArmy("none.SAV", mProblem, sizeof(mProblem)));
    // A file that is not there gets a message of its own, apart from the one for a file with bad
    // contents.
    EXPECT_STREQ(mProblem, "Army file none.SAV cannot be opened");
    EXPECT_TRUE(SameRecord(*record, mRecord));
}

TEST_F(SaveTest, AnArmyResetKeepsTheCampaignAndItsSettings)
{
    // An army without squads and with 99 gold, so the reset must also remove the three squads that
    // the record holds.
    CGameData other;
    other.mArmy.mGold = 99;
    ASSERT_TRUE(other.SaveArmy("reset.SAV", u"Reset"));
    ASSERT_TRUE(mRecord.ResetArmy("reset.SAV", mProblem, sizeof(mProblem))) << mProblem;
    EXPECT_EQ(mRecord.mArmy.mGold, 99);
    EXPECT_EQ(mRecord.mArmy.mSquadCount, 0u);
    // The difference from LoadArmy, which clears the campaign and sets the difficulty back: a
    // reset replaces only the army.
    EXPECT_STREQ(mRecord.mCampaign, "@march");
    EXPECT_EQ(mRecord.mDifficulty, eDifficultyInsane);
    EXPECT_EQ(mRecord.mLosses, 1);
}

TEST_F(SaveTest, AFileThatCannotBeWrittenKeepsNothingBehind)
{
    EXPECT_FALSE(mRecord.SaveArmy("no/such/folder/army.SAV", nullptr));
    {
        // The writer works on a file with ".tmp" added to the name. The inner block ends its life
        // without a commit, and its destructor must then remove that file.
        CSaveFileWriter writer("abandoned.SAV");
        ASSERT_NE(writer.File(), nullptr);
        fprintf(writer.File(), "half a file\n");
        EXPECT_TRUE(test::PathExists("abandoned.SAV.tmp"));
    }
    EXPECT_FALSE(test::PathExists("abandoned.SAV.tmp")) << "an uncommitted file is removed";
    EXPECT_FALSE(test::PathExists("abandoned.SAV"));
}

// A save stopped half-way: the file-size limit ends the writing process (SIGXFSZ) once a few
// hundred bytes are on disk, as a crash or a kill would.
constexpr rlim_t STOP_AFTER_BYTES = 512;

// Lowers only the soft limit and keeps the hard one as read. The limit holds for the whole
// process, so this may be called only in the child of a death test, or later tests could not write
// their files.
void LimitFileSize()
{
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = STOP_AFTER_BYTES;
    setrlimit(RLIMIT_FSIZE, &limit);
}

using SaveStopTest = SaveTest;

TEST_F(SaveStopTest, ACampaignSaveStoppedHalfWayLeavesTheOldSaveWhole)
{
    const std::string old = WriteGoodSave();
    // The old save is longer than 4 * 512 = 2048 bytes, so a new one of about the same length
    // reaches the limit well before its end.
    ASSERT_GT(old.size(), 4 * STOP_AFTER_BYTES);
    mRecord.mArmy.mGold = 5;
    std::unique_ptr<CQuestManager> quests = PlayedQuests();
    // The block runs in a child process that shares the working folder, so the parent can look at
    // what the killed save left behind. The _exit is reached only if the limit did not strike, and
    // the exit by code 0 then fails the test.
    EXPECT_EXIT(
        {
            LimitFileSize();
            mRecord.SaveCampaign(SAVE, u"After the ford", quests.get());
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(test::ReadWholeFile(SAVE), old);
    auto loaded = std::make_unique<CGameData>();
    ASSERT_TRUE(LoadSave(*loaded)) << mProblem;
    // The gold of the first save, not the 5 that the stopped one was writing.
    EXPECT_EQ(loaded->mArmy.mGold, 1234);
}

TEST_F(SaveStopTest, AnArmyFileThatCannotBeWrittenWholeKeepsTheOldOne)
{
    ASSERT_TRUE(mRecord.SaveArmy("army.SAV", u"Old"));
    const std::string old = test::ReadWholeFile("army.SAV");
    mRecord.mArmy.mGold = 5;
    // With the signal ignored, a write beyond the limit fails with an error instead of ending the
    // process, so here SaveArmy itself has to notice. The child exits with 0 only if the save
    // reported failure and its temporary file is gone; an army file of no more than 512 bytes
    // would be saved and give 1.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            LimitFileSize();
            const bool saved = mRecord.SaveArmy("army.SAV", u"New");
            _exit(!saved && !test::PathExists("army.SAV.tmp") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Read in the parent, where the limit was never set: the failed save must not have replaced or
    // shortened the file under its final name.
    EXPECT_EQ(test::ReadWholeFile("army.SAV"), old);
}
} // namespace
