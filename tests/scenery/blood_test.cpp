// The blood layer on the null adapter: a fresh wound's drops and splash (also over random old
// drops in a full pool), the hit records and their six newest samples, their ageing on UI ticks
// only and their removal five ticks after the last sample, and the ribbons drawn a segment
// between each two samples, in batches of 256 quads; in the depth pass of a movie the ribbons
// are shaded by their depth, white behind the camera.
#include "common/test_support.h"
#include "engine/null_device.h"
#include "engine/particle_buffer.h"
#include "engine/squad.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/game_random.h"
#include "kernel/tweak.h"
#include "scenery/blood_render.h"
#include "scenery/smoke_sprites.h"
#include "scenery/ui_ticks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
bool gTicked = false;

struct TRibbonVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};

class BloodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        InitVoxtar();
        gUITickedHook = [] { return gTicked; };
        gTicked = false;
        gRandomSeed = 4242;
        mBlood = std::make_unique<CBloodRender>(mDevice.operator->());
        mSquad.Init(8);
    }
    void TearDown() override
    {
        mBlood.reset();
        mSquad.Free();
        gUITickedHook = nullptr;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }

    // A sample whose point A is (x, 50, z) and B a little below it.
    void Add(float x, u32 man = 0, float z = 0.0f)
    {
        float points[BLOOD_SAMPLE_POINTS][3] = {{x, 50.0f, z}, {x, 40.0f, z}};
        mBlood->AddBlood(points, &mSquad, man);
    }
    void Tick()
    {
        gTicked = true;
        mBlood->Update();
        gTicked = false;
    }
    TD3D9Counters Draw()
    {
        const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
        mDevice.D3D()->BeginScene();
        mBlood->Render();
        mDevice.D3D()->EndScene();
        TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
        after.drawCalls -= before.drawCalls;
        after.primitives -= before.primitives;
        return after;
    }

    test::ScopedWorkingFolder mWorking{VANDRE_DATA_DIR};
    test::NullDevice mDevice;
    std::unique_ptr<CBloodRender> mBlood;
    CVSquad mSquad;
};
} // namespace

TEST_F(BloodTest, TheLayerLoadsItsTexturesAndBuffers)
{
    EXPECT_NE(mBlood->mVertexBuffer, nullptr);
    ASSERT_NE(mBlood->mRibbonTexture, nullptr);
    EXPECT_EQ(mBlood->mRibbonTexture->mWidth, 256u);
    ASSERT_NE(mBlood->mDrops->mPage, nullptr);
    EXPECT_EQ(mBlood->mDrops->mPage->mWidth, 128u);
    EXPECT_EQ(mBlood->mDrops->mCapacity, BLOOD_DROP_CAPACITY);
    EXPECT_TRUE(mBlood->mDrops->mAlphaTest);
}

