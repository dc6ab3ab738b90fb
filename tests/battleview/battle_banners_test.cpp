// Squad banners, projectiles and dust on the bundled ford crossing: the banner carrier chosen
// nearest the living men's centre and kept while he lives, the banner's glide of at most a square
// a model tick, a dead squad's banner going to the squad's place, the alarm texture of shaken
// (blinking) and routed squads, the arrow mesh of the battle's load, and the dust sprites the
// model's dust hook adds with the Dust tweaks' spread.
#include "battle_display_fixture.h"

#include "battle/battle_view_hooks.h"
#include "battle/unit.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "kernel/game_random.h"
#include "scenery/smoke_sprites.h"

#include <cmath>

namespace
{
class BannersTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mSlot = Deployed(0).front();
    }

    CBattleSquad* Squad() { return mSlot->squad; }

    // The living man nearest the centre of the living men, the first of equals.
    s32 NearestToCentre()
    {
        float centre[2] = {};
        u32 living = 0;
        for (u32 m = 0; m < Squad()->mNumUnits; ++m)
        {
            if (Squad()->mUnits[m].IsAlive())
            {
                centre[0] += Squad()->mUnits[m].mPosition[0];
                centre[1] += Squad()->mUnits[m].mPosition[1];
                ++living;
            }
        }
        centre[0] /= float(living);
        centre[1] /= float(living);
        s32 best = -1;
        float bestDistance = 0.0f;
        for (u32 m = 0; m < Squad()->mNumUnits; ++m)
        {
            const CUnit& man = Squad()->mUnits[m];
            const float dx = man.mPosition[0] - centre[0];
            const float dy = man.mPosition[1] - centre[1];
            if (man.IsAlive() && (best < 0 || dx * dx + dy * dy < bestDistance))
            {
                best = s32(m);
                bestDistance = dx * dx + dy * dy;
            }
        }
        return best;
    }

    SBattleDisplaySlot* mSlot = nullptr;
};

TEST_F(BannersTest, TheCarrierIsTheManNearestTheCentreAndStaysWhileHeLives)
{
    mSlot->mBannerMan = -1;
    float target[2] = {};
    ASSERT_TRUE(mDisplay->FindBannerMan(mSlot, target));
    const s32 first = NearestToCentre();
    EXPECT_EQ(mSlot->mBannerMan, first);
    EXPECT_EQ(target[0], Squad()->mUnits[first].mPosition[0]);
    EXPECT_EQ(target[1], Squad()->mUnits[first].mPosition[1]);

    // He keeps it though another man now stands nearer the centre.
    Squad()->mUnits[first].mPosition[0] += 3.0f;
    ASSERT_TRUE(mDisplay->FindBannerMan(mSlot, target));
    EXPECT_EQ(mSlot->mBannerMan, first);
    EXPECT_EQ(target[0], Squad()->mUnits[first].mPosition[0]);

    // When he dies the nearest living man takes it.
    Squad()->mUnits[first].mState = eUnitDead;
    ASSERT_TRUE(mDisplay->FindBannerMan(mSlot, target));
    EXPECT_NE(mSlot->mBannerMan, first);
    EXPECT_EQ(mSlot->mBannerMan, NearestToCentre());
}

