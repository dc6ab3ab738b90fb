// Replays on the bundled ford crossing: recording the changes of a squad's orders, aggression and
// running flag (one record for several changes in a tick, an attack's target as the descriptor),
// the file written at the unload under the first free number and read back, the records applied
// at their ticks after a load re-deploys the own squads, and every kind of bad file refused whole
// with nothing of it applied. And the battle repeated: a battle fought with orders, aggression and
// running changes while recording, then replayed from its file in a fresh process, reaches the
// same winner with the same state checksum at every tick.
#include "battle_display_fixture.h"

#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "kernel/user_file_hook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr const char* CHILD_FOLDER_VARIABLE = "VANDRE_REPLAY_CHILD_FOLDER";
constexpr const char* CHECKSUM_FILE = "replayed_checksums.txt";
// Ticks the repeated battle may take before the test gives up on a winner.
constexpr u32 MAX_BATTLE_TICKS = 6000;

std::string gUserFolder;

FILE* OpenInUserFolder(const char* name, const char* mode)
{
    return fopen((gUserFolder + "/" + name).c_str(), mode);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

class ReplayTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        const char* child = getenv(CHILD_FOLDER_VARIABLE);
        gUserFolder = child != nullptr ? child : mFolder.Path();
        gUserFileOpener = OpenInUserFolder;
        gTweaks[eTweakMovieMode] = 1;
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mSpeed = gBattleSpeed;
        gBattleSpeed = 1.0f;
    }
    void TearDown() override
    {
        gBattleSpeed = mSpeed;
        test::BattleDisplayTest::TearDown();
        gUserFileOpener = nullptr;
    }

    CBattleSquad* Squad(u32 side, u32 n) { return Deployed(side)[n]->squad; }
    u32 Tick() { return mDisplay->mCombat->mTick; }

    void StartRecording()
    {
        mDisplay->mRecordingReplay = 1;
        memset(mDisplay->mReplayCopies, 0, sizeof(mDisplay->mReplayCopies));
    }

    // Runs model ticks until the tick is reached (one a UI tick at speed 1) or a side has won,
    // keeping the state checksum after each.
    void RunTo(u32 tick)
    {
        while (Tick() < tick && mDisplay->mCombat->mWinner == NO_WINNER)
        {
            mDisplay->RunModelTicks(true);
            mChecksums.push_back(mDisplay->mCombat->GetStateChecksum());
        }
    }

    // A tile the squad can walk to: a few tiles toward the middle of the map.
    STilePoint TowardMiddle(CBattleSquad* squad, s32 step)
    {
        const s32 across = mDisplay->mBattleMap->GetOrderTileWidth();
        const s32 down = mDisplay->mBattleMap->GetOrderTileHeight();
        STilePoint tile = squad->mOrders[0].mEndPoint;
        tile.x += tile.x < across / 2 ? step : -step;
        tile.y += tile.y < down / 2 ? step : -step;
        return tile;
    }

    std::string UserFile(const char* name) const { return gUserFolder + "/" + name; }
    std::string ReplayName(u32 n) const
    {
        return "REPLAY_" + std::string(mDisplay->mBattleMap->mName) + "_" + std::to_string(n) +
               ".rpf";
    }

    // The first record of the first own squad as the recording would give it at tick 0.
    SReplayRecord DeployRecord(u32 index)
    {
        const SBattleDisplaySlot* slot = Deployed(0)[index];
        SReplayRecord record = {};
        record.mSide = 0;
        record.mSlot = slot->mIndex;
        record.mOrderCount = 1;
        record.mOrders[0] = slot->squad->mOrders[0];
        record.mAggression = u8(slot->squad->mAggression);
        return record;
    }

    void WriteReplay(const char* name, const std::vector<SReplayRecord>& records)
    {
        const u32 count = u32(records.size());
        std::string bytes(reinterpret_cast<const char*>(&count), sizeof(count));
        bytes.append(reinterpret_cast<const char*>(records.data()),
                     records.size() * sizeof(SReplayRecord));
        WriteBytes(UserFile(name), bytes.data(), bytes.size());
    }

    test::TempFolder mFolder;
    float mSpeed = 1.0f;
    std::vector<u64> mChecksums;
};

