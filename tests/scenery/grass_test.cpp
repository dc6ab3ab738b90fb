// The grass layer on the null adapter: the types file read (and refused when it is not one),
// tufts placed from the grass grid one per square in row order with their corners packed for
// the effect, bytes beyond the types warned about and left bare, the same tufts on a rebuild,
// the facing from the camera yaw, the tufts drawn in batches of 16,384, and the bundled atlas's
// clear margin round every tuft picture.
#include "battle/battle_map.h"
#include "common/test_support.h"
#include "engine/index_buffer_store.h"
#include "engine/null_device.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "scenery/grass_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const MAP = "meadow";
const char* const TYPES_PATH = "data/battle/maps/meadow-grass.txt";

struct TTuftCorner
{
    float x, y, z;
    float side, bend;
    float u, v;
    u32 ground;
};

class GrassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::MakeFolders(mFolder / "data/battle/maps");
        test::MakeFolders(mFolder / "data/battle/maptextures");
        test::MakeFolders(mFolder / "DATA/GFX");
        const std::string data = VANDRE_DATA_DIR;
        test::WriteWholeFile(
            mFolder / "data/battle/maptextures/meadow-grass.DDS",
            test::ReadWholeFile(data + "/data/battle/maptextures/riverford-grass.DDS"));
        test::WriteWholeFile(mFolder / "DATA/GFX/grass.fx",
                             test::ReadWholeFile(data + "/data/GFX/grass.fx"));
        mDevice.Create();
        InitVoxtar();
    }
    void TearDown() override
    {
        mGrass.reset();
        mMap.Free();
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }

    // A map of w x h squares sloping up toward +x, its corners coloured by column.
    void MakeMap(s32 w, s32 h, u8 grass)
    {
        mMap.Allocate(w, h);
        snprintf(mMap.mName, sizeof(mMap.mName), "%s", MAP);
        for (s32 r = 0; r <= h; ++r)
        {
            for (s32 c = 0; c <= w; ++c)
            {
                mMap.mHeights[r * (w + 1) + c] = 2.0f * float(c);
                mMap.mColours[r * (w + 1) + c] = 0x00204000u + u32(c);
            }
        }
        memset(mMap.mGrass, grass, size_t(w) * size_t(h));
    }
    CGrassFX* Make(const std::string& types = "Short 10 20 0 0 0 0 0 0\nTall 5 40 1 2 3 4 5 6\n")
    {
        test::WriteWholeFile(mFolder / TYPES_PATH, types);
        mGrass = std::make_unique<CGrassFX>(mDevice.operator->(), &mMap);
        mGrass->BuildGeometry();
        return mGrass.get();
    }
    // A camera high over the map's middle that sees all of it.
    void SeeWholeMap()
    {
        const float cx = 16.0f * float(mMap.mWidth);
        const float cz = -16.0f * float(mMap.mHeight);
        SetView({cx, 20000.0f, cz - 1.0f}, {cx, 0.0f, cz}, 1.2f, 40000.0f);
    }
    void SetView(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fieldOfView, float reach)
    {
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, fieldOfView, 4.0f / 3.0f, 10.0f, reach);
        mDevice.D3D()->SetTransform(D3DTS_VIEW, &view);
        mDevice.D3D()->SetTransform(D3DTS_PROJECTION, &projection);
        D3DXMatrixMultiply(&mViewProjection, &view, &projection);
    }
    // Whether the point lies in the view set last.
    bool InView(float x, float y, float z) const
    {
        D3DXVECTOR4 clip;
        const D3DXVECTOR3 point(x, y, z);
        D3DXVec3Transform(&clip, &point, &mViewProjection);
        return clip.w > 0.0f && std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w &&
               clip.z >= 0.0f && clip.z <= clip.w;
    }
    // Which tufts the last render drew, and its draw calls.
    std::vector<bool> Drawn(u32* draws) const
    {
        std::vector<bool> drawn(size_t(mGrass->mTuftCount), false);
        *draws = 0;
        for (const TGrassRun& run : mGrass->mRuns)
        {
            for (u32 t = run.first; t < run.first + run.count; ++t)
            {
                drawn[t] = true;
            }
            *draws += (run.count + GRASS_BATCH_TUFTS - 1) / GRASS_BATCH_TUFTS;
        }
        return drawn;
    }
    void Render()
    {
        mDevice.D3D()->BeginScene();
        mGrass->Render();
        mDevice.D3D()->EndScene();
    }
    std::vector<TTuftCorner> Corners() const
    {
        void* data = nullptr;
        EXPECT_EQ(mGrass->mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const auto* corners = static_cast<const TTuftCorner*>(data);
        std::vector<TTuftCorner> out(corners, corners + 4 * mGrass->mTuftCount);
        mGrass->mVertexBuffer->Unlock();
        return out;
    }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    test::NullDevice mDevice;
    CBattleMap mMap;
    std::unique_ptr<CGrassFX> mGrass;
    D3DXMATRIX mViewProjection;
};

