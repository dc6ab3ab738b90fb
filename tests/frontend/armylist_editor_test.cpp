// The army editor's new armies and an edited army's round trip through its file: every edit of
// the army list leaves a record that the army file writes and reads back the same.
#include "armylist_fixture.h"

#include "kernel/parser_file.h"

#include <cstdio>

namespace test
{
namespace
{
// Puts the list into editor mode with its own limits, so the expected gold and levels follow from
// the numbers set here.
class ArmyListEditorTest : public ArmyListTest
{
protected:
    ArmyListEditorTest()
    {
        // The design size indexes both tables: size 1 gives 5000 gold and 50 levels, size 2 gives
        // 10000 gold and 100 levels.
        mLimits = TGameLimits{{2000, 5000, 10000}, {25, 50, 100}, 1, -1};
        mOldLimits = gGameLimits;
        gGameLimits = &mLimits;
        mList->mEditorMode = 1;
    }
    // The global points into this object, so it must be set back before mLimits is destroyed, or
    // later tests would read a dead object.
    ~ArmyListEditorTest() override { gGameLimits = mOldLimits; }

    TGameLimits mLimits;
    TGameLimits* mOldLimits = nullptr;
};

TEST_F(ArmyListEditorTest, ANewMediumArmyHasItsGoldLevelsAndItsGeneralForNothing)
{
    gSideData->GetSquadTemplate(2)->mIsGeneral = true; // ARCHER, fielded by both sides
    mList->mDesignSizeChoice = 1;
    mList->mNewArmySide = 1;
    // A leftover count of 3 shows that the new army replaces the old squads: only the general may
    // remain.
    Army().mSquadCount = 3;
    mList->NewSkirmishArmy();
    EXPECT_EQ(mList->mDesignSize, 1);
    EXPECT_EQ(Army().mArmySize, 1);
    EXPECT_EQ(Army().mSide, 1u);
    EXPECT_EQ(Army().mSkirmishLevels, 50u);
    ASSERT_EQ(Army().mSquadCount, 1u);
    EXPECT_EQ(Army().mSquads[0].mTemplate, 2u);
    EXPECT_EQ(Army().mGold, 5000) << "the general costs nothing";
    EXPECT_EQ(mList->mUndoCount, 0u);
}

TEST_F(ArmyListEditorTest, ASideWithoutAGeneralStartsEmptyAndABadSizeMakesNothing)
{
    mList->mDesignSizeChoice = 2;
    mList->mNewArmySide = 0;
    mList->NewSkirmishArmy();
    EXPECT_EQ(Army().mSquadCount, 0u);
    EXPECT_EQ(Army().mGold, 10000);
    // No size gives 7 gold, so the value proves that the call with size 3, one past the last entry
    // of the tables, did not touch the army.
    Army().mGold = 7;
    mList->mDesignSizeChoice = 3;
    mList->NewSkirmishArmy();
    EXPECT_EQ(mList->mDesignSize, NONE_SELECTED);
    EXPECT_EQ(Army().mGold, 7) << "the army stays as it was";
}

TEST_F(ArmyListEditorTest, AnEditedArmyIsWrittenAndReadBackEqual)
{
    mList->mDesignSizeChoice = 1;
    mList->mNewArmySide = 0;
    mList->NewSkirmishArmy();
    mList->BuySquad(0);
    mList->BuySquad(2);
    mList->mSelectedSquad = 0;
    mList->EquipAddon(&Army().mSquads[0], eatWeapon, 1);
    mList->LevelUpFromBudget();
    mList->LevelUpFromBudget();
    // These fields are set directly to values other than zero, so that losing one in the file
    // would show in the comparison.
    Army().mSquads[1].mWounded = 4;
    Army().mSquads[1].mDecor = 0x21;
    mList->HealSquads(0);

    const std::string path = mFolder / "army.sav";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "[ARMY]\n");
    Army().Write(file);
    // Closing flushes the text to disk, which must happen before the parser opens the same path.
    fclose(file);
    CParserFile parsed(path.c_str(), true, eParserOutsideFile);
    CArmy back;
    ASSERT_TRUE(back.Read(parsed, parsed.FindChunk("ARMY")));
    // The comparison runs from mName to the end of the object and leaves out whatever is stored
    // before that member. The loop below compares the head of each squad in use.
    EXPECT_EQ(memcmp(&back.mName, &Army().mName, sizeof(CArmy) - offsetof(CArmy, mName)), 0);
    for (u32 s = 0; s < Army().mSquadCount; ++s)
    {
        EXPECT_EQ(memcmp(&back.mSquads[s], &Army().mSquads[s], SQUAD_HEAD_BYTES), 0) << s;
    }
}
} // namespace
} // namespace test
