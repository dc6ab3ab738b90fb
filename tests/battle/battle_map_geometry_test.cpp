// The battle map's geometry: order-tile and terrain sizes and the tile limit, bilinear heights
// and colours with points off the map kept at its edge, the height cache cast from the ground,
// the lowering, picking, and the order-tile meshes.
#include "battle/battle_map.h"
#include "battle/ground_triangles.h"
#include "common/test_support.h"
#include "engine/camera.h"
#include "engine/mesh.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "map_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr float SQUARE = MAP_SQUARE_SIZE;

std::string gLog;

class BattleMapGeometryTest : public ::testing::Test
{
protected:
    BattleMapGeometryTest()
    {
        gLog.clear();
        gDebugLogHook = [](const char* line) { gLog += std::string(line) + "\n"; };
    }
    ~BattleMapGeometryTest() override
    {
        mMap.Free();
        gDebugLogHook = nullptr;
        gBattleMap = nullptr;
    }

    CBattleMap mMap;
};

using BattleMapGeometryDeathTest = BattleMapGeometryTest;

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}
} // namespace

TEST_F(BattleMapGeometryTest, OrderTileAndTerrainSizes)
{
    mMap.Allocate(192, 160);
    EXPECT_EQ(mMap.GetOrderTileWidth(), 8);
    EXPECT_EQ(mMap.GetOrderTileHeight(), 4);
    EXPECT_EQ(mMap.GetTerrainWidth(), 24);
    EXPECT_EQ(mMap.GetTerrainHeight(), 20);
    // Sizes that are not multiples of a tile round toward zero.
    mMap.Allocate(203, 150);
    EXPECT_EQ(mMap.GetOrderTileWidth(), 9);
    EXPECT_EQ(mMap.GetOrderTileHeight(), 2);
    EXPECT_EQ(mMap.GetTerrainWidth(), 25);
    // The records start zeroed and are reached row by row.
    SOrderTile& tile = mMap.GetOrderTile(8, 1);
    EXPECT_EQ(tile.squad, nullptr);
    EXPECT_EQ(tile.mDeployZone, 0);
    EXPECT_EQ(&tile, &mMap.mOrderTiles[1 * 9 + 8]);
    mMap.SetPassability(8, 1, ePassBlockRight);
    EXPECT_EQ(mMap.mPassability[17], ePassBlockRight);
    EXPECT_EQ(mMap.GetPassability(8, 1), ePassBlockRight);
}

TEST_F(BattleMapGeometryTest, AtMost4096OrderTiles)
{
    mMap.Allocate(640, 640); // 64 x 64 tiles
    EXPECT_EQ(mMap.GetOrderTileWidth() * mMap.GetOrderTileHeight(), MAX_ORDER_TILES);
    mMap.Allocate(2048, 264); // 240 x 17 tiles
    EXPECT_EQ(mMap.GetOrderTileWidth() * mMap.GetOrderTileHeight(), 4080);
}

TEST_F(BattleMapGeometryDeathTest, SizesNoMapCanHaveAreRefused)
{
    snprintf(mMap.mName, sizeof(mMap.mName), "big");
    EXPECT_DEATH(mMap.Allocate(648, 640),
                 test::LiteralRegex("The battle map big cannot be loaded: its size 648 x 640 "
                                    "squares makes 4160 order tiles, more than 4096"));
    EXPECT_DEATH(mMap.Allocate(120, 640), test::LiteralRegex("its size 120 x 640 squares lies "
                                                             "outside 136 to 2048 squares a side"));
    EXPECT_DEATH(mMap.Allocate(136, 4000), test::LiteralRegex("lies outside 136 to 2048"));
}