// The side byte and height byte the corner's offsets come to (100 +- the width, the height).
u32 Side(const TTuftCorner& corner)
{
    return u32(std::lround(corner.side + 100.0f));
}
u32 HeightByte(const TTuftCorner& corner)
{
    return u32(std::lround(corner.bend));
}
// An atlas coordinate in 255ths.
u32 AtlasByte(float coordinate)
{
    return u32(std::lround(coordinate * 255.0f));
}
} // namespace

TEST_F(GrassTest, TheTypesFileGivesEachTypeItsSizeAndName)
{
    MakeMap(136, 136, 1);
    CGrassFX* grass = Make();
    ASSERT_EQ(grass->mTypeCount, 2);
    EXPECT_FLOAT_EQ(grass->mTypes[0].width, 20.0f);
    EXPECT_FLOAT_EQ(grass->mTypes[0].height, 40.0f);
    EXPECT_FLOAT_EQ(grass->mTypes[1].width, 10.0f);
    EXPECT_FLOAT_EQ(grass->mTypes[1].height, 80.0f);
    EXPECT_EQ(grass->mTypes[1].unusedInt[1], 4);
    EXPECT_EQ(std::u16string(grass->mTypes[1].name), u"Tall");
    ASSERT_NE(grass->mGrassTexture, nullptr);
    // Quadrant k starts at half the atlas per bit of k, plus half a texel.
    const float halfTexel = 0.5f / float(grass->mGrassTexture->mWidth);
    EXPECT_FLOAT_EQ(grass->mQuadrantU[3], 0.5f + halfTexel);
    EXPECT_FLOAT_EQ(grass->mQuadrantV[2], 0.5f + halfTexel);
    EXPECT_FLOAT_EQ(grass->mQuadrantV[1], halfTexel);
}

