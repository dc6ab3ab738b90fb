// The skirmish army builder: the budget from the army size and difficulty, the template armies,
// the picks drawn from the battle's generator, and where the builder stops.
#include "army_fixture.h"
#include "kernel/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
u32 gBattleSeed = 0;

u32 BattleRandom()
{
    return RandomValue(RandomStep(&gBattleSeed));
}

enum
{
    FOOT,
    HORSE,
    ARCHER
};

class SkirmishTest : public test::ArmyTest
{
protected:
    SkirmishTest()
    {
        mOldLimits = *gGameLimits;
        gGameLimits->mEnemySide = 1;
        gGameLimits->mSkirmishDifficulty = 2;
        // Pool: army 0 holds a horse and an archer squad, army 2 a foot and a horse squad; the
        // foot squad is of the north only, which the enemy (south) cannot recruit.
        WriteTemplate(0, {HORSE, ARCHER});
        WriteTemplate(2, {FOOT, HORSE});
        mEnemy.mSide = 0;
        mEnemy.mSquads[0] = Squad(ARCHER, 0, 0);
        mEnemy.mSquadCount = 1;
        mPlayer.mArmySize = 2;
    }
    ~SkirmishTest() override { *gGameLimits = mOldLimits; }

    void WriteTemplate(int number, std::vector<u32> templates)
    {
        CArmy army;
        for (u32 t : templates)
        {
            army.mSquads[army.mSquadCount] = Squad(t, 0, 0);
            army.mSquads[army.mSquadCount++].mLevel = 1;
        }
        test::MakeFolders(mFolder / "data/skirmish");
        std::string path = mFolder / ("data/skirmish/army" + std::to_string(number) + ".sav");
        FILE* file = fopen(path.c_str(), "w");
        fprintf(file, "[OTHER]\nX 1\n[ARMY]\n");
        army.Write(file);
        fclose(file);
    }
    void Build(std::vector<u8> marks, u32 squadCount, s32 skirmishSize = 0)
    {
        mMarks = marks;
        TBattleSetup battle = {{&mPlayer, &mEnemy},
                               {0, skirmishSize},
                               mMarks.data(),
                               static_cast<u32>(mMarks.size()),
                               BattleRandom};
        Sides().BuildSkirmishArmy(battle, squadCount);
    }
    std::vector<u32> EnemyTemplates() const
    {
        std::vector<u32> templates;
        for (u32 s = 0; s < mEnemy.mSquadCount; ++s)
        {
            templates.push_back(mEnemy.mSquads[s].mTemplate);
        }
        return templates;
    }

    TGameLimits mOldLimits;
    CArmy mPlayer;
    CArmy mEnemy;
    std::vector<u8> mMarks;
};

using SkirmishDeathTest = SkirmishTest;

TEST_F(SkirmishTest, PicksFollowTheBattleSeed)
{
    gBattleSeed = 777;
    Build({2, 2, 1, 2, 0, 2}, 20);
    // The draws as the builder takes them: one before each squad, then one per attempt; a pick
    // counts through the pool's four squads, and the foot squad (2) is refused.
    const u32 pool[] = {HORSE, ARCHER, FOOT, HORSE};
    std::vector<u32> expected = {ARCHER};
    u32 seed = 777;
    while (expected.size() < 4)
    {
        RandomStep(&seed);
        u32 pick = RandomValue(RandomStep(&seed)) % 4;
        while (pool[pick] == FOOT)
        {
            pick = RandomValue(RandomStep(&seed)) % 4;
        }
        expected.push_back(pool[pick]);
    }
    EXPECT_EQ(EnemyTemplates(), expected);
    // Four enemy tiles: the army stops at four squads, and takes the enemy side.
    EXPECT_EQ(mEnemy.mSide, 1u);
    EXPECT_EQ(gBattleSeed, seed);
    EXPECT_TRUE(mLog.Has("BUILDING SKIRMISH ARMY:\nENEMY: SOUTH\nDIFFICULTY: 200\nGOLD = 20000, "
                         "LEVELS = 200"));
}

TEST_F(SkirmishTest, TheRecruitingSidesDecide)
{
    gBattleSeed = 1;
    Build(std::vector<u8>(20, 2), 20);
    ASSERT_EQ(mEnemy.mSquadCount, 20u);
    for (u32 t : EnemyTemplates())
    {
        EXPECT_NE(t, static_cast<u32>(FOOT));
    }
}

TEST_F(SkirmishTest, TheGivenCountStopsTheBuilder)
{
    Build(std::vector<u8>(10, 2), 3);
    EXPECT_EQ(mEnemy.mSquadCount, 3u);
    // An army already past the count is left as it is.
    Build(std::vector<u8>(10, 2), 2);
    EXPECT_EQ(mEnemy.mSquadCount, 3u);
}

TEST_F(SkirmishTest, NoEnemyTilesLeaveTheArmyAndOpenNoFile)
{
    test::WriteWholeFile(mFolder / "data/skirmish/army0.sav", "[ARMY]\nSIDE WEST\n");
    Build({0, 1, 1}, 20);
    EXPECT_EQ(EnemyTemplates(), std::vector<u32>{ARCHER});
    EXPECT_EQ(mEnemy.mSide, 0u);
}

TEST_F(SkirmishTest, ABudgetBelowEveryCostKeepsTheArmy)
{
    gGameLimits->mSkirmishDifficulty = 0;
    gGameLimits->mGoldLimits[0] = 140;
    Build({2, 2, 2}, 20, 1);
    EXPECT_EQ(EnemyTemplates(), std::vector<u32>{ARCHER});
    EXPECT_TRUE(mLog.Has("DIFFICULTY: 100\nGOLD = 140, LEVELS = 25"));
}

TEST_F(SkirmishTest, TheLevelBudgetCountsToo)
{
    gGameLimits->mSkirmishDifficulty = 0;
    gGameLimits->mLevelLimits[1] = 2;
    Build(std::vector<u8>(10, 2), 20, 2);
    EXPECT_EQ(mEnemy.mSquadCount, 3u);
}

TEST_F(SkirmishTest, DifficultyTwoDoublesAMediumBudget)
{
    mPlayer.mArmySize = 1;
    Build({1}, 20);
    Build({2}, 0);
    EXPECT_TRUE(mLog.Has("DIFFICULTY: 200\nGOLD = 10000, LEVELS = 100"));
}

TEST_F(SkirmishDeathTest, AnEmptyPoolStops)
{
    std::error_code ignored;
    std::filesystem::remove_all(mFolder / "data/skirmish", ignored);
    EXPECT_DEATH(Build({2}, 20),
                 test::LiteralRegex("Failed to find any template armies for Skirmish mode..."));
}
} // namespace