TEST_F(BattleMapGeometryDeathTest, OrderTileOutsideTheGridIsAnAssertion)
{
    mMap.Allocate(192, 160);
    EXPECT_DEATH(mMap.GetOrderTile(-1, 0), test::LiteralRegex("x>=0 && \"GetOrderTile\""));
    EXPECT_DEATH(mMap.GetOrderTile(0, -1), test::LiteralRegex("y>=0 && \"GetOrderTile\""));
    EXPECT_DEATH(mMap.GetOrderTile(8, 0),
                 test::LiteralRegex("x<GetOrderTileWidth() && \"GetOrderTile\""));
    EXPECT_DEATH(mMap.GetOrderTile(0, 4),
                 test::LiteralRegex("y<GetOrderTileHeight() && \"GetOrderTile\""));
    EXPECT_DEATH(mMap.GetOrderTileMesh(0, 0), test::LiteralRegex("mOrderTileMeshes"));
    EXPECT_DEATH(mMap.GetOrderTileMesh(8, 0),
                 test::LiteralRegex("x<GetOrderTileWidth() && \"GetOrderTileMesh\""));
}

TEST_F(BattleMapGeometryTest, BilinearHeights)
{
    mMap.Allocate(136, 136);
    for (int r = 0; r <= 136; ++r)
    {
        for (int c = 0; c <= 136; ++c)
        {
            mMap.mHeights[test::Corner(mMap, c, r)] = float(c + 1000 * r);
        }
    }
    // Corners 0, 10, 20, 30 around one square: 15 at its centre.
    mMap.mHeights[test::Corner(mMap, 5, 7)] = 0;
    mMap.mHeights[test::Corner(mMap, 6, 7)] = 10;
    mMap.mHeights[test::Corner(mMap, 5, 8)] = 20;
    mMap.mHeights[test::Corner(mMap, 6, 8)] = 30;
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(5.5f, 7.5f), 15.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(5.25f, 7.0f), 2.5f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(5.0f, 7.75f), 15.0f);
    // At a corner the square version gives the corner, the world version one unit more, and
    // the world version reads the current map whichever map it is asked through.
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(40, 3), 3040.0f);
    gBattleMap = &mMap;
    EXPECT_FLOAT_EQ(CBattleMap::GetHeight(40 * SQUARE, -3 * SQUARE), 3041.0f);
    CBattleMap other;
    other.Allocate(136, 136);
    EXPECT_FLOAT_EQ(other.GetHeight(40 * SQUARE, -3 * SQUARE), 3041.0f);
    other.Free();
}

TEST_F(BattleMapGeometryTest, PointsOffTheMapTakeTheNearestEdge)
{
    mMap.Allocate(136, 140);
    for (int r = 0; r <= 140; ++r)
    {
        for (int c = 0; c <= 136; ++c)
        {
            mMap.mHeights[test::Corner(mMap, c, r)] = float(c + 1000 * r);
        }
    }
    // The far edge itself, beyond it, before the first corner, and not a number.
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(136, 2), 2136.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(500, 140), 140136.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(2.5f, 1e9f), 140002.5f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(-3, -0.5f), 0.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(-1e30f, 4), 4000.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(NAN, NAN), 0.0f);
    u32 colour = 1;
    mMap.mColours[test::Corner(mMap, 136, 140)] = 0x00123456;
    EXPECT_FLOAT_EQ(mMap.GetSquareColour(137, 141, &colour), 140136.0f);
    EXPECT_EQ(colour, 0x00123456u);
}

TEST_F(BattleMapGeometryTest, ColourBlendsEachChannelAndTruncates)
{
    mMap.Allocate(136, 136);
    mMap.mColours[test::Corner(mMap, 10, 4)] = 0x00FF0000;
    mMap.mColours[test::Corner(mMap, 11, 4)] = 0x000000FF;
    mMap.mHeights[test::Corner(mMap, 11, 4)] = 8;
    u32 colour = 0;
    EXPECT_FLOAT_EQ(mMap.GetSquareColour(10.5f, 4, &colour), 4.0f);
    EXPECT_EQ(colour, 0x007F007Fu);
    // The top bytes of the corners are ignored.
    mMap.mColours[test::Corner(mMap, 10, 4)] = 0xAA102030;
    mMap.mColours[test::Corner(mMap, 11, 4)] = 0x55102030;
    mMap.GetSquareColour(10.5f, 4, &colour);
    EXPECT_EQ(colour, 0x00102030u);
}