// The tufts lie block by block of 8 x 8 squares, the blocks row by row and a block's squares row
// by row.
TEST_F(GrassTest, EverySquareWithGrassHasOneTuftBlockByBlock)
{
    MakeMap(136, 136, 0);
    // Row 1: types 1 and 2 in the first block, type 1 in the second; row 3: type 2 in the first
    // block and in the last; row 9, in the second row of blocks; a byte beyond the two types is
    // bare.
    const s32 w = mMap.mWidth;
    mMap.mGrass[1 * w + 2] = 1;
    mMap.mGrass[1 * w + 4] = 2;
    mMap.mGrass[1 * w + 9] = 1;
    mMap.mGrass[3 * w + 0] = 2;
    mMap.mGrass[3 * w + 135] = 2;
    mMap.mGrass[9 * w + 1] = 1;
    mMap.mGrass[4 * w + 1] = 7;
    CGrassFX* grass = Make();
    ASSERT_EQ(grass->mTuftCount, 6);
    EXPECT_EQ(test::CountInLog("1 squares of map meadow name a grass type beyond its 2 types"), 1)
        << test::LogCapture::Text();
    const std::vector<TTuftCorner> corners = Corners();
    const int squares[6][2] = {{2, 1}, {4, 1}, {0, 3}, {9, 1}, {135, 3}, {1, 9}};
    for (int t = 0; t < 6; ++t)
    {
        const TTuftCorner& bottom = corners[4 * t];
        // The centre strays at most 0.475 of a square from the square's centre.
        EXPECT_NEAR(bottom.x, 32.0f * squares[t][0] + 16.0f, 0.475f * 32.0f + 0.01f) << t;
        EXPECT_NEAR(-bottom.z, 32.0f * squares[t][1] + 16.0f, 0.475f * 32.0f + 0.01f) << t;
        // On the ground: height and colour of the map at the centre.
        u32 colour = 0;
        const float height = mMap.GetSquareColour(bottom.x / 32.0f, -bottom.z / 32.0f, &colour);
        EXPECT_FLOAT_EQ(bottom.y, height);
        EXPECT_EQ(bottom.ground, 0xFF000000u | colour);
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_EQ(corners[4 * t + k].x, bottom.x);
            EXPECT_EQ(corners[4 * t + k].z, bottom.z);
        }
    }
}

TEST_F(GrassTest, TuftCornersCarryTheirSideHeightAndPicture)
{
    MakeMap(136, 136, 0);
    memset(mMap.mGrass, 1, 16);
    mMap.mGrass[5] = 2;
    CGrassFX* grass = Make();
    grass->mCutToAlpha = 0;
    grass->BuildGeometry();
    ASSERT_EQ(grass->mTuftCount, 16);
    const std::vector<TTuftCorner> corners = Corners();
    // Type 1: half width 10 and height 20 give side bytes 80 and 120 and a height of 40.
    const TTuftCorner* tuft = &corners[0];
    EXPECT_EQ(Side(tuft[0]), 80u);
    EXPECT_EQ(Side(tuft[1]), 80u);
    EXPECT_EQ(Side(tuft[2]), 120u);
    EXPECT_EQ(Side(tuft[3]), 120u);
    EXPECT_EQ(HeightByte(tuft[0]), 0u);
    EXPECT_EQ(HeightByte(tuft[1]), 40u);
    EXPECT_EQ(HeightByte(tuft[2]), 40u);
    EXPECT_EQ(HeightByte(tuft[3]), 0u);
    EXPECT_FLOAT_EQ(tuft[1].y, tuft[0].y + 40.0f);
    EXPECT_FLOAT_EQ(tuft[2].y, tuft[3].y + 40.0f);
    for (int t = 0; t < 16; ++t)
    {
        // u and v bytes: a picture of the type's quadrant (its start is 127.5 in bytes, cut to
        // 127 or 128), a quarter of the atlas wide.
        const TTuftCorner* c = &corners[4 * t];
        const u32 quadrant = t == 5 ? 2 : 1;
        const u32 u0 = AtlasByte(c[0].u);
        const u32 v0 = AtlasByte(c[1].v);
        EXPECT_EQ((u0 + 1) / 128, quadrant & 1) << t;
        EXPECT_EQ((v0 + 1) / 128, quadrant >> 1) << t;
        // A picture at the atlas's edge ends at byte 255 (a little narrower by its half-texel
        // inset), never wrapping to 0.
        const u32 u1 = AtlasByte(c[2].u);
        const u32 v1 = AtlasByte(c[0].v);
        EXPECT_GT(u1, u0) << t;
        EXPECT_GT(v1, v0) << t;
        EXPECT_NEAR(float(u1 - u0), 62.0f, 2.5f) << t;
        EXPECT_NEAR(float(v1 - v0), 62.0f, 2.5f) << t;
    }
    // Type 2: half width 5, height 40.
    EXPECT_EQ(Side(corners[4 * 5]), 90u);
    EXPECT_EQ(HeightByte(corners[4 * 5 + 1]), 80u);
}