TEST_F(ReplayTest, RecordingKeepsEveryChangeOfOrdersAggressionAndRunning)
{
    mDisplay->ResumeBattle(false);
    StartRecording();
    RunTo(1);
    // The first tick records every deployed squad of both sides.
    const size_t deployed = Deployed(0).size() + Deployed(1).size();
    ASSERT_EQ(mDisplay->mReplayRecords.size(), deployed);
    for (const SReplayRecord& record : mDisplay->mReplayRecords)
    {
        EXPECT_EQ(record.mTick, 0u);
    }
    RunTo(5);

    CBattleSquad* squad = Squad(0, 0);
    const u32 slot = Deployed(0)[0]->mIndex;
    // The records of the squad at a tick.
    auto recordsAt = [&](u32 tick)
    {
        std::vector<SReplayRecord> found;
        for (const SReplayRecord& record : mDisplay->mReplayRecords)
        {
            if (record.mTick == tick && record.mSide == 0 && record.mSlot == slot)
            {
                found.push_back(record);
            }
        }
        return found;
    };
    struct
    {
        const char* change;
        void (*apply)(CBattleSquad* squad);
    } cases[] = {
        {"aggression alone", [](CBattleSquad* s) { s->mAggression = (s->mAggression + 1) % 3; }},
        {"running alone", [](CBattleSquad* s) { s->mRunning = !s->mRunning; }},
        {"two order changes in one tick",
         [](CBattleSquad* s)
         {
             s->AddMoveOrder(s->mOrders[0].mEndPoint, false);
             s->mOrders[s->mOrderCount - 1].mEndPoint.x += 1;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        // A tick in which the model itself leaves the squad as it was.
        RunTo(Tick() + 1);
        while (!recordsAt(Tick() - 1).empty())
        {
            RunTo(Tick() + 1);
        }
        c.apply(squad);
        const u32 tick = Tick();
        const u32 aggression = squad->mAggression;
        const bool running = squad->mRunning;
        const u32 count = squad->mOrderCount;
        RunTo(tick + 1);
        const std::vector<SReplayRecord> records = recordsAt(tick);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].mAggression, aggression);
        EXPECT_EQ(records[0].mRunning, running ? 1 : 0);
        EXPECT_EQ(records[0].mOrderCount, std::min(count, REPLAY_ORDERS));
    }

    // An attack on squad 3 of side 1 is stored with its descriptor, side | slot << 16.
    SBattleDisplaySlot& target = mDisplay->mSlots[1][3];
    ASSERT_NE(target.squad, nullptr);
    ASSERT_TRUE(target.mInUse);
    squad->ClearOrders();
    squad->AddMoveOrder(target.squad->mOrders[0].mEndPoint, false);
    squad->mOrders[1].mAttack = 1;
    squad->mOrders[1].mTarget = mDisplay->mCombat->GetSquadRef(target.squad);
    const u32 tick = Tick();
    RunTo(tick + 1);
    const std::vector<SReplayRecord> attack = recordsAt(tick);
    ASSERT_EQ(attack.size(), 1u);
    ASSERT_GE(attack[0].mOrderCount, 2u);
    EXPECT_EQ(attack[0].mOrders[1].mTarget, 0x00030001u);
}

TEST_F(ReplayTest, TheUnloadWritesTheReplayUnderTheFirstFreeNumber)
{
    mDisplay->ResumeBattle(false);
    StartRecording();
    RunTo(3);
    const std::vector<SReplayRecord> recorded = mDisplay->mReplayRecords;
    ASSERT_FALSE(recorded.empty());
    WriteBytes(UserFile(ReplayName(0).c_str()), "x", 1);
    WriteBytes(UserFile(ReplayName(1).c_str()), "y", 1);
    const std::string name = ReplayName(2);
    const std::string first = ReplayName(0);
    mDisplay->UnloadBattle();
    const std::string bytes = ReadBytes(UserFile(name.c_str()));
    ASSERT_EQ(bytes.size(), 4 + recorded.size() * 660);
    u32 count = 0;
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, recorded.size());
    EXPECT_EQ(memcmp(bytes.data() + 4, recorded.data(), recorded.size() * 660), 0);
    EXPECT_EQ(ReadBytes(UserFile(first.c_str())), "x");
}