TEST_F(BattleMapGeometryTest, HeightCacheIsCastFromTheGround)
{
    mMap.Allocate(136, 136);
    // A plane rising along x and -z over the first 100 columns, with a colour gradient; the
    // corners beyond it miss.
    const test::TGroundMesh ground = test::GridGround(
        25, 34, 4 * SQUARE, [](float x, float z) { return 0.25f * x - 0.5f * z; },
        [](float x, float z) { return (u32(x / 16) << 16) | (u32(-z / 32) & 0xFF); });
    ground.BuildInto(&mMap);
    mMap.BuildHeightCache();
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 0, 0)], 0.0f);
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 37, 9)], 8.0f * 37 + 16.0f * 9, 1e-3f);
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 100, 136)], 800.0f + 16.0f * 136, 1e-3f);
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 36, 9)], (72u << 16) | 9u);
    // Column 101 and beyond miss: height 0, the colour of the corner before.
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 101, 9)], 0.0f);
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 101, 9)], (200u << 16) | 9u);
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 136, 9)], (200u << 16) | 9u);
    EXPECT_EQ(Count(gLog, "Really missed"), 36 * 137);
    EXPECT_NE(gLog.find("Really missed 3232.000000, -288.000000..."), std::string::npos);
}

TEST_F(BattleMapGeometryTest, RaysOutsideTheGround)
{
    mMap.Allocate(136, 136);
    test::GridGround(
        2, 2, 100, [](float, float) { return 7.0f; }, [](float, float) { return 0x00ABCDEFu; })
        .BuildInto(&mMap);
    u32 colour = 0x11;
    EXPECT_FLOAT_EQ(mMap.CastGroundRay(150, -50, &colour), 7.0f);
    EXPECT_EQ(colour, 0x00ABCDEFu);
    colour = 0x11;
    EXPECT_FLOAT_EQ(mMap.CastGroundRay(250, -50, &colour), 0.0f);
    EXPECT_EQ(colour, 0x11u);
    EXPECT_EQ(Count(gLog, "Really missed 250.000000, -50.000000..."), 1);
    // The silent ray finds the same and logs nothing.
    gLog.clear();
    EXPECT_FLOAT_EQ(mMap.RayHitsGround(150, -150), 7.0f);
    EXPECT_FLOAT_EQ(mMap.RayHitsGround(-1, -50), 0.0f);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(BattleMapGeometryDeathTest, GroundTriangleNamingAMissingVertexIsRefused)
{
    snprintf(mMap.mName, sizeof(mMap.mName), "holes");
    test::TGroundMesh ground;
    ground.Vertex(0, 0, 0);
    ground.Vertex(1, 0, 0);
    ground.Face(0, 1, 2);
    EXPECT_DEATH(ground.BuildInto(&mMap),
                 test::LiteralRegex("The battle map holes cannot be loaded: its GROUND mesh "
                                    "names vertex 2 of 2"));
}

TEST_F(BattleMapGeometryTest, LoweringPutsTheLowestCornerAtZero)
{
    mMap.Allocate(136, 136);
    test::GridGround(
        17, 17, 8 * SQUARE, [](float x, float) { return 50.0f + x / 64; },
        [](float, float) { return 0u; })
        .BuildInto(&mMap);
    mMap.BuildHeightCache();
    mMap.LowerMap();
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 0, 5)], 0.0f);
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 136, 5)], 68.0f, 1e-3f);
    // The ground mesh went down with the grid, so rays agree with it.
    EXPECT_NEAR(mMap.RayHitsGround(64 * SQUARE, -10 * SQUARE), 32.0f, 1e-3f);
    EXPECT_NEAR(mMap.mGroundMesh->mPositionStream[1], 0.0f, 1e-3f);
}