TEST_F(BannersTest, TheBannerGlidesAtMostASquareAModelTick)
{
    mSlot->mBannerMan = -1;
    float target[2] = {};
    ASSERT_TRUE(mDisplay->FindBannerMan(mSlot, target));
    // Four and a half squares off along x: three ticks move it three squares, the next two
    // bring it there and stop.
    mSlot->mPosition[0] = target[0] - 4.5f;
    mSlot->mPosition[1] = target[1];
    mDisplay->mTicksThisFrame = 3;
    mDisplay->MoveBanner(mSlot);
    EXPECT_NEAR(mSlot->mPosition[0], target[0] - 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(mSlot->mPosition[1], target[1]);
    mDisplay->mTicksThisFrame = 2;
    mDisplay->MoveBanner(mSlot);
    EXPECT_NEAR(mSlot->mPosition[0], target[0], 1e-4f);
    // No model tick this frame: it stands.
    mSlot->mPosition[0] = target[0] - 2.0f;
    mDisplay->mTicksThisFrame = 0;
    mDisplay->MoveBanner(mSlot);
    EXPECT_FLOAT_EQ(mSlot->mPosition[0], target[0] - 2.0f);
}

TEST_F(BannersTest, WithEveryManDeadTheBannerGoesToTheSquadsPlace)
{
    for (u32 m = 0; m < Squad()->mNumUnits; ++m)
    {
        Squad()->mUnits[m].mState = eUnitDead;
    }
    mSlot->mBannerMan = -1;
    float target[2] = {-1.0f, -1.0f};
    EXPECT_FALSE(mDisplay->FindBannerMan(mSlot, target));
    mSlot->mPosition[0] = Squad()->mPosition[0] + 0.5f;
    mSlot->mPosition[1] = Squad()->mPosition[1] - 0.25f;
    mDisplay->mTicksThisFrame = 1;
    mDisplay->MoveBanner(mSlot);
    EXPECT_NEAR(mSlot->mPosition[0], Squad()->mPosition[0], 1e-4f);
    EXPECT_NEAR(mSlot->mPosition[1], Squad()->mPosition[1], 1e-4f);
}

TEST_F(BannersTest, ShakenSquadsBlinkTheAlarmTextureAndRoutedOnesShowIt)
{
    CVTexture normal;
    CVTexture alarm;
    mSlot->mBannerTexture = &normal;
    mSlot->mBannerTextureW = &alarm;
    struct
    {
        u32 state;
        u32 uiTick;
        CVTexture* shown;
    } cases[] = {{eSquadOrdered, 0, &normal}, {eSquadOrdered, 16, &normal},
                 {eSquadShaken, 15, &normal}, {eSquadShaken, 16, &alarm},
                 {eSquadShaken, 31, &alarm},  {eSquadShaken, 32, &normal},
                 {eSquadRouted, 0, &alarm},   {eSquadRouted, 15, &alarm}};
    const u32 oldState = Squad()->mState;
    for (const auto& c : cases)
    {
        Squad()->mState = c.state;
        gUIManager->mTickCount = c.uiTick;
        EXPECT_EQ(mDisplay->BannerTexture(*mSlot), c.shown) << c.state << " at " << c.uiTick;
    }
    Squad()->mState = oldState;
    mSlot->mBannerTexture = nullptr;
    mSlot->mBannerTextureW = nullptr;
}

TEST_F(BannersTest, TheBattleLoadsTheArrowTurnedAlongZ)
{
    CVFrame* arrow = mDisplay->mProjectiles;
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(arrow->mMesh, nullptr);
    ASSERT_GT(arrow->mMesh->mVertexCount, 0u);
    // The file's arrow lies along x, 24 units long; loaded it lies along z and its frame is the
    // identity.
    float extent[3][2] = {{1e9f, -1e9f}, {1e9f, -1e9f}, {1e9f, -1e9f}};
    for (u32 v = 0; v < arrow->mMesh->mVertexCount; ++v)
    {
        for (u32 k = 0; k < 3; ++k)
        {
            const float value = arrow->mMesh->mPositionStream[v * 3 + k];
            extent[k][0] = std::min(extent[k][0], value);
            extent[k][1] = std::max(extent[k][1], value);
        }
    }
    EXPECT_NEAR(extent[2][1] - extent[2][0], 24.0f, 0.5f);
    EXPECT_LT(extent[0][1] - extent[0][0], 4.0f);
    // The head (the narrow end) toward -z.
    EXPECT_NEAR(extent[2][0], -12.0f, 0.5f);
    for (u32 r = 0; r < 4; ++r)
    {
        for (u32 c = 0; c < 3; ++c)
        {
            EXPECT_EQ(arrow->mLocal.m[r][c], r == c ? 1.0f : 0.0f);
        }
    }
}

TEST_F(BannersTest, TheModelsDustHookAddsSpritesWithTheTweaksSpread)
{
    ASSERT_NE(mDisplay->mDust, nullptr);
    ASSERT_NE(gSpawnDustHook, nullptr);
    gTweaks[eTweakDustPosSpread] = 16;
    gTweaks[eTweakDustLifeBase] = 20;
    gTweaks[eTweakDustLifeRand] = 10;
    gTweaks[eTweakDustSize] = 3;
    gTweaks[eTweakDustVertSpeed] = 250;
    const float point[2] = {100.25f, 90.5f};
    const u32 before = mDisplay->mDust->mCount;
    for (u32 i = 0; i < 50; ++i)
    {
        gSpawnDustHook(point);
    }
    ASSERT_EQ(mDisplay->mDust->mCount, before + 50);
    const float height = mDisplay->mBattleMap->GetSquareHeight(point[0], point[1]);
    for (u32 i = before; i < before + 50; ++i)
    {
        const TDustSprite& sprite = mDisplay->mDust->mSprites[i];
        EXPECT_GE(sprite.x, point[0] * 32.0f - 8.0f);
        EXPECT_LE(sprite.x, point[0] * 32.0f + 8.0f);
        EXPECT_GE(sprite.z, -point[1] * 32.0f - 8.0f);
        EXPECT_LE(sprite.z, -point[1] * 32.0f + 8.0f);
        EXPECT_FLOAT_EQ(sprite.y, height);
        EXPECT_EQ(sprite.vy, 2);
        EXPECT_EQ(sprite.size, 3u << 8);
        EXPECT_GE(sprite.life, 20u);
        EXPECT_LT(sprite.life, 30u);
    }
    // The first sprite from a known seed: the five draws in their order.
    gRandomSeed = 1;
    gSpawnDustHook(point);
    u32 seed = 1;
    auto draw = [&seed]
    {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFFu;
    };
    const float x = point[0] * 32.0f + float(draw() & 0xFF) / 16.0f - 8.0f;
    const float z = point[1] * -32.0f + float(draw() & 0xFF) / 16.0f - 8.0f;
    draw();
    draw();
    const u32 life = 20 + draw() % 10;
    const TDustSprite& last = mDisplay->mDust->mSprites[mDisplay->mDust->mCount - 1];
    EXPECT_FLOAT_EQ(last.x, x);
    EXPECT_FLOAT_EQ(last.z, z);
    EXPECT_EQ(last.life, life);
}

TEST_F(BannersTest, UnloadingTheBattleTakesTheDustHookAndTheArrowAway)
{
    mDisplay->UnloadBattle();
    EXPECT_EQ(gSpawnDustHook, nullptr);
    EXPECT_EQ(mDisplay->mProjectiles, nullptr);
}
} // namespace