// A cut tuft's corners lie on its whole picture's quad, at its picture's cut.
TEST_F(GrassTest, TuftsDrawThePartOfTheirPictureTheAlphaTestKeeps)
{
    MakeMap(136, 136, 0);
    memset(mMap.mGrass, 1, 16);
    CGrassFX* grass = Make();
    grass->mCutToAlpha = 0;
    grass->BuildGeometry();
    const std::vector<TTuftCorner> whole = Corners();
    grass->mCutToAlpha = 1;
    for (u32 p = 0; p < GRASS_PICTURES; ++p)
    {
        grass->mCuts[1][p] = TGrassCut{0.25f, 0.75f - 0.125f * float(p), 0.5f, 0.875f};
    }
    grass->BuildGeometry();
    const std::vector<TTuftCorner> cut = Corners();
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t t = 0; t < cut.size() / 4; ++t)
    {
        const TTuftCorner* w = &whole[4 * t];
        const TTuftCorner* c = &cut[4 * t];
        // The picture is the one whose u and v the whole quad starts at.
        const u32 picture = u32(w[1].u > 0.5f + 0.125f) | (u32(w[1].v > 0.125f) << 1);
        const TGrassCut& share = grass->mCuts[1][picture];
        const float across[2] = {share.left, share.right};
        const float down[2] = {share.top, share.bottom};
        // Corners bottom left, top left, top right, bottom right.
        const int column[4] = {0, 0, 1, 1};
        const int row[4] = {1, 0, 0, 1};
        for (int k = 0; k < 4; ++k)
        {
            const float a = across[column[k]];
            const float d = down[row[k]];
            EXPECT_FLOAT_EQ(c[k].side, w[0].side + (w[2].side - w[0].side) * a) << t << k;
            EXPECT_FLOAT_EQ(c[k].u, w[0].u + (w[2].u - w[0].u) * a) << t << k;
            EXPECT_FLOAT_EQ(c[k].v, w[1].v + (w[0].v - w[1].v) * d) << t << k;
            EXPECT_FLOAT_EQ(c[k].bend, w[1].bend * (1.0f - d)) << t << k;
            EXPECT_FLOAT_EQ(c[k].y, w[0].y + (w[1].y - w[0].y) * (1.0f - d)) << t << k;
            EXPECT_EQ(c[k].x, w[k].x);
            EXPECT_EQ(c[k].z, w[k].z);
            EXPECT_EQ(c[k].ground, w[k].ground);
        }
    }
}

