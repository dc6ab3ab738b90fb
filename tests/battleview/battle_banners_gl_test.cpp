// Banners and arrows on the GL adapter, on the bundled ford crossing seen from the battle camera
// over the player's first squad: a frame with the squad's banner drawn and one without it differ
// around the banner's place above the squad, and a frame with missiles in flight differs from one
// without them around each missile. The frames are saved beside the test program
// ("battle_banners.png", "battle_arrows.png") to be looked at.
#include "battle_gl_fixture.h"

#include "battle/unit.h"
#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "platform/d3d9/d3d9_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr s32 FRAME_WIDTH = test::GL_FRAME_WIDTH;
constexpr s32 FRAME_HEIGHT = test::GL_FRAME_HEIGHT;
constexpr float SQUARE = float(MAP_SQUARE_SIZE);
constexpr float BANNER_RISE = 20.0f;
constexpr float ARROW_RISE = 60.0f;
// How near to the place it was drawn at the middle of the changed pixels lies, in pixels.
constexpr s32 NEAR_PIXELS = FRAME_WIDTH / 8;
// The most a channel of a pixel moves by the rounding of a vertex placed apart.
constexpr u32 ROUNDING_LEVELS = 3;

struct TChange
{
    size_t count = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// The pixels that differ between two frames, and their middle, within a box round a point (or
// the whole frame).
TChange Changed(const std::vector<u32>& a, const std::vector<u32>& b, POINT centre = {-1, -1},
                s32 reach = FRAME_WIDTH)
{
    TChange change;
    for (s32 y = 0; y < FRAME_HEIGHT; ++y)
    {
        for (s32 x = 0; x < FRAME_WIDTH; ++x)
        {
            const size_t i = size_t(y) * FRAME_WIDTH + x;
            const bool inBox = centre.x < 0 ||
                               (std::abs(x - centre.x) <= reach && std::abs(y - centre.y) <= reach);
            if (!inBox || (a[i] & 0xFFFFFF) == (b[i] & 0xFFFFFF))
            {
                continue;
            }
            ++change.count;
            change.x += float(x);
            change.y += float(y);
        }
    }
    if (change.count > 0)
    {
        change.x /= float(change.count);
        change.y /= float(change.count);
    }
    return change;
}

// The largest difference of a channel between two pixels.
u32 Difference(u32 a, u32 b)
{
    u32 most = 0;
    for (u32 shift = 0; shift < 24; shift += 8)
    {
        const s32 d = s32((a >> shift) & 0xFF) - s32((b >> shift) & 0xFF);
        most = std::max(most, u32(std::abs(d)));
    }
    return most;
}

class BannersGLTest : public test::BattleGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        gDrawTrees = 0;
        gDrawGrass = 0;
        mSlot = Deployed(0).front();
        // The battle camera near over the squad, the banner standing at the squad's place.
        CBattleSquad* squad = mSlot->squad;
        mSlot->mPosition[0] = squad->mPosition[0];
        mSlot->mPosition[1] = squad->mPosition[1];
        mDisplay->mTicksThisFrame = 0;
        mDisplay->mHudOn = 1;
        mDisplay->mZoom = 0.15f;
        mDisplay->mLookAt[0] = squad->mPosition[0] * SQUARE;
        mDisplay->mLookAt[1] = Ground(squad->mPosition[0], squad->mPosition[1]);
        mDisplay->mLookAt[2] = -squad->mPosition[1] * SQUARE;
    }
    void TearDown() override
    {
        gDrawTrees = 1;
        gDrawGrass = 1;
        test::BattleDisplayTest::TearDown();
    }

    float Ground(float x, float y) const { return mDisplay->mBattleMap->GetSquareHeight(x, y); }

    SBattleDisplaySlot* mSlot = nullptr;
};

