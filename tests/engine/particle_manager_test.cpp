// The particle manager at run time on the null adapter: handles that survive other instances
// ending, effects that end or loop, emission rates per update, time windows, particles born
// along their emitter's segment with their definition's values that then age, fade, fall and
// die, and the reset.
#include "engine/scene.h"
#include "particle_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives one manager update by update and reads its instances and particle pools directly after
// each step. StartEffect takes one of two slots and returns a handle, Start also lays the segment
// on which particles are born, and Update emits and advances particles and ends or wraps effects
// whose time has passed their length. Type picks the pool: 1 goes to mAlpha, the default to
// mAdditive. Ended effects report their word through a callback into gEndedWords, which SetUp
// clears but each test has to hook up itself.
const char* const EFFECTS = R"(TEX0 add.tga
TEX1 blend.tga
[QUARTER]
Emission 0.25
[TWO_AND_A_HALF]
Emission 2.5
[STEADY]
LifeBase 200
[EMBER]
Emission 1
VelBase 0 0.5 0
SizeBase 3
SizeDelta 0.95
Gravity -0.05
LifeBase 4
LifeRand 0
RBase 200
GBase 100
BBase 50
ABase 250
AFadeBase -10
TexBase 3
Type 1
[WIDE]
Emission 1
VelBase 0 0 0
RRand 55
RBase 200
LifeBase 240
LifeRand 5
TexBase 2
TexRand 1
[NO_SPREAD]
LifeBase 7
LifeRand -1
RRand -1
[$QUARTER]
PARTICLE QUARTER
[$TWO_AND_A_HALF]
PARTICLE TWO_AND_A_HALF
[$STEADY]
PARTICLE STEADY
[$EMBER]
PARTICLE EMBER
[$WIDE]
PARTICLE WIDE
[$NO_SPREAD]
PARTICLE NO_SPREAD
[%ENDS]
EMITTER QUARTER
MAXTIME 2.0
LOOPS 0
[%RATES]
EMITTER QUARTER
EMITTER TWO_AND_A_HALF
[%HALF_OF_EVERY_SECOND]
EMITTER STEADY
STEADY0> 0.0
STEADY0< 0.5
MAXTIME 1.0
[%EMBER]
EMITTER EMBER
MAXTIME 0.1
LOOPS 0
[%WIDE]
EMITTER WIDE
[%NO_SPREAD]
EMITTER NO_SPREAD
[%TWO_AND_A_HALF]
EMITTER TWO_AND_A_HALF
)";

// The values are indices into mEffectDefs, so they must follow the order of the [% chunks in
// EFFECTS. The emitter chunks are ordered differently: TWO_AND_A_HALF is the second emitter but
// effect 6.
enum eEffect : u32
{
    eEffectEnds,
    eEffectRates,
    eEffectHalfOfEverySecond,
    eEffectEmber,
    eEffectWide,
    eEffectNoSpread,
    eEffectTwoAndAHalf,
};

std::vector<u32> gEndedWords;

void RecordEnd(u32 word)
{
    gEndedWords.push_back(word);
}

class ParticleManagerTest : public test::ParticleTest
{
protected:
    void SetUp() override
    {
        test::ParticleTest::SetUp();
        gEndedWords.clear();
        Load(EFFECTS, 2, 4096);
        // A fixed seed gives the same spreads on every run; the checks that each life occurs and
        // that both ends of the segment are nearly reached depend on it.
        mManager->mSeed = 1234;
    }
    // Starts the effect with its emitters along the segment.
    s32 Start(u32 effect, u32 word, D3DXVECTOR3 start, D3DXVECTOR3 end)
    {
        const s32 handle = mManager->StartEffect(effect, word);
        TEffectInstance* instance = mManager->GetEmitter(handle);
        EXPECT_NE(instance, nullptr);
        // EXPECT_NE does not leave the function, so the loop itself has to guard against a null
        // instance.
        for (u32 i = 0; instance != nullptr && i < instance->emitterCount; ++i)
        {
            memcpy(instance->states[i].start, &start.x, sizeof(float[3]));
            memcpy(instance->states[i].end, &end.x, sizeof(float[3]));
        }
        return handle;
    }
    u32 Born() const { return mManager->mAdditive->mCount + mManager->mAlpha->mCount; }
};

