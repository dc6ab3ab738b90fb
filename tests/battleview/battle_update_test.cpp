// The battle display's update on the bundled ford crossing: model ticks against the game speed
// with the fraction carried over, none on frames without a UI tick or while paused, at most one
// UI tick a frame through the UI manager, the battle clock, the winner's countdown (and none
// under MovieMode), the event queue drained and a bad event refused, and the camera line of an
// input recording.
#include "battle_display_fixture.h"

#include "battle/combat_event.h"
#include "platform/win32/time.h"

#include <cstdio>

namespace
{
class UpdateTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mDisplay->ResumeBattle(false);
        mSpeed = gBattleSpeed;
    }
    void TearDown() override
    {
        gBattleSpeed = mSpeed;
        gDebugMode = 0;
        test::BattleDisplayTest::TearDown();
    }

    // The model ticks each of the UI ticks ran.
    std::vector<u32> TicksPerUITick(u32 uiTicks)
    {
        std::vector<u32> ticks;
        for (u32 i = 0; i < uiTicks; ++i)
        {
            const u32 before = mDisplay->mCombat->mTick;
            mDisplay->Update(true, true);
            ticks.push_back(mDisplay->mCombat->mTick - before);
        }
        return ticks;
    }

    float mSpeed = 1.0f;
};

struct TSpeedCase
{
    float speed;
    std::vector<u32> ticks;
};

TEST_F(UpdateTest, ModelTicksFollowTheGameSpeed)
{
    const TSpeedCase cases[] = {{1.0f, {1, 1, 1, 1}},
                                {0.5f, {0, 1, 0, 1}},
                                {2.0f, {2, 2, 2, 2}},
                                {2.5f, {2, 3, 2, 3}},
                                {0.0f, {0, 0, 0, 0}}};
    for (const TSpeedCase& c : cases)
    {
        SCOPED_TRACE(c.speed);
        gBattleSpeed = c.speed;
        mDisplay->mTickAccumulator = 0.0f;
        EXPECT_EQ(TicksPerUITick(4), c.ticks);
    }
}

TEST_F(UpdateTest, FramesWithoutAUITickRunNoModelTick)
{
    const u32 tick = mDisplay->mCombat->mTick;
    const float clock = mDisplay->mBattleClock;
    for (int i = 0; i < 5; ++i)
    {
        mDisplay->Update(true, false);
        mDisplay->Update(false, false);
    }
    EXPECT_EQ(mDisplay->mCombat->mTick, tick);
    EXPECT_EQ(mDisplay->mBattleClock, clock);
    mDisplay->Update(false, true);
    EXPECT_EQ(mDisplay->mCombat->mTick, tick + 1);
    EXPECT_FLOAT_EQ(mDisplay->mBattleClock, clock + 1.0f / 30.0f);
}

TEST_F(UpdateTest, PausedBattleHoldsTicksAndCountdown)
{
    mDisplay->PauseBattle(false);
    mDisplay->mEndCountdown = 5;
    const u32 tick = mDisplay->mCombat->mTick;
    TicksPerUITick(3);
    EXPECT_EQ(mDisplay->mCombat->mTick, tick);
    EXPECT_EQ(mDisplay->mEndCountdown, 5);
    // The deployment phase runs no model tick either.
    mDisplay->mPhase = eBattlePhaseDeploy;
    TicksPerUITick(2);
    EXPECT_EQ(mDisplay->mCombat->mTick, tick);
}

// Ctrl and W in debug mode decide the battle; the countdown starts at BattleWinDelay and already
// drops in the deciding UI tick.
TEST_F(UpdateTest, DecidedBattleCountsDownToTheEnd)
{
    struct TCase
    {
        s32 delay;
        bool shift;
        u32 winner;
        s32 afterDeciding;
    };
    const TCase cases[] = {{40, false, 0, 39}, {40, true, 1, 39}, {1, false, 0, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.delay);
        gTweaks[eTweakBattleWinDelay] = c.delay;
        mDisplay->mResult = NO_RESULT;
        mDisplay->mEndCountdown = -1;
        gDebugMode = 1;
        gKeys[VK_CONTROL].down = 1;
        gKeys[u8('W')].down = 1;
        gKeys[VK_SHIFT].down = c.shift ? 1 : 0;
        mDisplay->Update(true, true);
        ResetKeyTable();
        EXPECT_EQ(mDisplay->mResult, c.winner);
        EXPECT_EQ(mDisplay->mCombat->mWinner, c.winner);
        EXPECT_EQ(mDisplay->mEndCountdown, c.afterDeciding);
        // The result is kept once; later ticks only count down.
        mDisplay->Update(true, true);
        EXPECT_EQ(mDisplay->mResult, c.winner);
        EXPECT_EQ(mDisplay->mEndCountdown, c.afterDeciding > 0 ? c.afterDeciding - 1 : 0);
    }
}