TEST_F(BloodTest, OneSampleDrawsNoRibbonAndTheNextDrawsOneSegment)
{
    Add(10.0f);
    ASSERT_EQ(mBlood->mHits.NumElements(), 1u);
    EXPECT_EQ(mBlood->mHits[0].count, 1u);
    EXPECT_EQ(Draw().drawCalls, 0u);
    Tick();
    Add(20.0f);
    ASSERT_EQ(mBlood->mHits.NumElements(), 1u);
    EXPECT_EQ(mBlood->mHits[0].count, 2u);
    const TD3D9Counters drawn = Draw();
    EXPECT_EQ(drawn.drawCalls, 1u);
    EXPECT_EQ(drawn.primitives, 2u);
    // The segment runs from the newest sample (u 0) to the older one (u 1/8), A at the top of
    // its row (count - 2 + age 0 = row 0) and B at its bottom.
    void* data = nullptr;
    ASSERT_EQ(mBlood->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const TRibbonVertex*>(data);
    EXPECT_FLOAT_EQ(v[0].x, 20.0f);
    EXPECT_FLOAT_EQ(v[0].y, 50.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[1].y, 40.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.125f);
    EXPECT_FLOAT_EQ(v[2].x, 10.0f);
    EXPECT_FLOAT_EQ(v[2].u, 0.125f);
    EXPECT_FLOAT_EQ(v[5].x, 10.0f);
    EXPECT_FLOAT_EQ(v[5].y, 50.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    mBlood->mVertexBuffer->Unlock();
}

TEST_F(BloodTest, TheDepthPassShadesRibbonsByDepthAndWhiteBehindTheCamera)
{
    // Clip z is the world z: a sample at z 500 of a depth value 1000 is grey 127, one behind the
    // camera (negative z) is white.
    D3DXMatrixIdentity(&gBattleViewProjection);
    gTweaks[eTweakMovieDepthRender] = 1;
    gTweaks[eTweakMovieDepthValue] = 1000;
    Add(10.0f, 0, 500.0f);
    Add(20.0f, 1, -30.0f);
    Tick();
    Add(11.0f, 0, 500.0f);
    Add(21.0f, 1, -30.0f);
    const TD3D9Counters drawn = Draw();
    gTweaks[eTweakMovieDepthRender] = 0;
    gTweaks[eTweakMovieDepthValue] = 0;
    ASSERT_EQ(drawn.primitives, 4u);
    void* data = nullptr;
    ASSERT_EQ(mBlood->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const TRibbonVertex*>(data);
    for (int i = 0; i < 12; ++i)
    {
        const bool behind = v[i].z < 0.0f;
        EXPECT_EQ(v[i].colour, behind ? 0xFFFFFFFFu : 0xFF7F7F7Fu) << i;
    }
    EXPECT_TRUE(v[0].z < 0.0f || v[6].z < 0.0f) << "both ribbons were drawn";
    mBlood->mVertexBuffer->Unlock();
}

TEST_F(BloodTest, ASeventhSampleDropsTheOldest)
{
    for (int i = 0; i < 7; ++i)
    {
        Add(float(i));
    }
    ASSERT_EQ(mBlood->mHits.NumElements(), 1u);
    const TBloodHit& hit = mBlood->mHits[0];
    EXPECT_EQ(hit.count, BLOOD_SAMPLES);
    EXPECT_FLOAT_EQ(hit.samples[0].points[0][0], 6.0f);
    EXPECT_FLOAT_EQ(hit.samples[5].points[0][0], 1.0f);
    // Five segments.
    EXPECT_EQ(Draw().primitives, 10u);
}

TEST_F(BloodTest, AFreshWoundSpraysDropsAndASplashAndClearsItsFlag)
{
    mSquad.mManFlags[2] = SQUAD_MAN_FRESH_WOUND | SQUAD_MAN_BLOOD_HALF | SQUAD_MAN_HIDE_SHIELD;
    Add(100.0f, 2, -30.0f);
    EXPECT_EQ(mSquad.mManFlags[2], SQUAD_MAN_BLOOD_HALF | SQUAD_MAN_HIDE_SHIELD);
    const CParticleBuffer& pool = *mBlood->mDrops;
    ASSERT_GE(pool.mCount, 11u);
    ASSERT_LE(pool.mCount, 26u);
    for (u32 i = 0; i < pool.mCount; ++i)
    {
        const TParticle& p = pool.mParticles[i];
        EXPECT_FLOAT_EQ(p.x, 100.0f);
        EXPECT_FLOAT_EQ(p.y, 50.0f);
        EXPECT_FLOAT_EQ(p.z, -30.0f);
        EXPECT_EQ(p.life, 15);
        EXPECT_EQ(p.colour, 0xFFFFFFFFu);
        const bool splash = i + 1 == pool.mCount;
        EXPECT_EQ(p.size, splash ? 975 : 550) << i;
        EXPECT_EQ(p.gravity, splash ? 0 : -70) << i;
        for (s16 speed : {p.vx, p.vy, p.vz})
        {
            EXPECT_GE(speed, -512);
            EXPECT_LE(speed, 511);
            if (splash)
            {
                EXPECT_EQ(speed, 0);
            }
        }
    }
    // No new wound, no new drops: only the sample is recorded.
    const u32 drops = pool.mCount;
    Add(100.0f, 2, -30.0f);
    EXPECT_EQ(pool.mCount, drops);
    EXPECT_EQ(mBlood->mHits[0].count, 2u);
}

TEST_F(BloodTest, AFullPoolTakesTheDropsOverRandomOldOnes)
{
    CParticleBuffer& pool = *mBlood->mDrops;
    TParticle old = {};
    old.life = 100;
    for (u32 i = 0; i < pool.mCapacity; ++i)
    {
        pool.AddParticle(old);
    }
    mSquad.mManFlags[0] = SQUAD_MAN_FRESH_WOUND;
    Add(77.0f);
    EXPECT_EQ(pool.mCount, pool.mCapacity);
    u32 replaced = 0;
    for (u32 i = 0; i < pool.mCount; ++i)
    {
        replaced += pool.mParticles[i].x == 77.0f;
    }
    // 10 to 25 drops and the splash, fewer only where two landed on one slot.
    EXPECT_GE(replaced, 8u);
    EXPECT_LE(replaced, 26u);
}

TEST_F(BloodTest, RecordsAgeOnUITicksOnlyAndGoFiveTicksAfterTheirLastSample)
{
    Add(1.0f, 0);
    Add(2.0f, 1);
    Add(3.0f, 1);
    // Frames without a UI tick age nothing (the drops still move).
    for (int i = 0; i < 10; ++i)
    {
        mBlood->Update();
    }
    EXPECT_EQ(mBlood->mHits[0].ages[0], 0);
    for (int tick = 1; tick <= 3; ++tick)
    {
        Tick();
    }
    EXPECT_EQ(mBlood->mHits[1].ages[0], 3);
    EXPECT_EQ(mBlood->mHits[1].ages[1], 3);
    Add(4.0f, 1);
    Tick();
    // Man 0's newest sample is 4 ticks old; the next tick removes his record and man 1's moves
    // up.
    ASSERT_EQ(mBlood->mHits.NumElements(), 2u);
    Tick();
    ASSERT_EQ(mBlood->mHits.NumElements(), 1u);
    EXPECT_EQ(mBlood->mHits[0].man, 1u);
    EXPECT_EQ(mBlood->mHits[0].ages[0], 2);
    EXPECT_EQ(mBlood->mHits[0].ages[1], 5);
    // The ribbon runs down the texture with its age: row count - 2 + age 0.
    Draw();
    void* data = nullptr;
    ASSERT_EQ(mBlood->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_FLOAT_EQ(static_cast<const TRibbonVertex*>(data)[0].v, (3 - 2 + 2) / 8.0f);
    mBlood->mVertexBuffer->Unlock();
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(mBlood->mHits.NumElements(), 0u);
}

TEST_F(BloodTest, ManyRibbonsAreDrawnInBatchesOf256Quads)
{
    // 60 men of six samples each: 300 segments.
    CVSquad squads[8];
    for (CVSquad& squad : squads)
    {
        squad.Init(8);
    }
    for (int sample = 0; sample < 6; ++sample)
    {
        for (int m = 0; m < 60; ++m)
        {
            float points[BLOOD_SAMPLE_POINTS][3] = {{float(m), 50.0f, float(sample)},
                                                    {float(m), 40.0f, float(sample)}};
            mBlood->AddBlood(points, &squads[m / 8], u32(m % 8));
        }
    }
    ASSERT_EQ(mBlood->mHits.NumElements(), 60u);
    const TD3D9Counters drawn = Draw();
    EXPECT_EQ(drawn.drawCalls, 2u);
    EXPECT_EQ(drawn.primitives, 600u);
    for (CVSquad& squad : squads)
    {
        squad.Free();
    }
}
