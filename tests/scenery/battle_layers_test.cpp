// The battle's small render layers on the null adapter: the rain's drops (scatter, fall, wrap
// round the camera, streaks across the line of sight), the dust sprites and the damage marks
// (added, aged and recycled at their pool limits), and the billboard list (its limit, its far
// to near order, and nothing drawn or set while it is empty).
#include "engine/null_device.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/game_random.h"
#include "kernel/tweak.h"
#include "scenery/billboard_list.h"
#include "scenery/damage_marks.h"
#include "scenery/rain.h"
#include "scenery/smoke_sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class BattleLayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        InitVoxtar();
        gRandomSeed = 12345;
    }
    void TearDown() override
    {
        gTweaks[eTweakDustShift] = 0;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }

    test::NullDevice mDevice;
    float mCentre[3] = {5000.0f, 300.0f, -2000.0f};
    float mYaw = 0.0f;
};

TDustSprite Sprite(u8 life, u16 size = 2048, u16 factor = 256)
{
    TDustSprite s = {};
    s.x = 10.0f;
    s.vx = 512;
    s.vy = 1024;
    s.gravity = -10;
    s.size = size;
    s.sizeFactor = factor;
    s.life = life;
    return s;
}

TDamageMark Mark(u8 life, u8 kind = eDamageMarkYellow)
{
    TDamageMark m = {};
    m.rise = 2.0f;
    m.size = 10.0f;
    m.kind = kind;
    m.life = life;
    return m;
}
} // namespace

TEST_F(BattleLayersTest, RainIsScatteredInItsBoxAndFallsAtFourSpeeds)
{
    auto rain = std::make_unique<CRain>(mDevice.operator->(), mCentre, &mYaw);
    for (const TRainDrop& drop : rain->mDrops)
    {
        ASSERT_GE(drop.x, -RAIN_SPREAD);
        ASSERT_LT(drop.x, RAIN_SPREAD);
        ASSERT_GE(drop.z, -RAIN_SPREAD);
        ASSERT_LT(drop.z, RAIN_SPREAD);
        ASSERT_GE(drop.y, 0.0f);
        ASSERT_LT(drop.y, RAIN_TOP);
    }
    rain->mDrops[0].y = -330.0f;
    rain->mDrops[3].y = 1000.0f;
    rain->Update();
    EXPECT_FLOAT_EQ(rain->mDrops[0].y, -394.0f);
    EXPECT_FLOAT_EQ(rain->mDrops[3].y, 933.0f);
    rain->Update();
    // -458 is below -400: the drop starts again at the top, somewhere else in the box.
    EXPECT_FLOAT_EQ(rain->mDrops[0].y, RAIN_TOP);
    EXPECT_LT(std::fabs(rain->mDrops[0].x), RAIN_SPREAD);
    EXPECT_NE(rain->mVertexBuffer, nullptr);
}