TEST_F(ReplayTest, NothingIsWrittenWithoutRecordingOrWhileAReplayPlays)
{
    mDisplay->ResumeBattle(false);
    RunTo(3);
    mDisplay->mReplayRecords.push_back(SReplayRecord{});
    const std::string name = ReplayName(0);
    mDisplay->mRecordingReplay = 0;
    mDisplay->SaveReplay();
    mDisplay->mRecordingReplay = 1;
    mDisplay->mReplayCursor = 0;
    mDisplay->SaveReplay();
    EXPECT_EQ(fopen(UserFile(name.c_str()).c_str(), "rb"), nullptr);
    mDisplay->mReplayCursor = NO_REPLAY;
    mDisplay->SaveReplay();
    EXPECT_EQ(ReadBytes(UserFile(name.c_str())).size(), 4u + 660u);
}

TEST_F(ReplayTest, ALoadedReplayRedeploysTheOwnSquadsAndAppliesEachRecordAtItsTick)
{
    // Tick 0 swaps the first two own squads' tiles; tick 150 gives the first a new order.
    SReplayRecord deploy = DeployRecord(0);
    SReplayRecord second = DeployRecord(1);
    const STilePoint moved = second.mOrders[0].mEndPoint;
    const STilePoint secondTile = deploy.mOrders[0].mEndPoint;
    deploy.mOrders[0].mEndPoint = moved;
    second.mOrders[0].mEndPoint = secondTile;
    deploy.mAggression = eAggressionAggressive;
    SReplayRecord later = DeployRecord(0);
    later.mTick = 150;
    later.mOrderCount = 2;
    later.mOrders[0].mEndPoint = moved;
    later.mOrders[1].mEndPoint = TowardMiddle(Squad(0, 0), 4);
    later.mRunning = 1;
    const u32 slot = deploy.mSlot;
    WriteReplay("hill.rpf", {deploy, second, DeployRecord(2), later});

    ASSERT_TRUE(mDisplay->LoadReplay("hill.rpf"));
    EXPECT_EQ(mDisplay->mReplayCursor, 3);
    SBattleDisplaySlot& own = mDisplay->mSlots[0][slot];
    ASSERT_TRUE(own.mInUse);
    EXPECT_EQ(own.mTile.x, moved.x);
    EXPECT_EQ(own.mTile.y, moved.y);
    const SBattleDisplaySlot& other = mDisplay->mSlots[0][second.mSlot];
    ASSERT_TRUE(other.mInUse);
    EXPECT_EQ(other.mTile.x, secondTile.x);
    EXPECT_EQ(other.mTile.y, secondTile.y);
    EXPECT_EQ(own.squad->mAggression, u32(eAggressionAggressive));

    mDisplay->ResumeBattle(false);
    RunTo(150);
    EXPECT_EQ(own.squad->mOrderCount, 1u) << "not before its tick";
    EXPECT_FALSE(own.squad->mRunning);
    RunTo(151);
    EXPECT_EQ(mDisplay->mReplayCursor, 4);
    EXPECT_TRUE(own.squad->mRunning);
    ASSERT_GE(own.squad->mOrderCount, 1u);
    EXPECT_EQ(own.squad->mOrders[own.squad->mOrderCount - 1].mEndPoint.x,
              later.mOrders[1].mEndPoint.x);
}

TEST_F(ReplayTest, AnOwnSquadTheRecordingNeverDeployedStaysOffTheMap)
{
    const u32 third = Deployed(0)[2]->mIndex;
    WriteReplay("two.rpf", {DeployRecord(0), DeployRecord(1)});
    ASSERT_TRUE(mDisplay->LoadReplay("two.rpf"));
    EXPECT_FALSE(mDisplay->mSlots[0][third].mInUse);
    EXPECT_EQ(Deployed(0).size(), 2u);
}