// The banner of a reactive squad, none once it is destroyed, and the signs of an aggressive and a
// passive squad beside it.
TEST_F(BannersGLTest, TheBannerAndTheStanceSignAreDrawnAboveTheSquad)
{
    CBattleSquad* squad = mSlot->squad;
    squad->mAggression = eAggressionReactive;
    const std::vector<u32> with = Frame("battle_banners.png");
    squad->mDestroyed = true;
    const std::vector<u32> without = Frame();
    squad->mDestroyed = false;
    ASSERT_EQ(with.size(), size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    ASSERT_EQ(without.size(), with.size());

    const float x = mSlot->mPosition[0];
    const float y = mSlot->mPosition[1];
    const POINT base = OnScreen(D3DXVECTOR3(x * SQUARE, Ground(x, y) + BANNER_RISE, -y * SQUARE));
    ASSERT_GT(base.x, 0);
    ASSERT_LT(base.x, FRAME_WIDTH);
    ASSERT_GT(base.y, 0);
    ASSERT_LT(base.y, FRAME_HEIGHT);
    const TChange change = Changed(with, without);
    EXPECT_GT(change.count, 20u) << "the banner is drawn";
    EXPECT_LT(std::abs(change.x - float(base.x)), float(NEAR_PIXELS));
    // The banner rises from its foot: the changes lie about and above it.
    EXPECT_LT(change.y, float(base.y + NEAR_PIXELS / 2));
    EXPECT_GT(change.y, float(base.y - 2 * NEAR_PIXELS));

    squad->mAggression = eAggressionAggressive;
    const std::vector<u32> aggressive = Frame();
    squad->mAggression = eAggressionPassive;
    const std::vector<u32> passive = Frame();
    const TChange a = Changed(with, aggressive);
    const TChange p = Changed(with, passive);
    EXPECT_GT(a.count, 20u);
    EXPECT_GT(p.count, 20u);
    EXPECT_LT(std::abs(a.x - float(base.x)), float(NEAR_PIXELS));
    EXPECT_LT(std::abs(p.x - float(base.x)), float(NEAR_PIXELS));
    EXPECT_GT(Changed(aggressive, passive).count, 0u) << "two different signs";
}

TEST_F(BannersGLTest, ArrowsAreDrawnWhereTheMissilesFly)
{
    CCombat* combat = mDisplay->mCombat;
    const float sx = mSlot->squad->mPosition[0];
    const float sy = mSlot->squad->mPosition[1];
    // Three arrows across the view over the squad, flying along x, and one along y.
    const float offsets[4][2] = {{-4.0f, 0.0f}, {0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, -3.0f}};
    const float directions[4][3] = {
        {-30.0f, 4.0f, 0.0f}, {-30.0f, 4.0f, 0.0f}, {-30.0f, 4.0f, 0.0f}, {0.0f, 4.0f, -30.0f}};
    combat->mMissileCount = 0;
    const std::vector<u32> without = Frame();
    for (u32 i = 0; i < 4; ++i)
    {
        CMissile& missile = combat->mMissiles[i];
        missile = CMissile{};
        missile.mPosition[0] = sx + offsets[i][0];
        missile.mPosition[2] = sy + offsets[i][1];
        missile.mPosition[1] = Ground(missile.mPosition[0], missile.mPosition[2]) + ARROW_RISE;
        for (u32 k = 0; k < 3; ++k)
        {
            missile.mDirection[k] = directions[i][k];
        }
    }
    // The fast flag changes nothing of the drawing.
    combat->mMissiles[3].mFlags = MISSILE_FAST;
    combat->mMissileCount = 4;
    const std::vector<u32> with = Frame("battle_arrows.png");
    combat->mMissileCount = 0;
    std::vector<POINT> places;
    for (u32 i = 0; i < 4; ++i)
    {
        const CMissile& missile = combat->mMissiles[i];
        const POINT at = OnScreen(D3DXVECTOR3(missile.mPosition[0] * SQUARE, missile.mPosition[1],
                                              -missile.mPosition[2] * SQUARE));
        ASSERT_GT(at.x, 0);
        ASSERT_LT(at.x, FRAME_WIDTH);
        const TChange near = Changed(with, without, at, NEAR_PIXELS / 2);
        EXPECT_GT(near.count, 3u) << "arrow " << i;
        EXPECT_LT(std::abs(near.x - float(at.x)), float(NEAR_PIXELS / 3)) << "arrow " << i;
        EXPECT_LT(std::abs(near.y - float(at.y)), float(NEAR_PIXELS / 3)) << "arrow " << i;
        places.push_back(at);
    }
    // Nothing but the arrows changed.
    size_t elsewhere = 0;
    for (s32 y = 0; y < FRAME_HEIGHT; ++y)
    {
        for (s32 x = 0; x < FRAME_WIDTH; ++x)
        {
            const size_t i = size_t(y) * FRAME_WIDTH + x;
            bool near = false;
            for (const POINT& at : places)
            {
                near = near || (std::abs(x - at.x) <= NEAR_PIXELS / 2 &&
                                std::abs(y - at.y) <= NEAR_PIXELS / 2);
            }
            elsewhere += !near && (with[i] & 0xFFFFFF) != (without[i] & 0xFFFFFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(elsewhere, 0u);
}

// Hundreds of missiles (more than one draw of copies takes), crossing each other at all heights
// and headings, some beyond the view's edges and some just outside them, drawn as copies of the
// arrow give the frame of each arrow drawn on its own.
TEST_F(BannersGLTest, ArrowsDrawnAsCopiesGiveTheFrameOfArrowsDrawnOneByOne)
{
    constexpr u32 MISSILES = 700;
    constexpr float SPREAD = 40.0f;
    CCombat* combat = mDisplay->mCombat;
    ASSERT_NE(mDisplay->mProjectileCopies, nullptr);
    const u32 capacity =
        mDisplay->mProjectileCopies->mVertexCount / mDisplay->mProjectiles->mMesh->mVertexCount;
    ASSERT_LT(capacity, MISSILES);
    const float sx = mSlot->squad->mPosition[0];
    const float sy = mSlot->squad->mPosition[1];
    combat->mMissileCount = 0;
    const std::vector<u32> without = Frame();
    u32 seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (u32 i = 0; i < MISSILES; ++i)
    {
        CMissile& missile = combat->mMissiles[i];
        missile = CMissile{};
        missile.mPosition[0] = sx + SPREAD * (next() - 0.5f);
        missile.mPosition[2] = sy + SPREAD * (next() - 0.5f);
        missile.mPosition[1] =
            Ground(missile.mPosition[0], missile.mPosition[2]) + 2.0f * ARROW_RISE * next();
        for (float& component : missile.mDirection)
        {
            component = 60.0f * (next() - 0.5f);
        }
    }
    combat->mMissileCount = MISSILES;
    mDisplay->mDrawMissilesApart = 1;
    const std::vector<u32> apart = Frame("battle_arrows_apart.png");
    mDisplay->mDrawMissilesApart = 0;
    const TD3D9Counters culledStart = D3D9GetCounters(sWorld->D3D());
    const std::vector<u32> copies = Frame("battle_arrows_copies.png");
    const u32 culledPrimitives = D3D9GetCounters(sWorld->D3D()).primitives - culledStart.primitives;
    combat->mMissileCount = 0;
    ASSERT_EQ(apart.size(), size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    ASSERT_EQ(copies.size(), apart.size());
    EXPECT_GT(Changed(apart, without).count, size_t(FRAME_WIDTH) * FRAME_HEIGHT / 50)
        << "the arrows are drawn";
    // The copies' vertices are placed by the processor, not the driver: their rounding moves a
    // few pixels of the arrows' edges and shades, and nothing elsewhere.
    const size_t arrows = Changed(apart, without).count;
    size_t differing = 0;
    size_t far = 0;
    size_t elsewhere = 0;
    for (size_t i = 0; i < apart.size(); ++i)
    {
        const u32 difference = Difference(apart[i], copies[i]);
        differing += difference != 0;
        far += difference > ROUNDING_LEVELS;
        elsewhere += difference != 0 && (apart[i] & 0xFFFFFF) == (without[i] & 0xFFFFFF) &&
                     (copies[i] & 0xFFFFFF) == (without[i] & 0xFFFFFF);
    }
    EXPECT_EQ(elsewhere, 0u);
    EXPECT_LT(differing, arrows / 20);
    EXPECT_LT(far, arrows / 200);
    // Leaving out the missiles beyond the view leaves every pixel as it is.
    combat->mMissileCount = MISSILES;
    mDisplay->mCullMissilesToView = 0;
    const TD3D9Counters unculledStart = D3D9GetCounters(sWorld->D3D());
    const std::vector<u32> unculled = Frame();
    const u32 unculledPrimitives =
        D3D9GetCounters(sWorld->D3D()).primitives - unculledStart.primitives;
    const u32 arrowFaces = mDisplay->mProjectiles->mMesh->mFaceCount;
    EXPECT_LT(culledPrimitives + 2 * arrowFaces * MISSILES / 10, unculledPrimitives)
        << "a tenth of the missiles at least lie beyond the view";
    mDisplay->mCullMissilesToView = 1;
    combat->mMissileCount = 0;
    EXPECT_TRUE(unculled == copies) << Changed(unculled, copies).count << " pixels differ";
}
} // namespace

namespace
{
// A far squad icon shows the first cell of its icon's state sheet, one disc filling its square,
// not the whole sheet of four discs (whose middle is the gap between them).
TEST_F(BannersGLTest, AFarSquadIconShowsOnePictureOfItsSheet)
{
    constexpr s32 SIZE = 40;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const float origin[3] = {0.0f, 0.0f, 0.5f};
    const u32 desc = MakeSquadDesc(mSlot->mSide, mSlot->mIndex);
    IDirect3DDevice9* d3d = sWorld->D3D();
    // The icon's place is worked out in the screen's pixels: the screen is the frame here.
    const s32 screen[2] = {gScreenWidth, gScreenHeight};
    gScreenWidth = FRAME_WIDTH;
    gScreenHeight = FRAME_HEIGHT;
    const std::vector<u32> pixels = test::DrawAndReadBack(
        d3d, test::GL_CLEAR,
        [&] { mDisplay->DrawFarSquadIcon(origin, desc, identity, SIZE, 0xffffffffu); });
    gScreenWidth = screen[0];
    gScreenHeight = screen[1];
    ASSERT_EQ(pixels.size(), size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    EXPECT_TRUE(test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) +
                                                   "/battle_far_icon.png"));
    const s32 cx = FRAME_WIDTH / 2;
    const s32 cy = FRAME_HEIGHT / 2;
    ASSERT_LT(cx, FRAME_WIDTH);
    ASSERT_LT(cy, FRAME_HEIGHT);
    const auto at = [&](s32 x, s32 y) { return pixels[size_t(y) * FRAME_WIDTH + x] & 0xFFFFFF; };
    EXPECT_NE(at(cx, cy), test::GL_CLEAR & 0xFFFFFF) << "the disc covers the icon's middle";
    // The disc is round: the square's corners stay clear.
    EXPECT_EQ(at(cx - SIZE + 2, cy - SIZE + 2), test::GL_CLEAR & 0xFFFFFF);
    EXPECT_EQ(at(cx + SIZE - 3, cy + SIZE - 3), test::GL_CLEAR & 0xFFFFFF);
}
} // namespace