namespace
{
// A camera straight above a world point, looking down with +x to the right of the screen.
CVCamera CameraAbove(float x, float z, float height = 5000)
{
    CVCamera camera;
    const D3DXVECTOR3 eye(x, height, z);
    const D3DXVECTOR3 at(x, 0, z);
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXMatrixLookAtLH(&camera.mView, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&camera.mProjection, 0.6f, 640.0f / 480.0f, 10, 10000);
    return camera;
}

class PickTest : public BattleMapGeometryTest
{
protected:
    PickTest()
    {
        gScreenWidth = 640;
        gScreenHeight = 480;
        mMap.Allocate(192, 160);
        // Flat ground at height 20 over the whole map.
        test::GridGround(
            24, 20, 8 * SQUARE, [](float, float) { return 20.0f; }, [](float, float) { return 0u; })
            .BuildInto(&mMap);
    }
    ~PickTest() override
    {
        gScreenWidth = 0;
        gScreenHeight = 0;
    }
    bool PickCentre(float x, float z, bool clamp)
    {
        const CVCamera camera = CameraAbove(x, z);
        return mMap.PickPoint(&camera, 320, 240, clamp);
    }
};
} // namespace

TEST_F(PickTest, PlayableAreaPickSucceeds)
{
    ASSERT_TRUE(PickCentre(3000, -2500, false));
    EXPECT_NEAR(mMap.mPickPoint.x, 3000, 0.05f);
    EXPECT_NEAR(mMap.mPickPoint.y, 20, 0.05f);
    EXPECT_NEAR(mMap.mPickPoint.z, -2500, 0.05f);
    EXPECT_EQ(mMap.mPickPointUnclamped.x, mMap.mPickPoint.x);
}

TEST_F(PickTest, OffCentrePixelsFollowTheScreenAxes)
{
    // The view spans 2 x 1980 tan(0.3) units of ground from top to bottom.
    const float halfHeight = 1980 * std::tan(0.3f);
    const CVCamera camera = CameraAbove(3000, -2560, 2000);
    ASSERT_TRUE(mMap.PickPoint(&camera, 480, 240, false));
    EXPECT_NEAR(mMap.mPickPoint.x, 3000 + 0.5f * halfHeight * 4 / 3, 0.5f);
    EXPECT_NEAR(mMap.mPickPoint.z, -2560, 0.05f);
    ASSERT_TRUE(mMap.PickPoint(&camera, 320, 120, false));
    EXPECT_NEAR(mMap.mPickPoint.x, 3000, 0.05f);
    EXPECT_NEAR(mMap.mPickPoint.z, -2560 + 0.5f * halfHeight, 0.5f);
}