TEST_F(ReplayTest, BadFilesAreRefusedWholeAndNothingOfThemIsApplied)
{
    const SReplayRecord good = DeployRecord(0);
    const s32 across = mDisplay->mBattleMap->GetOrderTileWidth();
    struct TCase
    {
        const char* fault;
        void (*spoil)(SReplayRecord* record, s32 across);
    };
    const TCase cases[] = {
        {"side 2", [](SReplayRecord* r, s32) { r->mSide = 2; }},
        {"slot 20", [](SReplayRecord* r, s32) { r->mSlot = 20; }},
        {"an empty slot", [](SReplayRecord* r, s32) { r->mSlot = 19; }},
        {"33 orders", [](SReplayRecord* r, s32) { r->mOrderCount = 33; }},
        {"aggression 3", [](SReplayRecord* r, s32) { r->mAggression = 3; }},
        {"running 2", [](SReplayRecord* r, s32) { r->mRunning = 2; }},
        {"a tile beyond the map", [](SReplayRecord* r, s32 a) { r->mOrders[0].mEndPoint.x = a; }},
        {"a negative tile", [](SReplayRecord* r, s32) { r->mOrders[0].mEndPoint.y = -1; }},
        {"a target of side 2",
         [](SReplayRecord* r, s32)
         {
             r->mOrders[0].mAttack = 1;
             r->mOrders[0].mTarget = 2;
         }},
        {"a target of slot 20",
         [](SReplayRecord* r, s32)
         {
             r->mOrders[0].mAttack = 1;
             r->mOrders[0].mTarget = 1 | 20 << 16;
         }},
        {"a target in an empty slot",
         [](SReplayRecord* r, s32)
         {
             r->mOrders[0].mAttack = 1;
             r->mOrders[0].mTarget = 1 | 19 << 16;
         }},
    };
    ASSERT_EQ(mDisplay->mSlots[0][19].squad, nullptr);
    ASSERT_EQ(mDisplay->mSlots[1][19].squad, nullptr);
    const STilePoint before = Deployed(0)[0]->mTile;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.fault);
        SReplayRecord bad = good;
        c.spoil(&bad, across);
        // The bad record comes after a good one, which must not be applied either.
        WriteReplay("bad.rpf", {good, bad});
        test::LogCapture log;
        EXPECT_FALSE(mDisplay->LoadReplay("bad.rpf"));
        EXPECT_NE(log.Text().find("bad.rpf"), std::string::npos) << log.Text();
        EXPECT_TRUE(mDisplay->mReplayRecords.empty());
        EXPECT_EQ(mDisplay->mReplayCursor, NO_REPLAY);
        EXPECT_EQ(Deployed(0)[0]->mTile.x, before.x);
    }

    // Files whose size does not match their count, and a count beyond the limit.
    const u32 counts[] = {2, 0, MAX_REPLAY_RECORDS + 1};
    for (u32 count : counts)
    {
        std::string bytes(reinterpret_cast<const char*>(&count), 4);
        bytes.append(reinterpret_cast<const char*>(&good), sizeof(good));
        WriteBytes(UserFile("short.rpf"), bytes.data(), bytes.size());
        EXPECT_FALSE(mDisplay->LoadReplay("short.rpf")) << count;
    }
    WriteBytes(UserFile("tiny.rpf"), "ab", 2);
    EXPECT_FALSE(mDisplay->LoadReplay("tiny.rpf"));
    EXPECT_FALSE(mDisplay->LoadReplay("missing.rpf"));
    EXPECT_FALSE(mDisplay->LoadReplay("../bad.rpf"));
    EXPECT_EQ(mDisplay->mReplayCursor, NO_REPLAY);
}