TEST_F(ParticleManagerTest, HandlesStayWithTheirEffectsWhileSlotsMove)
{
    CParticleManager* m = mManager.get();
    const s32 a = m->StartEffect(eEffectRates, 1);
    const s32 b = m->StartEffect(eEffectWide, 2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(m->StartEffect(eEffectRates, 3), -1) << "both slots run";
    // Stopping the first of two running effects leaves a gap that the last one fills. A pointer
    // from GetEmitter may therefore refer to another effect afterwards, while the handle still
    // finds its own.
    m->StopEffect(a);
    EXPECT_EQ(m->mActiveCount, 1u);
    EXPECT_EQ(m->GetEmitter(a), nullptr);
    ASSERT_NE(m->GetEmitter(b), nullptr);
    EXPECT_EQ(m->GetEmitter(b), &m->mInstances[0]) << "B now lives in slot 0";
    EXPECT_EQ(m->GetEmitter(b)->userWord, 2u);
    EXPECT_EQ(m->StartEffect(eEffectEnds, 4), 0) << "the lowest free handle";
    EXPECT_EQ(m->GetEmitter(0)->effect, u32(eEffectEnds));

    EXPECT_EQ(m->StartEffect(m->mEffectCount, 0), -1) << "an unknown effect";
    for (s32 invalid : {-1, 2, 1000})
    {
        m->StopEffect(invalid);
        EXPECT_EQ(m->GetEmitter(invalid), nullptr);
    }
    // a is 0, the handle given out again to ENDS above, so the first call stops ENDS and the
    // second meets a free handle. B is left running.
    m->StopEffect(a);
    m->StopEffect(a);
    EXPECT_EQ(m->mActiveCount, 1u) << "a free handle changes nothing";
    EXPECT_TRUE(gEndedWords.empty()) << "stopping calls no callback";
}

TEST_F(ParticleManagerTest, AnEffectThatDoesNotLoopEndsAfterItsLengthAndSaysSo)
{
    mManager->mEndCallback = RecordEnd;
    const s32 handle = Start(eEffectEnds, 77, {0, 0, 0}, {0, 0, 0});
    const s32 other = Start(eEffectRates, 5, {0, 0, 0}, {0, 0, 0});
    // The update after which the time first exceeds 2 s.
    float time = 0.0f;
    int last = 0;
    // The time is summed in the same float steps as in the manager, because 1/30 s is not exact
    // and sixty of them need not give 2. The comparison is strict, as an effect ends only once its
    // time is greater than its length.
    while (!(time > 2.0f))
    {
        time += PARTICLE_UPDATE_SECONDS;
        ++last;
    }
    for (int update = 1; update < last; ++update)
    {
        mManager->Update(PARTICLE_UPDATE_SECONDS);
    }
    ASSERT_NE(mManager->GetEmitter(handle), nullptr);
    EXPECT_TRUE(gEndedWords.empty());
    mManager->Update(PARTICLE_UPDATE_SECONDS);
    EXPECT_EQ(gEndedWords, std::vector<u32>{77});
    EXPECT_EQ(mManager->GetEmitter(handle), nullptr);
    ASSERT_NE(mManager->GetEmitter(other), nullptr) << "a looping effect runs on";
    EXPECT_EQ(mManager->GetEmitter(other), &mManager->mInstances[0]);
    EXPECT_EQ(mManager->mActiveCount, 1u);
}

TEST_F(ParticleManagerTest, AnEffectWhoseTimeLandsOnItsLengthRunsOneUpdateMore)
{
    // Half-second steps land exactly on the two seconds of ENDS and on each second of the
    // looping effect: at its length an effect has not passed it yet.
    mManager->mEndCallback = RecordEnd;
    const s32 ends = Start(eEffectEnds, 9, {0, 0, 0}, {0, 0, 0});
    const s32 loops = Start(eEffectHalfOfEverySecond, 4, {0, 0, 0}, {0, 0, 0});
    // Halves add up exactly in a float. ENDS reaches 2.0 after four steps; the looping effect goes
    // 0.5, 1.0, 0.5, 1.0, since 1.5 wraps by losing the length of 1 and not by starting again at
    // 0.
    for (int update = 0; update < 4; ++update)
    {
        mManager->Update(0.5f);
    }
    ASSERT_NE(mManager->GetEmitter(ends), nullptr);
    EXPECT_EQ(mManager->GetEmitter(ends)->time, 2.0f);
    EXPECT_TRUE(gEndedWords.empty());
    EXPECT_EQ(mManager->GetEmitter(loops)->time, 1.0f) << "not yet wrapped";
    mManager->Update(0.5f);
    EXPECT_EQ(gEndedWords, std::vector<u32>{9});
    EXPECT_EQ(mManager->GetEmitter(ends), nullptr);
    ASSERT_NE(mManager->GetEmitter(loops), nullptr);
    EXPECT_EQ(mManager->GetEmitter(loops)->time, 0.5f);
}

TEST_F(ParticleManagerTest, EmissionIsPerUpdateAndFractionsAccumulate)
{
    // Quarters add up to a whole particle at every fourth update; 2.5 gives 2 and carries 0.5, so
    // the next update gives 3. Both rates are exact in binary, so rounding cannot shift a birth.
    const struct
    {
        u32 mEffect;
        std::vector<u32> mBorn;
    } cases[] = {{eEffectEnds, {0, 0, 0, 1, 0, 0, 0, 1}},
                 {eEffectTwoAndAHalf, {2, 3, 2, 3, 2, 3, 2, 3}}};
    for (const auto& c : cases)
    {
        // Removes the previous case's instance and particles, so the counts below belong to one
        // effect.
        mManager->Reset();
        Start(c.mEffect, 0, {0, 0, 0}, {0, 0, 0});
        std::vector<u32> born;
        for (size_t update = 0; update < c.mBorn.size(); ++update)
        {
            const u32 before = mManager->mAdditive->mCount;
            mManager->Update(PARTICLE_UPDATE_SECONDS);
            born.push_back(mManager->mAdditive->mCount - before);
        }
        EXPECT_EQ(born, c.mBorn) << "effect " << c.mEffect;
    }
}

TEST_F(ParticleManagerTest, ALoopingEffectEmitsInItsWindowOfEverySecond)
{
    Start(eEffectHalfOfEverySecond, 0, {0, 0, 0}, {0, 0, 0});
    int emittingUpdates[3] = {};
    for (int update = 0; update < 90; ++update)
    {
        // Read before the update, because emission is decided on the time at which the update
        // starts.
        const float time = mManager->GetEmitter(0)->time;
        const u32 before = mManager->mAdditive->mCount;
        mManager->Update(PARTICLE_UPDATE_SECONDS);
        const bool emitted = mManager->mAdditive->mCount > before;
        EXPECT_EQ(emitted, time <= 0.5f) << "update " << update << " at " << time << " s";
        emittingUpdates[update / 30] += emitted ? 1 : 0;
        EXPECT_LE(mManager->GetEmitter(0)->time, 1.0f) << "the time wraps at the length";
    }
    for (int second : emittingUpdates)
    {
        // Times 0/30 to 15/30 make 16 emitting updates. Float rounding and the remainder kept at
        // each wrap can shift this by one, hence 15 to 17.
        EXPECT_GE(second, 15) << "half of every second";
        EXPECT_LE(second, 17);
    }
}

TEST_F(ParticleManagerTest, ParticlesAreBornAlongTheSegmentWithTheirDefinitionsValues)
{
    // All three coordinates must come from one random position: at x = 2.5, t is 0.25, so y must
    // be -5 and z 10.
    Start(eEffectWide, 0, {0, 0, 0}, {10, -20, 40});
    float lowest = 1.0f;
    float highest = 0.0f;
    u32 lives[256] = {};
    for (int update = 0; update < 200; ++update)
    {
        mManager->Update(PARTICLE_UPDATE_SECONDS);
        // The newest particle, advanced once since its birth (none has died yet).
        const CParticleBuffer* pool = mManager->mAdditive;
        ASSERT_GT(pool->mCount, 0u);
        // New particles go to the end of the pool, and with lives of at least 240 updates none
        // dies during these 200, so the last entry is one just born.
        const TParticle& p = pool->mParticles[pool->mCount - 1];
        const float t = p.x / 10.0f;
        EXPECT_NEAR(p.y, -20.0f * t, 1e-3f);
        EXPECT_NEAR(p.z, 40.0f * t, 1e-3f);
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
        ++lives[p.life];
        const u32 red = (p.colour >> 16) & 0xFF;
        EXPECT_GE(red, 200u);
        EXPECT_EQ(p.colour & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(p.colour >> 24, 0u);
        // TexBase 2 with TexRand 1 picks tile 2 or 3, and frames count eight to a tile: 16 or 24.
        EXPECT_TRUE(p.frame == 16 || p.frame == 24) << p.frame;
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.1f) << "the whole segment is used";
    EXPECT_GT(highest, 0.9f);
    // Life 240 to 245 at birth, one less after the update that bore it.
    for (u32 life = 0; life < 256; ++life)
    {
        if (life < 239 || life > 244)
        {
            EXPECT_EQ(lives[life], 0u) << "life " << life;
        }
        else
        {
            EXPECT_GT(lives[life], 0u) << "life " << life;
        }
    }
}

TEST_F(ParticleManagerTest, ParticlesAgeFadeFallAndDie)
{
    mManager->mEndCallback = RecordEnd;
    Start(eEffectEmber, 9, {5, 6, 7}, {5, 6, 7});
    mManager->Update(PARTICLE_UPDATE_SECONDS);
    ASSERT_EQ(mManager->mAlpha->mCount, 1u) << "type 1 goes to the alpha-blended pool";
    EXPECT_EQ(mManager->mAdditive->mCount, 0u);
    TParticle& p = mManager->mAlpha->mParticles[0];
    // Born: speed 0.5 x 512 up and none sideways, gravity -0.05 x 512 = -25.6, size
    // 3 x 128, growth 0.95 x 256 = 243.2, frame of tile 3; then advanced once.
    EXPECT_EQ(p.vx, 0);
    // Conversion to whole numbers cuts toward zero: -25.6 becomes -25, not -26, and 243.2 becomes
    // 243, so the size is 384 x 243 / 256, cut to 364.
    EXPECT_EQ(p.vy, 256 - 25);
    EXPECT_EQ(p.gravity, -25);
    EXPECT_EQ(p.sizeFactor, 243);
    EXPECT_EQ(p.size, (384 * 243) >> 8);
    EXPECT_EQ(p.frame, 24);
    EXPECT_EQ(p.frameStep, 0);
    EXPECT_EQ(p.fade[3], -10);
    EXPECT_EQ(p.colour, 0xF0C86432u) << "alpha 250 faded once by 10";
    EXPECT_EQ(p.life, 3);
    EXPECT_EQ(p.x, 5.0f);
    // The particle moves before gravity changes its speed: the step is 256 / 512 = 0.5, not 231 /
    // 512.
    EXPECT_EQ(p.y, 6.5f);

    mManager->Update(PARTICLE_UPDATE_SECONDS);
    mManager->Update(PARTICLE_UPDATE_SECONDS);
    EXPECT_EQ(gEndedWords, std::vector<u32>{9}) << "the effect ended after 0.1 s";
    EXPECT_EQ(mManager->mActiveCount, 0u);
    // One particle per update, so three show that the update that ended the effect still emitted.
    ASSERT_EQ(mManager->mAlpha->mCount, 3u) << "its particles live on";
    // The first one rose ever more slowly and faded.
    const TParticle& first = mManager->mAlpha->mParticles[0];
    EXPECT_EQ(first.vy, 256 - 3 * 25);
    EXPECT_FLOAT_EQ(first.y, 6.0f + (256.0f + 231.0f + 206.0f) / 512.0f);
    EXPECT_EQ(first.colour >> 24, 250u - 30u);
    // The youngest was born in the third update and has three of its four updates left, so five
    // more outlast them all.
    for (int update = 0; update < 5; ++update)
    {
        mManager->Update(PARTICLE_UPDATE_SECONDS);
    }
    EXPECT_EQ(mManager->mAlpha->mCount, 0u) << "life 4: all gone";
}

TEST_F(ParticleManagerTest, ASpreadOfMinusOneAddsNothing)
{
    // A spread of n has n + 1 outcomes, so -1 leaves none to choose from. Life must stay 7, seen
    // as 6 after one update, and red 255.
    Start(eEffectNoSpread, 0, {0, 0, 0}, {0, 0, 0});
    mManager->Update(PARTICLE_UPDATE_SECONDS);
    ASSERT_EQ(mManager->mAdditive->mCount, 1u);
    EXPECT_EQ(mManager->mAdditive->mParticles[0].life, 6);
    EXPECT_EQ((mManager->mAdditive->mParticles[0].colour >> 16) & 0xFF, 255u);
}

TEST_F(ParticleManagerTest, ResetDropsEveryInstanceAndParticle)
{
    Start(eEffectRates, 0, {0, 0, 0}, {0, 0, 0});
    Start(eEffectEmber, 0, {0, 0, 0}, {0, 0, 0});
    // Set before Reset, so that an end reported by it would be recorded.
    mManager->mEndCallback = RecordEnd;
    mManager->Update(PARTICLE_UPDATE_SECONDS);
    ASSERT_GT(mManager->mAdditive->mCount, 0u);
    ASSERT_GT(mManager->mAlpha->mCount, 0u);
    mManager->Reset();
    EXPECT_EQ(mManager->mActiveCount, 0u);
    EXPECT_EQ(mManager->GetEmitter(0), nullptr);
    EXPECT_EQ(mManager->GetEmitter(1), nullptr);
    EXPECT_TRUE(gEndedWords.empty());
    const TD3D9Counters before = D3D9GetCounters(D3D());
    D3DXMATRIX view = gIdentityMatrix;
    mManager->Render(mDevice, &view);
    EXPECT_EQ(D3D9GetCounters(D3D()).drawCalls, before.drawCalls) << "nothing is drawn";
    EXPECT_EQ(mManager->StartEffect(eEffectRates, 0), 0);
}
} // namespace