// The cut of a picture from a small level's texels: where a bilinear fetch can reach a texel
// that passes, half a texel to spare, wrapping round the level's edges as the sampler does.
TEST(GrassCutTest, APictureIsCutToWhereFetchesReachPassingTexels)
{
    constexpr u32 SIZE = 16;
    struct TCase
    {
        const char* name;
        std::vector<std::pair<u32, u32>> passing; // texels (x, y) of alpha 128
        u32 fainter;                              // alpha 127 everywhere else when set
        float u0, u1, v0, v1;
        TGrassCut expected;
    };
    const TCase cases[] = {
        {"one texel", {{5, 6}}, 0, 0.0f, 0.5f, 0.0f, 0.5f, {0.5f, 0.875f, 0.625f, 1.0f}},
        {"just below the reference", {}, 127, 0.0f, 0.5f, 0.0f, 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"two texels span",
         {{2, 3}, {4, 1}},
         0,
         0.0f,
         0.5f,
         0.0f,
         0.5f,
         {0.125f, 0.75f, 0.0f, 0.625f}},
        // A neighbour's first column is within a fetch's reach of the picture's last.
        {"the neighbour's edge", {{8, 2}}, 0, 0.0f, 0.5f, 0.0f, 0.5f, {0.875f, 1.0f, 0.125f, 0.5f}},
        // The level's first column, reached from its right edge by a wrapping fetch.
        {"wrapped", {{0, 10}}, 0, 0.5f, 1.0f, 0.5f, 1.0f, {0.875f, 1.0f, 0.125f, 0.5f}},
        {"out of reach", {{12, 12}}, 0, 0.0f, 0.5f, 0.0f, 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const TCase& c : cases)
    {
        std::vector<u8> texels(4 * SIZE * SIZE, 0);
        for (size_t i = 0; i < SIZE * SIZE; ++i)
        {
            texels[4 * i + 3] = u8(c.fainter);
        }
        for (const auto& [x, y] : c.passing)
        {
            texels[4 * (y * SIZE + x) + 3] = 128;
        }
        const TGrassCut cut =
            CutToAlpha(texels.data(), 4 * SIZE, SIZE, SIZE, c.u0, c.u1, c.v0, c.v1, 128);
        EXPECT_FLOAT_EQ(cut.left, c.expected.left) << c.name;
        EXPECT_FLOAT_EQ(cut.right, c.expected.right) << c.name;
        EXPECT_FLOAT_EQ(cut.top, c.expected.top) << c.name;
        EXPECT_FLOAT_EQ(cut.bottom, c.expected.bottom) << c.name;
    }
}

TEST_F(GrassTest, ARebuildOfTheSameGridGivesTheSameTufts)
{
    MakeMap(136, 136, 1);
    CGrassFX* grass = Make();
    const std::vector<TTuftCorner> first = Corners();
    grass->BuildGeometry();
    const std::vector<TTuftCorner> second = Corners();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(TTuftCorner)), 0);
    // The editor's brush clears a square: one tuft fewer, the others where they were.
    mMap.mGrass[0] = 0;
    grass->BuildGeometry();
    const std::vector<TTuftCorner> third = Corners();
    ASSERT_EQ(third.size(), first.size() - 4);
    EXPECT_EQ(memcmp(third.data(), first.data() + 4, third.size() * sizeof(TTuftCorner)), 0);
}

TEST_F(GrassTest, WithoutATypesFileOrAtlasThereIsNoGrass)
{
    MakeMap(136, 136, 1);
    mGrass = std::make_unique<CGrassFX>(mDevice.operator->(), &mMap);
    mGrass->BuildGeometry();
    EXPECT_EQ(mGrass->mTypeCount, 0);
    EXPECT_EQ(mGrass->mTuftCount, 0);
    EXPECT_EQ(mGrass->mGrassTexture, nullptr);
    EXPECT_EQ(test::LogCapture::Text().find("grass"), std::string::npos)
        << test::LogCapture::Text();
    const u32 draws = D3D9GetCounters(mDevice.D3D()).drawCalls;
    mDevice.D3D()->BeginScene();
    mGrass->Render();
    mDevice.D3D()->EndScene();
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).drawCalls, draws);
    // Types without their atlas: warned, and no grass rather than the placeholder picture.
    remove((mFolder / "data/battle/maptextures/meadow-grass.DDS").c_str());
    CGrassFX* bare = Make();
    EXPECT_EQ(bare->mTypeCount, 0);
    EXPECT_EQ(bare->mTuftCount, 0);
    EXPECT_EQ(test::CountInLog("map meadow has no grass"), 1) << test::LogCapture::Text();
}

TEST_F(GrassTest, ThousandsOfTuftsAreDrawnInBatchesOfSixteenThousand)
{
    MakeMap(200, 200, 1);
    CGrassFX* grass = Make();
    ASSERT_EQ(grass->mTuftCount, 40000);
    ASSERT_NE(grass->mEffect, nullptr) << test::LogCapture::Text();
    grass->SetViewYaw(30.0f);
    SeeWholeMap();
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    mDevice.D3D()->BeginScene();
    grass->Render();
    mDevice.D3D()->EndScene();
    const TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    EXPECT_EQ(after.drawCalls - before.drawCalls, 3u);
    EXPECT_EQ(after.primitives - before.primitives, 2u * 40000u);
    // The index pattern: two triangles a tuft, (0, 2, 1) and (0, 3, 2).
    ASSERT_NE(grass->mIndexRange, nullptr);
    EXPECT_EQ(grass->mIndexRange->mCount, GRASS_INDEX_COUNT);
}