TEST_F(PickTest, BorderStripNeedsClamping)
{
    // 30 units inside the left border strip.
    EXPECT_FALSE(PickCentre(2018, -3000, false));
    EXPECT_NEAR(mMap.mPickPoint.x, 2018, 0.05f);
    ASSERT_TRUE(PickCentre(2018, -3000, true));
    EXPECT_NEAR(mMap.mPickPoint.x, 2018, 0.05f);
    // The far corner of the map is kept inside [0, 32 W - 1] x [0, 32 H - 1].
    ASSERT_TRUE(PickCentre(192 * SQUARE, -160 * SQUARE, true));
    EXPECT_FLOAT_EQ(mMap.mPickPoint.x, 192 * SQUARE - 1);
    EXPECT_FLOAT_EQ(mMap.mPickPoint.z, 1 - 160 * SQUARE);
    EXPECT_NEAR(mMap.mPickPointUnclamped.x, 192 * SQUARE, 0.05f);
    EXPECT_NEAR(mMap.mPickPointUnclamped.z, -160 * SQUARE, 0.05f);
    // The near corner: z 0 stays 0.
    ASSERT_TRUE(PickCentre(0, 0, true));
    EXPECT_FLOAT_EQ(mMap.mPickPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(mMap.mPickPoint.z, 0.0f);
}

TEST_F(PickTest, MissLeavesBothPointsAsTheyWere)
{
    ASSERT_TRUE(PickCentre(3000, -2500, false));
    const D3DXVECTOR3 before = mMap.mPickPoint;
    EXPECT_FALSE(PickCentre(-500, 300, true));
    EXPECT_EQ(mMap.mPickPoint.x, before.x);
    EXPECT_EQ(mMap.mPickPoint.z, before.z);
    EXPECT_EQ(mMap.mPickPointUnclamped.x, before.x);
}

TEST_F(BattleMapGeometryTest, TriangleInsideOneTileGivesOneOverlayTriangle)
{
    mMap.Allocate(160, 152); // 4 x 3 tiles
    test::TGroundMesh ground;
    // Inside order tile (1, 2): x from 2304 to 2560, -z from 2560 to 2816.
    ground.Face(ground.Vertex(2320, 5, -2570), ground.Vertex(2500, 7, -2570),
                ground.Vertex(2320, 9, -2800));
    ground.BuildInto(&mMap);
    mMap.BuildOrderTileMeshes();
    int faces = 0;
    for (s32 y = 0; y < 3; ++y)
    {
        for (s32 x = 0; x < 4; ++x)
        {
            faces += int(mMap.GetOrderTileMesh(x, y)->mFaceCount);
        }
    }
    EXPECT_EQ(faces, 1);
    const CVMesh* mesh = mMap.GetOrderTileMesh(1, 2);
    ASSERT_EQ(mesh->mFaceCount, 1u);
    ASSERT_EQ(mesh->mVertexCount, 3u);
    // Raised by 1, the winding reversed, white, the tile's texture once across it.
    EXPECT_FLOAT_EQ(mesh->mPositionStream[1], 6.0f);
    EXPECT_FLOAT_EQ(mesh->mPositionStream[4], 8.0f);
    EXPECT_FLOAT_EQ(mesh->mPositionStream[7], 10.0f);
    EXPECT_EQ(mesh->mFaces[0], 0);
    EXPECT_EQ(mesh->mFaces[1], 2);
    EXPECT_EQ(mesh->mFaces[2], 1);
    EXPECT_EQ(mesh->mColourStream[2], 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(mesh->mTexCoordStream[0], 10.0f / 256);
    EXPECT_FLOAT_EQ(mesh->mTexCoordStream[1], 1.0f - 16.0f / 256);
    EXPECT_FLOAT_EQ(mesh->mTexCoordStream[2], 10.0f / 256);
    EXPECT_FLOAT_EQ(mesh->mTexCoordStream[3], 1.0f - 196.0f / 256);
    EXPECT_FLOAT_EQ(mesh->mTexCoordStream[4], 240.0f / 256);
}

TEST_F(BattleMapGeometryTest, GroundIsCutAlongTheTileEdges)
{
    mMap.Allocate(144, 144); // 2 x 2 tiles
    // One flat triangle over the whole playable area and the border around it.
    test::TGroundMesh ground;
    ground.Face(ground.Vertex(0, 3, 0), ground.Vertex(20000, 3, 0), ground.Vertex(0, 3, -20000));
    ground.BuildInto(&mMap);
    mMap.BuildOrderTileMeshes();
    for (s32 y = 0; y < 2; ++y)
    {
        for (s32 x = 0; x < 2; ++x)
        {
            // Each tile is covered by the square the clip leaves, as a fan of two triangles.
            const CVMesh* mesh = mMap.GetOrderTileMesh(x, y);
            ASSERT_EQ(mesh->mFaceCount, 2u);
            float area = 0;
            for (u32 t = 0; t < 2; ++t)
            {
                const float* p = mesh->mPositionStream + 9 * t;
                area +=
                    0.5f * std::fabs((p[3] - p[0]) * (p[8] - p[2]) - (p[6] - p[0]) * (p[5] - p[2]));
            }
            EXPECT_FLOAT_EQ(area, 256.0f * 256.0f);
            for (u32 i = 0; i < 2 * mesh->mVertexCount; ++i)
            {
                EXPECT_GE(mesh->mTexCoordStream[i], 0.0f);
                EXPECT_LE(mesh->mTexCoordStream[i], 1.0f);
            }
        }
    }
}