TEST_F(UpdateTest, MovieModeKeepsADecidedBattleRunning)
{
    gTweaks[eTweakMovieMode] = 1;
    gDebugMode = 1;
    gKeys[VK_CONTROL].down = 1;
    gKeys[u8('W')].down = 1;
    mDisplay->Update(true, true);
    EXPECT_EQ(mDisplay->mResult, NO_RESULT);
    EXPECT_EQ(mDisplay->mEndCountdown, -1);
}

TEST_F(UpdateTest, EventsAreDrainedEachUITick)
{
    CBattleSquad* squad = mDisplay->mSlots[1][0].squad;
    mDisplay->mCombat->AddEvent(eEventSquadShaken, squad, nullptr, 0);
    mDisplay->mCombat->AddEvent(eEventManKilled, squad, &squad->mUnits[0], 1);
    mDisplay->Update(true, true);
    EXPECT_EQ(mDisplay->mCombat->mEventCount, 0u);
}

TEST_F(UpdateTest, UnknownEventStopsTheProgram)
{
    EXPECT_DEATH(
        {
            mDisplay->mCombat->AddEvent(9, mDisplay->mSlots[1][0].squad, nullptr, 0);
            mDisplay->DrainCombatEvents();
        },
        "Invalid Combat Event.... 9");
}

TEST_F(UpdateTest, RecordingWritesOneCameraLinePerUITick)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    gRecordFile = file;
    gRecording = 1;
    // A look-at point inside the camera's band and the mouse away from the scrolling edges, so
    // the camera input leaves the values as they are.
    gMousePos->x = 512;
    gMousePos->y = 400;
    mDisplay->mLookAt[0] = 2048.0f;
    mDisplay->mLookAt[1] = 8.0f;
    mDisplay->mLookAt[2] = -2048.0f;
    mDisplay->mCameraYaw = 90.0f;
    mDisplay->mZoom = 0.25f;
    mDisplay->Update(true, true);
    mDisplay->Update(true, false);
    mDisplay->Update(false, true);
    gRecording = 0;
    gRecordFile = nullptr;
    rewind(file);
    char text[512] = {};
    const size_t read = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    const std::string lines(text, read);
    const std::string tick = std::to_string(gUIManager->mTickCount);
    const std::string line =
        "1 " + tick + " 2048.000000 8.000000 -2048.000000  90.000000  0.250000 \n";
    EXPECT_EQ(lines, line + line);
}

// A screen of the UI manager that hands its frame update to the display under test.
class CUpdateRelay : public CUIObject
{
public:
    CUpdateRelay() : CUIObject(RELAY_ID, nullptr) {}
    void Update(bool active, bool ticked) override
    {
        if (sDisplay != nullptr)
        {
            sDisplay->Update(active, ticked);
        }
    }
    static constexpr u32 RELAY_ID = 0x7e57beef;
    inline static CBattleDisplay* sDisplay = nullptr;
};

// The UI manager runs at most one 33 ms UI tick a frame, so a slow frame runs one model tick.
TEST_F(UpdateTest, SlowFramesRunOneUITickEach)
{
    static u64 now = 0;
    now = 5000000;
    SetClockSource([]() { return now; });
    if (gUIManager->FindScreenById(CUpdateRelay::RELAY_ID) == nullptr)
    {
        gUIManager->AddScreen(new CUpdateRelay(), 0, 0);
    }
    CUpdateRelay::sDisplay = mDisplay;
    gUIManager->ShowScreenById(s32(CUpdateRelay::RELAY_ID), true);
    gUIManager->Update();
    const u32 tick = mDisplay->mCombat->mTick;
    for (int frame = 0; frame < 4; ++frame)
    {
        now += 100000;
        gUIManager->Update();
    }
    EXPECT_EQ(mDisplay->mCombat->mTick, tick + 4);
    // A frame closer to the last than a UI tick runs none.
    now += 10000;
    gUIManager->Update();
    EXPECT_EQ(mDisplay->mCombat->mTick, tick + 4);
    gUIManager->HideScreenById(s32(CUpdateRelay::RELAY_ID));
    CUpdateRelay::sDisplay = nullptr;
    SetClockSource(nullptr);
}
} // namespace