// The battle that is replayed: orders, aggression and running changes at set ticks, recorded.
// The checksums of every tick are the result.
class ReplayDeterminismTest : public ReplayTest
{
protected:
    static std::string SelfPath()
    {
        char path[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        return length > 0 ? std::string(path, size_t(length)) : std::string();
    }

    // Each own squad attacks the nearest enemy squad; the archers stand and shoot.
    void Command(u32 tick)
    {
        RunTo(tick);
        std::vector<SBattleDisplaySlot*> own = Deployed(0);
        std::vector<SBattleDisplaySlot*> enemies = Deployed(1);
        for (u32 n = 0; n < own.size(); ++n)
        {
            CBattleSquad* squad = own[n]->squad;
            CBattleSquad* enemy = enemies[n % enemies.size()]->squad;
            if (squad->mDestroyed || enemy->mDestroyed)
            {
                continue;
            }
            squad->ClearOrders();
            squad->AddMoveOrder(enemy->mOrders[0].mEndPoint, false);
            squad->mOrders[squad->mOrderCount - 1].mAttack = 1;
            squad->mOrders[squad->mOrderCount - 1].mTarget = mDisplay->mCombat->GetSquadRef(enemy);
        }
    }
};

// Run again by itself with the folder in the environment, the test is the fresh process: it loads
// the replay written there and fights the battle again, writing the winner, the tick count and
// the checksum of every tick for the first run to compare.
TEST_F(ReplayDeterminismTest, AReplayedBattleRepeatsInAFreshProcess)
{
    if (getenv(CHILD_FOLDER_VARIABLE) != nullptr)
    {
        ASSERT_TRUE(mDisplay->LoadReplay(ReplayName(0).c_str()));
        mDisplay->ResumeBattle(false);
        RunTo(MAX_BATTLE_TICKS);
        std::ofstream out(UserFile(CHECKSUM_FILE));
        out << mDisplay->mCombat->mWinner << " " << Tick() << "\n";
        for (u64 value : mChecksums)
        {
            out << value << "\n";
        }
        return;
    }
    mDisplay->ResumeBattle(false);
    StartRecording();
    // A move before the attacks, aggression and running changed alone.
    CBattleSquad* first = Squad(0, 0);
    first->AddMoveOrder(TowardMiddle(first, 2), false);
    RunTo(40);
    first->mAggression = eAggressionAggressive;
    RunTo(60);
    first->mRunning = !first->mRunning;
    Command(90);
    RunTo(200);
    Squad(0, 1)->mRunning = true;
    Squad(0, Deployed(0).size() - 1)->mAggression = eAggressionPassive;
    RunTo(MAX_BATTLE_TICKS);
    const u32 winner = mDisplay->mCombat->mWinner;
    ASSERT_NE(winner, NO_WINNER) << "the battle ends within " << MAX_BATTLE_TICKS << " ticks";
    const u32 ticks = Tick();
    ASSERT_EQ(mChecksums.size(), size_t(ticks));
    const std::string name = ReplayName(0);
    mDisplay->UnloadBattle();
    ASSERT_FALSE(ReadBytes(UserFile(name.c_str())).empty());

    // The child runs this one test whole: a sharded run's settings, which it would inherit, would
    // give it a share of a one-test list (nothing, on every shard but the first).
    const std::string command =
        std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE ") +
        CHILD_FOLDER_VARIABLE + "='" + gUserFolder + "' '" + SelfPath() +
        "' --gtest_filter=ReplayDeterminismTest.AReplayedBattleRepeatsInAFreshProcess > '" +
        gUserFolder + "/child.log' 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << ReadBytes(gUserFolder + "/child.log");
    std::istringstream replayed(ReadBytes(UserFile(CHECKSUM_FILE)));
    u32 replayedWinner = NO_WINNER;
    u32 replayedTicks = 0;
    replayed >> replayedWinner >> replayedTicks;
    EXPECT_EQ(replayedWinner, winner);
    EXPECT_EQ(replayedTicks, ticks);
    std::vector<u64> all;
    u64 value = 0;
    while (replayed >> value)
    {
        all.push_back(value);
    }
    ASSERT_EQ(all.size(), size_t(ticks));
    for (size_t i = 0; i < all.size(); ++i)
    {
        ASSERT_EQ(all[i], mChecksums[i]) << "tick " << i;
    }
}
} // namespace