TEST_F(GrassTest, OnlyTheTuftsTheViewReachesAreDrawn)
{
    MakeMap(200, 200, 1);
    CGrassFX* grass = Make();
    ASSERT_NE(grass->mEffect, nullptr) << test::LogCapture::Text();
    grass->SetViewYaw(45.0f);
    // Low near one corner, looking across a part of the map: a view of rows and columns that
    // starts and ends inside them.
    SetView({1500.0f, 150.0f, -1500.0f}, {2500.0f, 0.0f, -2500.0f}, 0.8f, 2500.0f);
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    Render();
    const TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    u32 draws = 0;
    const std::vector<bool> drawn = Drawn(&draws);
    EXPECT_EQ(after.drawCalls - before.drawCalls, draws);
    const std::vector<TTuftCorner> corners = Corners();
    u32 drawnTufts = 0;
    u32 seen = 0;
    for (s32 t = 0; t < grass->mTuftCount; ++t)
    {
        const TTuftCorner& top = corners[4 * t + 1];
        const bool inView = InView(top.x, corners[4 * t].y, top.z) || InView(top.x, top.y, top.z);
        EXPECT_TRUE(drawn[size_t(t)] || !inView) << "tuft " << t << " in view was not drawn";
        seen += inView;
        drawnTufts += drawn[size_t(t)];
    }
    EXPECT_GT(seen, 1000u);
    EXPECT_LT(drawnTufts, u32(grass->mTuftCount) / 4);
    // A run at most for each row of blocks.
    EXPECT_LE(grass->mRuns.size(), size_t(grass->mBlocksDown));
    EXPECT_GT(grass->mRuns.size(), 1u);
    EXPECT_EQ(after.primitives - before.primitives, 2u * drawnTufts);
    // Looking up at the sky from above the tallest tuft there is no grass to draw.
    SetView({1500.0f, 1000.0f, -1500.0f}, {1500.0f, 5000.0f, -1400.0f}, 0.8f, 2500.0f);
    const TD3D9Counters skyBefore = D3D9GetCounters(mDevice.D3D());
    Render();
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).drawCalls, skyBefore.drawCalls);
    EXPECT_TRUE(grass->mRuns.empty());
}

TEST_F(GrassTest, TheFacingFollowsTheCameraYaw)
{
    MakeMap(136, 136, 1);
    CGrassFX* grass = Make();
    // The effect's grass vector (-facing x, facing z) is (cos yaw, -sin yaw).
    const struct
    {
        float yaw;
        float x;
        float z;
    } cases[] = {{0, 1, 0},   {90, 0, -1},  {450, 0, -1},
                 {-90, 0, 1}, {180, -1, 0}, {45, 0.7071f, -0.7071f}};
    for (const auto& c : cases)
    {
        grass->SetViewYaw(c.yaw);
        EXPECT_NEAR(-grass->mFacing[0], c.x, 0.002f) << c.yaw;
        EXPECT_NEAR(grass->mFacing[1], c.z, 0.002f) << c.yaw;
    }
}

struct TTypesCase
{
    const char* text;
    s32 count;
    const char* reason;
};

class GrassTypesTest : public ::testing::TestWithParam<TTypesCase>
{
};

