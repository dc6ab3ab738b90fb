// The out-of-sync checks: seed reports and snapshot images of one tick paired up in either
// order, the first difference logged and told once, with the squad, man and offset of the
// first differing bytes, and the snapshot's leaving out what only the renderer writes.
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/out_of_sync.h"
#include "combat_fixture.h"
#include "kernel/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>* gLines = nullptr;
std::vector<std::string>* gTold = nullptr;

class OutOfSyncTest : public test::CombatTest
{
protected:
    OutOfSyncTest() : mImage(SNAPSHOT_IMAGE_SIZE), mOther(SNAPSHOT_IMAGE_SIZE)
    {
        gLines = &mLines;
        gTold = &mTold;
        gDebugLogHook = [](const char* line) { gLines->push_back(line); };
        gOutOfSyncHook = [](const char* text) { gTold->push_back(text); };
    }
    ~OutOfSyncTest() override
    {
        gDebugLogHook = nullptr;
        gOutOfSyncHook = nullptr;
    }

    // An image of the squads in slot order of side 0, then the tick.
    void Build(std::vector<u8>& image, u32 tick)
    {
        std::fill(image.begin(), image.end(), 0);
        for (u32 i = 0; i < mSquads.size(); ++i)
        {
            WriteSnapshotSquad(*mCombat, mSquads[i], image.data() + i * SNAPSHOT_SQUAD_BYTES);
        }
        memcpy(image.data() + SNAPSHOT_IMAGE_SIZE - 4, &tick, 4);
    }

    u32 Count(const std::string& prefix) const
    {
        u32 n = 0;
        for (const std::string& line : mLines)
        {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> mLines;
    std::vector<std::string> mTold;
    std::vector<CBattleSquad*> mSquads;
    std::vector<u8> mImage;
    std::vector<u8> mOther;
};

TEST_F(OutOfSyncTest, SeedReportsPairUpInEitherOrder)
{
    mCombat->CheckSyncSeed(10, 5);
    mCombat->CheckSyncSeed(11, 6);
    EXPECT_EQ(mCombat->mSyncSeeds.NumElements(), 2u); // both wait for their partners
    mCombat->CheckSyncSeed(11, 6);
    mCombat->CheckSyncSeed(10, 5);
    EXPECT_EQ(mCombat->mSyncSeeds.NumElements(), 0u);
    EXPECT_TRUE(mTold.empty());
    EXPECT_FALSE(mCombat->mOutOfSync);

    mCombat->CheckSyncSeed(12, 7);
    mCombat->CheckSyncSeed(12, 8);
    EXPECT_TRUE(mCombat->mOutOfSync);
    EXPECT_EQ(mTold, std::vector<std::string>{OUT_OF_SYNC_TEXT});
    EXPECT_EQ(Count("Tick: 12, OOS found"), 1u);
    // Latched: nothing more is stored or told.
    mCombat->CheckSyncSeed(13, 1);
    mCombat->CheckSyncSeed(13, 2);
    EXPECT_EQ(mCombat->mSyncSeeds.NumElements(), 0u);
    EXPECT_EQ(mTold.size(), 1u);
}

TEST_F(OutOfSyncTest, ASnapshotDifferingOnlyInDrawnHeightIsEqual)
{
    mSquads = {AddSquad(0, {1, 1}), AddSquad(0, {3, 1})};
    Build(mImage, 40);
    mSquads[1]->mUnits[2].mHeight += 12.5f;
    mSquads[1]->mUnits[2].mVisible ^= 1;
    Build(mOther, 40);
    EXPECT_EQ(mImage, mOther);
    mCombat->CheckSyncSquadData(40, mImage.data());
    EXPECT_EQ(mCombat->mSyncSnapshots.size(), 1u);
    mCombat->CheckSyncSquadData(40, mOther.data());
    EXPECT_EQ(mCombat->mSyncSnapshots.size(), 0u);
    EXPECT_TRUE(mTold.empty());
    // A thrown man's height is his flight, and counts.
    mSquads[1]->mUnits[2].mThrown = 1;
    Build(mOther, 40);
    EXPECT_NE(mImage, mOther);
}

TEST_F(OutOfSyncTest, TheFirstDifferenceNamesItsSquadAndMan)
{
    mSquads = {AddSquad(0, {1, 1}), AddSquad(0, {3, 1})};
    Build(mImage, 41);
    mCombat->CheckSyncSquadData(41, mImage.data());
    mSquads[1]->mUnits[2].mPosition[0] += 0.25f;
    Build(mOther, 41);
    mCombat->CheckSyncSquadData(41, mOther.data());
    EXPECT_TRUE(mCombat->mOutOfSync);
    EXPECT_EQ(mTold, std::vector<std::string>{OUT_OF_SYNC_SQUAD_TEXT});
    EXPECT_EQ(Count("Tick: 41, OOS found in squad data"), 1u);
    // The man's first word is his x position.
    const u32 offset = SNAPSHOT_SQUAD_BYTES + SNAPSHOT_MEN_OFFSET + 2 * SNAPSHOT_MAN_BYTES;
    u32 first = 0;
    while (mImage[first] == mOther[first])
    {
        ++first;
    }
    EXPECT_GE(first, offset);
    EXPECT_LT(first, offset + 4);
    EXPECT_EQ(Count("Squad[0][1] @ " + std::to_string(first - SNAPSHOT_SQUAD_BYTES)), 1u);
    EXPECT_EQ(Count("Unit 2 @ " + std::to_string(first - offset)), 1u);
    EXPECT_EQ(mCombat->mSyncSnapshots.size(), 0u);
}

TEST_F(OutOfSyncTest, ThirteenDifferingBytesLogTwelve)
{
    Build(mImage, 7);
    mOther = mImage;
    for (u32 i = 0; i < 13; ++i)
    {
        mOther[100 + 3 * i] = 0x5a;
    }
    mCombat->CheckSyncSquadData(7, mImage.data());
    mCombat->CheckSyncSquadData(7, mOther.data());
    EXPECT_EQ(Count("Bytes: "), SNAPSHOT_LOGGED_BYTES);
    EXPECT_EQ(Count("Bytes: 90 = 0 @ 100"), 1u);
    // An empty slot has no men to name.
    EXPECT_EQ(Count("Unit "), 0u);
}

TEST_F(OutOfSyncTest, SnapshotsOfTwoTicksWaitForTheirPartners)
{
    Build(mImage, 1);
    Build(mOther, 2);
    mCombat->CheckSyncSquadData(1, mImage.data());
    mCombat->CheckSyncSquadData(2, mOther.data());
    EXPECT_EQ(mCombat->mSyncSnapshots.size(), 2u);
    mCombat->CheckSyncSquadData(2, mOther.data());
    EXPECT_EQ(mCombat->mSyncSnapshots.size(), 1u);
    EXPECT_FALSE(mCombat->mOutOfSync);
}
} // namespace