TEST_F(BattleLayersTest, RainStreaksFollowTheCameraAndFaceAcrossTheView)
{
    auto rain = std::make_unique<CRain>(mDevice.operator->(), mCentre, &mYaw);
    rain->mDrops[0] = {100.0f, 2000.0f, -50.0f};
    rain->Render();
    void* data = nullptr;
    ASSERT_EQ(rain->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const float* v = static_cast<const float*>(data);
    // Yaw 0: the bottom edge runs along x, 0.6 either side; the tip 200 up and transparent.
    EXPECT_FLOAT_EQ(v[0], 5100.0f - 0.6f);
    EXPECT_FLOAT_EQ(v[2], -2050.0f);
    EXPECT_FLOAT_EQ(v[4], 5100.0f + 0.6f);
    EXPECT_FLOAT_EQ(v[9], 2200.0f);
    const u32* colours = static_cast<const u32*>(data);
    EXPECT_EQ(colours[3], 0x0FFFFFFFu);
    EXPECT_EQ(colours[11], 0x00FFFFFFu);
    rain->mVertexBuffer->Unlock();
    // Turned by 90 degrees the bottom edge runs along z.
    mYaw = 90.0f;
    rain->Render();
    ASSERT_EQ(rain->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    v = static_cast<const float*>(data);
    EXPECT_NEAR(v[0], 5100.0f, 1e-3f);
    EXPECT_NEAR(v[2], -2050.0f + 0.6f, 1e-3f);
    rain->mVertexBuffer->Unlock();
}

TEST_F(BattleLayersTest, DustAgesFadesAndIsRemoved)
{
    CSmokeSprites dust("dust.tga", 4);
    dust.AddSprite(Sprite(3, 2048, 259));
    dust.Update();
    EXPECT_EQ(dust.mSprites[0].size, 2072);
    EXPECT_FLOAT_EQ(dust.mSprites[0].x, 11.0f);
    EXPECT_FLOAT_EQ(dust.mSprites[0].y, 2.0f);
    EXPECT_EQ(dust.mSprites[0].vy, 1014);
    EXPECT_EQ(dust.mSprites[0].life, 2);
    dust.Update();
    dust.Update();
    EXPECT_EQ(dust.mCount, 1u);
    EXPECT_EQ(dust.mSprites[0].life, 0);
    dust.Update();
    EXPECT_EQ(dust.mCount, 0u);
}

TEST_F(BattleLayersTest, DustRecyclesAtItsLimitAndPacksItsPool)
{
    CSmokeSprites dust("dust.tga", 4);
    for (u8 life : {5, 0, 7, 9})
    {
        dust.AddSprite(Sprite(life));
    }
    dust.AddSprite(Sprite(200));
    EXPECT_EQ(dust.mCount, 4u);
    bool replaced = false;
    for (u32 i = 0; i < 4; ++i)
    {
        replaced = replaced || dust.mSprites[i].life == 200;
    }
    EXPECT_TRUE(replaced);
    dust.Update();
    // The spent sprite's place took the last one, which aged in the same pass.
    EXPECT_EQ(dust.mCount, 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_NE(dust.mSprites[i].life, 0);
    }
}

TEST_F(BattleLayersTest, DustOpacityIsItsLifeShifted)
{
    CSmokeSprites dust("dust.tga", 4);
    dust.AddSprite(Sprite(74));
    gTweaks[eTweakDustShift] = 2;
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    dust.Render(mDevice.operator->(), &view);
    void* data = nullptr;
    ASSERT_EQ(mDevice->mQuadVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const TQuadVertex* quad = static_cast<const TQuadVertex*>(data);
    EXPECT_EQ(quad[0].colour, (18u << 24) | 0x00FFFFFFu);
    // Half extent size / 128: 16 units left and up of the centre for the first corner.
    EXPECT_FLOAT_EQ(quad[0].x, 10.0f - 16.0f);
    EXPECT_FLOAT_EQ(quad[0].y, 16.0f);
    EXPECT_FLOAT_EQ(quad[2].u, 1.0f);
    mDevice->mQuadVB->Unlock();
}

TEST_F(BattleLayersTest, DamageMarksRiseFadeAndAreRecycled)
{
    CDamageMarks marks;
    marks.AddMark(Mark(1));
    marks.AddMark(Mark(100, eDamageMarkCyan));
    marks.AddMark(Mark(50, eDamageMarkMagenta));
    marks.Update();
    EXPECT_EQ(marks.mMarks[0].colour, 0u); // life 0: black, drawn as nothing
    EXPECT_EQ(marks.mMarks[1].colour, (198u << 8) | 198u);
    EXPECT_EQ(marks.mMarks[2].colour, (98u << 16) | 98u);
    EXPECT_FLOAT_EQ(marks.mMarks[1].y, 2.0f);
    marks.Update();
    // The spent mark at 0 took the third's place, which aged in the same pass.
    ASSERT_EQ(marks.mCount, 2u);
    EXPECT_EQ(marks.mMarks[0].life, 48);
    EXPECT_EQ(marks.mMarks[0].kind, eDamageMarkMagenta);
    for (u32 i = marks.mCount; i < MAX_DAMAGE_MARKS; ++i)
    {
        marks.AddMark(Mark(10));
    }
    marks.AddMark(Mark(120, eDamageMarkGrey));
    EXPECT_EQ(marks.mCount, MAX_DAMAGE_MARKS);
    u32 found = 0;
    for (const TDamageMark& mark : marks.mMarks)
    {
        found += mark.life == 120;
    }
    EXPECT_EQ(found, 1u);
}

TEST(DamageNumberTest, DigitsGoLeftmostFirstIntoTheLowBits)
{
    EXPECT_EQ(PackDamageNumber(427), (3u << 24) | 0x724u);
    EXPECT_EQ(PackDamageNumber(0), (1u << 24));
    EXPECT_EQ(PackDamageNumber(999999), (6u << 24) | 0x999999u);
}

TEST_F(BattleLayersTest, ANumberMarkIsCentredGlyphByGlyph)
{
    CDamageMarks marks;
    TDamageMark mark = Mark(20);
    mark.number = PackDamageNumber(427);
    marks.AddMark(mark);
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    marks.Render(mDevice.operator->(), &view);
    void* data = nullptr;
    ASSERT_EQ(mDevice->mQuadVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const TQuadVertex* q = static_cast<const TQuadVertex*>(data);
    // Three glyphs 7.5 wide from -11.25 to 11.25; the first is the 4.
    EXPECT_FLOAT_EQ(q[0].x, -11.25f);
    EXPECT_FLOAT_EQ(q[9].x, 11.25f);
    const float hu = 0.5f / marks.mTexture->mWidth;
    EXPECT_FLOAT_EQ(q[0].u, 20 * 4 * 2 * hu + 5 * hu);
    EXPECT_FLOAT_EQ(q[4].u, 20 * 2 * 2 * hu + 5 * hu);
    mDevice->mQuadVB->Unlock();
}

TEST(BillboardListTest, KeepsItsLimitAndDrawsFarToNear)
{
    auto list = std::make_unique<CBillboardList>();
    for (u32 i = 0; i < MAX_BILLBOARDS + 1; ++i)
    {
        AddBillboard(list.get(), {float(i), 0, 0, 1, nullptr, i});
    }
    EXPECT_EQ(list->mCount, MAX_BILLBOARDS);
    EXPECT_EQ(list->mItems[MAX_BILLBOARDS - 1].colour, MAX_BILLBOARDS);
    list->mCount = 0;
    for (float x : {5.0f, 50.0f, 20.0f})
    {
        AddBillboard(list.get(), {x, 0, 0, 1, nullptr, 0});
    }
    const float eye[3] = {0, 0, 0};
    SortBillboards(list.get(), eye);
    EXPECT_EQ(list->mItems[0].x, 50.0f);
    EXPECT_EQ(list->mItems[1].x, 20.0f);
    EXPECT_EQ(list->mItems[2].x, 5.0f);
}

TEST(BillboardListTest, AnEmptyListDrawsNothingAndSetsNoState)
{
    test::NullDevice device;
    device.Create();
    auto list = std::make_unique<CBillboardList>();
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    const TD3D9Counters before = D3D9GetCounters(device.D3D());
    list->Render(device.operator->(), &view);
    const TD3D9Counters after = D3D9GetCounters(device.D3D());
    EXPECT_EQ(after.drawCalls, before.drawCalls);
    EXPECT_EQ(after.renderStateSets, before.renderStateSets);
    EXPECT_EQ(after.textureSets, before.textureSets);
    EXPECT_EQ(after.locks, before.locks);

    AddBillboard(list.get(), {0, 0, 0, 1, nullptr, 0xFFFFFFFFu});
    device.D3D()->BeginScene();
    list->Render(device.operator->(), &view);
    device.D3D()->EndScene();
    const TD3D9Counters drawn = D3D9GetCounters(device.D3D());
    EXPECT_EQ(drawn.drawCalls, after.drawCalls + 1) << "one item is one draw";
    EXPECT_GT(drawn.renderStateSets, after.renderStateSets);
}