TEST_P(GrassTypesTest, ReadsOrRefusesTheText)
{
    const TTypesCase& c = GetParam();
    TGrassType types[MAX_GRASS_TYPES];
    s32 count = -1;
    std::string reason;
    const bool read = ReadGrassTypes(c.text, strlen(c.text), types, &count, &reason);
    EXPECT_EQ(read, c.reason == nullptr) << reason;
    if (c.reason == nullptr)
    {
        EXPECT_EQ(count, c.count);
    }
    else
    {
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

std::string Types(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += "G" + std::to_string(i) + " 4 8 0 0 0 0 0 0\n";
    }
    return text;
}
const std::string SIXTEEN = Types(16);
const std::string SEVENTEEN = Types(17);

INSTANTIATE_TEST_SUITE_P(
    Texts, GrassTypesTest,
    ::testing::Values(
        TTypesCase{"", 0, nullptr}, TTypesCase{" \r\n\t ", 0, nullptr},
        TTypesCase{"A 1 2 3 4 5 6 7 8", 1, nullptr},
        TTypesCase{"A 1.5 2e1 -3 .5 -7 6 7 8\r\nB 50 127.5 0 0 0 0 0 0\n", 2, nullptr},
        TTypesCase{SIXTEEN.c_str(), 16, nullptr},
        TTypesCase{SEVENTEEN.c_str(), 0, "more than 16 grass types"},
        TTypesCase{"A 1 2 3 4 5 6 7", 0, "ends after 8 of its nine fields"},
        TTypesCase{"A 1 2 3 4 5.5 6 7 8", 0, "field 6 of grass type 1 is not a number"},
        TTypesCase{"A 1 two 3 4 5 6 7 8", 0, "field 3 of grass type 1"},
        TTypesCase{"A 1 nan 3 4 5 6 7 8", 0, "field 3 of grass type 1"},
        TTypesCase{"A 51 2 3 4 5 6 7 8", 0, "larger than a tuft can be"},
        TTypesCase{"A 5 128 3 4 5 6 7 8", 0, "larger than a tuft can be"},
        TTypesCase{"A 5 -1 3 4 5 6 7 8", 0, "larger than a tuft can be"}));

TEST(GrassTypesNameTest, AnOverlongNameKeepsItsFirst31Characters)
{
    const std::string text = std::string(40, 'x') + " 1 2 3 4 5 6 7 8";
    TGrassType types[MAX_GRASS_TYPES];
    s32 count = 0;
    std::string reason;
    ASSERT_TRUE(ReadGrassTypes(text.data(), text.size(), types, &count, &reason)) << reason;
    EXPECT_EQ(std::u16string(types[0].name), std::u16string(31, u'x'));
}

TEST_F(GrassTest, AFaultyTypesFileStopsWithItsName)
{
    MakeMap(136, 136, 1);
    EXPECT_DEATH(Make("Short 10 20 0 0 0 0 0"),
                 "meadow-grass.txt.*ends after 8 of its nine fields");
}

// Each tuft picture of the bundled atlas is drawn alone on its quad, but a filtered or mipmapped
// sample at the quad's edge reaches the pictures beside it: a picture's outer rows and columns
// must be clear, or a neighbour's roots show as a dark line over every tuft.
TEST(GrassAtlasTest, EveryPictureOfTheBundledAtlasHasAClearMargin)
{
    constexpr size_t HEADER = 128;
    constexpr int SIZE = 256;
    constexpr int PICTURE = SIZE / 4;
    constexpr int MARGIN = 2;
    const std::string atlas = test::ReadWholeFile(std::string(VANDRE_DATA_DIR) +
                                                  "/data/battle/maptextures/riverford-grass.DDS");
    ASSERT_EQ(atlas.size(), HEADER + 4u * SIZE * SIZE);
    s32 opaqueInside = 0;
    for (int y = 0; y < SIZE; ++y)
    {
        for (int x = 0; x < SIZE; ++x)
        {
            const u8 alpha = static_cast<u8>(atlas[HEADER + 4u * (size_t(y) * SIZE + x) + 3]);
            const int px = x % PICTURE;
            const int py = y % PICTURE;
            const bool edge =
                px < MARGIN || py < MARGIN || px >= PICTURE - MARGIN || py >= PICTURE - MARGIN;
            if (edge)
            {
                ASSERT_EQ(alpha, 0) << "pixel " << x << ", " << y;
            }
            opaqueInside += alpha == 255 ? 1 : 0;
        }
    }
    // Twelve pictures of blades stand inside their margins.
    EXPECT_GT(opaqueInside, 12 * 100);
}
