// The forest on the GL adapter, made once for the suite as a battle load makes it (compiling the
// tree effects is the slow part under the sanitizers): the bundled species with their effects;
// a few trees placed by hand and drawn near with a row of far trees drawn as billboards, and the
// forest of a bundled map placed from its tree grids and drawn over the map as the battle's world
// pass does. Each read-back is saved beside the test program ("forest_near_far.png",
// "forest_woodvalley.png") for looking at.
#include "battle/map_world.h"
#include "common/test_support.h"
#include "engine/frame.h"
#include "engine/gl_device.h"
#include "engine/granny_mesh.h"
#include "engine/log_capture.h"
#include "engine/scene.h"
#include "forest_fixture.h"
#include "scenery/alpha_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr u32 SKY = 0xFF8CB4DC;
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class ForestGLTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sWorking = std::make_unique<test::ScopedWorkingFolder>(VANDRE_DATA_DIR);
        sLog = std::make_unique<test::LogCapture>();
        sGL = std::make_unique<test::GLDevice>();
        if (!sGL->Open("forest", WIDTH, HEIGHT, test::eGLLeakChecks::ePause))
        {
            return;
        }
        test::OpenMapWorld();
        test::OpenForest(sGL->D3D());
    }
    static void TearDownTestSuite()
    {
        test::CloseForest();
        test::CloseMapWorld(sMap);
        sGL.reset();
        sLog.reset();
        sWorking.reset();
    }
    void SetUp() override { ASSERT_NE(gSpeedTreeForest, nullptr); }

    static std::vector<u32> Draw(const char* png, const std::function<void()>& draw)
    {
        std::vector<u32> pixels = test::DrawAndReadBack(sGL->D3D(), SKY, draw);
        EXPECT_TRUE(
            test::SaveRenderTargetPNG(sGL->D3D(), std::string(VANDRE_TEST_BINARY_DIR) + "/" + png));
        return pixels;
    }

    static std::unique_ptr<test::ScopedWorkingFolder> sWorking;
    static std::unique_ptr<test::LogCapture> sLog;
    static std::unique_ptr<test::GLDevice> sGL;
    static CBattleMap sMap;
};

std::unique_ptr<test::ScopedWorkingFolder> ForestGLTest::sWorking;
std::unique_ptr<test::LogCapture> ForestGLTest::sLog;
std::unique_ptr<test::GLDevice> ForestGLTest::sGL;
CBattleMap ForestGLTest::sMap;

struct TPixelCounts
{
    int green = 0;
    int brown = 0;
    int sky = 0;
};

TPixelCounts Count(const std::vector<u32>& pixels)
{
    TPixelCounts counts;
    for (u32 p : pixels)
    {
        const int r = (p >> 16) & 0xFF;
        const int g = (p >> 8) & 0xFF;
        const int b = p & 0xFF;
        if (std::abs(r - int((SKY >> 16) & 0xFF)) <= test::PIXEL_TOLERANCE &&
            std::abs(g - int((SKY >> 8) & 0xFF)) <= test::PIXEL_TOLERANCE &&
            std::abs(b - int(SKY & 0xFF)) <= test::PIXEL_TOLERANCE)
        {
            ++counts.sky;
        }
        else if (g > r && g > b)
        {
            ++counts.green;
        }
        else if (r > b && r >= g)
        {
            ++counts.brown;
        }
    }
    return counts;
}
} // namespace

TEST_F(ForestGLTest, TheBundledSpeciesShowTheirPartsNearAndTheirBillboardsFar)
{
    // The bundled species load with both effects and the shared textures.
    ASSERT_EQ(gSpeedTreeForest->mModels.size(), 3u);
    EXPECT_NE(gSpeedTreeForest->mEffects[0].mEffect, nullptr) << sLog->Text();
    EXPECT_NE(gSpeedTreeForest->mEffects[1].mEffect, nullptr) << sLog->Text();
    EXPECT_NE(gSpeedTreeForest->mCompositeLayers[0].mTexture, nullptr);
    EXPECT_NE(gSpeedTreeForest->mBillboardLayers[0].mTexture, nullptr);
    EXPECT_EQ(gSpeedTreeForest->m360TexCoords.size(), 3u * 8 * 4);
    EXPECT_TRUE(gSpeedTreeForest->m360Supported);
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();

    // Game frame: an oak, a pine and a shrub in a row across x, 1500 units ahead along -z, and
    // a row of far trees 9000 units away behind them.
    std::vector<std::vector<float>> grid = {
        {-500, -1500, 0}, {0, -1600, 1}, {450, -1400, 2, 0.0f, 1.5f}};
    for (int i = 0; i < 24; ++i)
    {
        grid.push_back({-2600.0f + 230.0f * i, -9000.0f - 300.0f * (i % 4), float(i % 3)});
    }
    const std::vector<TTreePlacement> trees = test::Placements(grid);
    gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
    // Layer frame (z, y, x): the camera stands at game (0, 260, 0) and looks toward -z.
    const test::ForestCamera camera = {{0, 260, 0}, {-1500, 280, 0}};
    const TPixelCounts counts = Count(Draw("forest_near_far.png", [&] { camera.Render(1.0f); }));
    EXPECT_GT(counts.green, WIDTH * HEIGHT / 40) << sLog->Text();
    EXPECT_GT(counts.brown, 200);
    EXPECT_GT(counts.sky, WIDTH * HEIGHT / 3);
    // The near trees are whole, the far ones billboards in their cells' buffers.
    s32 billboards = 0;
    for (const auto& entry : gSpeedTreeForest->mCullEngine.mRenderBuffersInUse)
    {
        billboards += entry.second->mBillboardCount;
    }
    EXPECT_EQ(billboards, 24);
    for (const STreeInstance& tree : gSpeedTreeForest->mInstances)
    {
        if (tree.mPosition[0] > -5000.0f)
        {
            EXPECT_FLOAT_EQ(tree.mLodValue, 1.0f);
            EXPECT_FALSE(tree.mBillboard);
        }
    }
    // Branches, fronds, leaf cards and leaf meshes of the near trees, and billboards.
    EXPECT_GE(gSpeedTreeForest->mDrawCalls, 5);
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

TEST_F(ForestGLTest, ABundledMapsForestStandsOnItsGround)
{
    sMap.Create("woodvalley");
    TTreeList list = {&gTreeLayer, nullptr, 0, sMap.mWidth, sMap.mHeight};
    BuildTreeInstances(&list, sMap.mTreeModels, sMap.mTreeScales);
    ASSERT_GT(list.mCount, 100);
    // Near LOD distances keep the frame's draws few: the forest beyond is billboards.
    const float lodNear = gForestSettings.mLodNear;
    const float lodFar = gForestSettings.mLodFar;
    gForestSettings.mLodNear = 600.0f;
    gForestSettings.mLodFar = 1500.0f;
    // The game camera high over the map's middle, looking across it; the forest gets the same
    // eye in its frame with a right-handed projection. From this far the forest is billboards
    // but for the nearest trees, which keeps the frame quick on the software rasteriser.
    IDirect3DDevice9* d3d = sGL->D3D();
    const float cx = 16.0f * sMap.mWidth;
    const float cz = -16.0f * sMap.mHeight;
    const D3DXVECTOR3 eye(cx - 900, CBattleMap::GetHeight(cx - 900, cz + 1300) + 1500, cz + 1300);
    const D3DXVECTOR3 at(cx, CBattleMap::GetHeight(cx, cz), cz);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The view reaches 3000 units, a little past the map's middle, which keeps the software
    // rasteriser's frame short.
    constexpr float REACH = 3000.0f;
    D3DXMatrixPerspectiveFovLH(&projection, 0.7f, float(WIDTH) / HEIGHT, 20, REACH);
    test::ForestCamera camera = {
        {eye.z, eye.y, eye.x}, {at.z, at.y, at.x}, 0.7f, float(WIDTH) / HEIGHT, REACH};
    const float cullFar = gSpeedTreeForest->mCullEngine.mFar;
    gSpeedTreeForest->mCullEngine.mFar = REACH;
    gFogStart = sMap.mLighting->mFogStart;
    gFogEnd = sMap.mLighting->mFogEnd;
    d3d->SetRenderState(D3DRS_FOGCOLOR, sMap.mLighting->mFogColourPacked);
    d3d->SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&gFogStart));
    d3d->SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&gFogEnd));
    d3d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    for (int i = 0; i < 3; ++i)
    {
        gSpeedTreeForest->mFogColour[i] = sMap.mLighting->mFogColour[i];
    }
    gSpeedTreeForest->mFogStart = gFogStart;
    gSpeedTreeForest->mFogEnd = gFogEnd;
    GrannyMesh* model = sMap.mModel->mGrannyMesh;
    const std::vector<u32> pixels =
        Draw("forest_woodvalley.png",
             [&]
             {
                 d3d->SetTransform(D3DTS_VIEW, &view);
                 d3d->SetTransform(D3DTS_PROJECTION, &projection);
                 model->Render(IDENTITY43, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
                 model->Render(IDENTITY43, 2, nullptr);
                 camera.Render(2.0f);
             });
    EXPECT_GT(Count(pixels).green, WIDTH * HEIGHT / 20);
    EXPECT_GT(gSpeedTreeForest->mDrawCalls, 10);
    gSpeedTreeForest->mCullEngine.mFar = cullFar;
    gForestSettings.mLodNear = lodNear;
    gForestSettings.mLodFar = lodFar;
    FreeTreeList(&list);
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

TEST_F(ForestGLTest, LeafCardsThroughTheirQuadIndexListDrawAsTheirTriangleLists)
{
    // Near trees of every species fill the view with leaf cards.
    const std::vector<TTreePlacement> trees =
        test::Placements({{-260, -900, 0}, {0, -1000, 1}, {240, -850, 2, 0.0f, 1.5f}});
    gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
    const test::ForestCamera camera = {{0, 260, 0}, {-1000, 300, 0}};
    ASSERT_NE(gSpeedTreeForest->mLeafCardQuads, nullptr);
    EXPECT_GE(gSpeedTreeForest->mLeafCardQuadVertices, LEAF_CARD_VERTICES);
    const std::vector<u32> quads = Draw("forest_leaf_quads.png", [&] { camera.Render(3.0f); });
    IDirect3DIndexBuffer9* list = gSpeedTreeForest->mLeafCardQuads;
    gSpeedTreeForest->mLeafCardQuads = nullptr;
    const std::vector<u32> triangles =
        test::DrawAndReadBack(sGL->D3D(), SKY, [&] { camera.Render(3.0f); });
    gSpeedTreeForest->mLeafCardQuads = list;
    EXPECT_GT(Count(quads).green, WIDTH * HEIGHT / 10) << sLog->Text();
    EXPECT_TRUE(quads == triangles) << "the quad index list changed the leaf cards' pixels";
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

// The geometry passes walk the visible cells nearest first, so that a nearer crown's depth turns
// the leaves behind it away before they are shaded; the trees are alpha-tested without blending,
// so the farthest cells first draw the same pixels.
TEST_F(ForestGLTest, TreesBehindEachOtherDrawTheSamePixelsNearestFirstAsFarthestFirst)
{
    const std::vector<TTreePlacement> trees =
        test::Placements({{0, -700, 0}, {40, -1100, 0}, {-40, -1500, 1}, {60, -1900, 2}});
    gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
    const test::ForestCamera camera = {{0, 260, 0}, {-1000, 300, 0}};
    const std::vector<u32> nearFirst = Draw("forest_near_first.png", [&] { camera.Render(3.0f); });
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    u32 treeCells = 0;
    float last = -1.0f;
    for (const SCullCell* cell : cull.mVisibleCells)
    {
        const float dx = cell->mCentre[0] - cull.mCameraPosition[0];
        const float dy = cell->mCentre[1] - cull.mCameraPosition[1];
        const float dz = cell->mCentre[2] - cull.mCameraPosition[2];
        const float distance = dx * dx + dy * dy + dz * dz;
        EXPECT_GE(distance, last * 0.999f) << "a visible cell nearer than the one before it";
        last = distance;
        treeCells += cell->mInstances.empty() ? 0 : 1;
    }
    ASSERT_GE(treeCells, 3u) << "the trees share cells";
    // The same camera does not cull again: the reversed walk holds for the next frame.
    std::reverse(cull.mVisibleCells.begin(), cull.mVisibleCells.end());
    const u32 culls = cull.mCullCount;
    const std::vector<u32> farFirst =
        test::DrawAndReadBack(sGL->D3D(), SKY, [&] { camera.Render(3.0f); });
    ASSERT_EQ(cull.mCullCount, culls);
    EXPECT_GT(Count(nearFirst).green, WIDTH * HEIGHT / 20) << sLog->Text();
    EXPECT_TRUE(nearFirst == farFirst) << "the order of the cells changed the trees' pixels";
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

// Cards and billboards cut to the outlines of their images' alpha show what the whole cards and
// quads show: the alpha test drops every pixel outside the outlines anyway. What the cut
// triangles interpolate differs from the whole ones' in the last bit (a level of colour here and
// there, and where two crossing cards meet or a texel's edge meets the test's reference, the one
// or the other); a cut that dropped kept pixels or moved the image would change far more.
TEST_F(ForestGLTest, TreesCutToTheirAlphaDrawTheSamePixelsAsWhole)
{
    // Near trees of every species, and a row of far ones drawn as billboards, turned every way
    // so that their images fade between their neighbours by every share.
    std::vector<std::vector<float>> grid = {
        {-260, -900, 0}, {0, -1000, 1}, {240, -850, 2, 0.0f, 1.5f}, {-120, -1300, 0, 2.0f}};
    for (int i = 0; i < 24; ++i)
    {
        grid.push_back(
            {-2600.0f + 230.0f * i, -7000.0f - 300.0f * (i % 4), float(i % 3), 0.7f * float(i)});
    }
    const std::vector<TTreePlacement> trees = test::Placements(grid);
    // The near trees, and the far row through a narrow lens from above the near ones.
    const test::ForestCamera cameras[2] = {{{0, 260, 0}, {-1000, 300, 0}},
                                           {{0, 1500, 0}, {-7000, 300, 0}, 0.3f}};
    auto draw = [&](const char* png)
    {
        std::vector<u32> pixels;
        for (const test::ForestCamera& camera : cameras)
        {
            // The trees' offsets into the wind come from the C library's generator.
            srand(1);
            gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
            const std::vector<u32> frame = Draw(png, [&] { camera.Render(3.0f); });
            EXPECT_GT(Count(frame).green, WIDTH * HEIGHT / 20) << png << sLog->Text();
            pixels.insert(pixels.end(), frame.begin(), frame.end());
        }
        return pixels;
    };
    // Each from a forest just made: the wind sways the trees by all the steps it has taken.
    test::CloseForest();
    test::OpenForest(sGL->D3D());
    const std::vector<u32> cut = draw("forest_cut.png");
    // The bundled billboards are cut, and faded ones go undrawn.
    const TreeVector<float>& outlines = gSpeedTreeForest->m360Outlines;
    ASSERT_EQ(outlines.size(), 3 * gSpeedTreeForest->m360TexCoords.size());
    int narrower = 0;
    for (size_t row = 0; row < outlines.size(); row += 4)
    {
        narrower += outlines[row] > 0.0f || outlines[row + 1] < 1.0f ? 1 : 0;
    }
    EXPECT_GT(narrower, 0);
    EXPECT_GT(gSpeedTreeForest->mBillboardAlphaCut, 0.0f);
    test::CloseForest();
    gTreeAlphaOutlines = false;
    test::OpenForest(sGL->D3D());
    const std::vector<u32> whole = draw("forest_whole.png");
    test::CloseForest();
    gTreeAlphaOutlines = true;
    test::OpenForest(sGL->D3D());
    ASSERT_EQ(cut.size(), whole.size());
    int treePixels = 0;
    int differ = 0;
    for (size_t i = 0; i < cut.size(); ++i)
    {
        treePixels += cut[i] != SKY || whole[i] != SKY ? 1 : 0;
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
        {
            most = std::max(
                most, std::abs(int((cut[i] >> shift) & 0xFF) - int((whole[i] >> shift) & 0xFF)));
        }
        differ += most > test::PIXEL_TOLERANCE ? 1 : 0;
    }
    EXPECT_LE(differ, treePixels / 100) << "pixels that differ of " << treePixels << " of trees";
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

// The shadow pass draws both images of each billboard at once in its flat colour, where either
// passes the alpha test: the same shadow as the two drawn one over the other. Here the pass
// draws into the frame through the camera's own projection, so that it can be read back.
TEST_F(ForestGLTest, TheShadowPassDrawsBothImagesAtOnceAsTheTwoOneOverTheOther)
{
    std::vector<std::vector<float>> grid;
    for (int i = 0; i < 24; ++i)
    {
        grid.push_back(
            {-900.0f + 80.0f * i, -1400.0f - 200.0f * (i % 3), float(i % 3), 0.45f * float(i)});
    }
    const std::vector<TTreePlacement> trees = test::Placements(grid);
    const test::ForestCamera camera = {{0, 900, 0}, {-1400, 200, 0}};
    const float light[3] = {0.4f, -0.8f, 0.45f};
    const float shadowColour[3] = {0.1f, 0.15f, 0.2f};
    std::copy(light, light + 3, gShadowLightDir);
    std::copy(shadowColour, shadowColour + 3, gShadowLightColour);
    srand(1);
    gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
    // A frame first, for the camera's matrix to clip space.
    test::DrawAndReadBack(sGL->D3D(), SKY, [&] { camera.Render(3.0f); });
    const CIdvMatrix clip = gIdvModelViewProj.Transpose();
    CIdvMatrix identity;
    identity.LoadIdentity();
    memcpy(gShadowProjection, clip.Data(), sizeof(gShadowProjection));
    memcpy(gShadowTexMatrix, identity.Data(), sizeof(gShadowTexMatrix));
    gTreeShadowPassHooks = {[](void*) { return true; }, nullptr, nullptr};
    CIdvTechnique& pairs = gSpeedTreeForest->mTechniques[1][eTechniqueBillboardPairs];
    ASSERT_NE(pairs.mHandle, nullptr);
    auto draw = [&](const char* png) { return Draw(png, [&] { camera.Render(3.0f); }); };
    const std::vector<u32> together = draw("forest_shadow_pairs.png");
    const char* handle = pairs.mHandle;
    pairs.mHandle = nullptr;
    const std::vector<u32> apart = draw("forest_shadow_apart.png");
    pairs.mHandle = handle;
    gTreeShadowPassHooks = {};
    ASSERT_EQ(together.size(), apart.size());
    // The flat shadow colour shows where the billboards lie over the trees' own pixels.
    const u32 flat = 0xFF000000u | (u32(shadowColour[0] * 255 + 0.5f) << 16) |
                     (u32(shadowColour[1] * 255 + 0.5f) << 8) | u32(shadowColour[2] * 255 + 0.5f);
    int shadow = 0;
    int differ = 0;
    for (size_t i = 0; i < together.size(); ++i)
    {
        shadow += together[i] == flat ? 1 : 0;
        differ += together[i] != apart[i] ? 1 : 0;
    }
    EXPECT_GT(shadow, WIDTH * HEIGHT / 50) << "the shadow pass drew no billboard";
    EXPECT_LE(differ, shadow / 100) << "pixels that differ of " << shadow << " in shadow";
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}

// Both images of a billboard drawn at once leave where both pass the colour the two drawn one
// over the other leave at their same depth: the second's where the depth test passes equal
// depths, else the first's.
TEST_F(ForestGLTest, BothImagesAtOnceShowWhatTheTwoOneOverTheOtherShowForEitherDepthTest)
{
    std::vector<std::vector<float>> grid;
    for (int i = 0; i < 24; ++i)
    {
        grid.push_back(
            {-2600.0f + 230.0f * i, -7000.0f - 300.0f * (i % 4), float(i % 3), 0.7f * float(i)});
    }
    const std::vector<TTreePlacement> trees = test::Placements(grid);
    const test::ForestCamera camera = {{0, 1500, 0}, {-7000, 300, 0}, 0.3f};
    CIdvTechnique& pairs = gSpeedTreeForest->mTechniques[0][eTechniqueBillboardPairs];
    ASSERT_NE(pairs.mHandle, nullptr);
    ASSERT_GT(gSpeedTreeForest->mBillboardAlphaCut, 0.0f);
    IDirect3DDevice9* d3d = sGL->D3D();
    for (const DWORD test : {D3DCMP_LESSEQUAL, D3DCMP_LESS})
    {
        auto draw = [&]
        {
            srand(1);
            gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
            return test::DrawAndReadBack(d3d, SKY,
                                         [&]
                                         {
                                             d3d->SetRenderState(D3DRS_ZFUNC, test);
                                             camera.Render(3.0f);
                                         });
        };
        const std::vector<u32> together = draw();
        const char* handle = pairs.mHandle;
        pairs.mHandle = nullptr;
        const std::vector<u32> apart = draw();
        pairs.mHandle = handle;
        int trees = 0;
        int differ = 0;
        for (size_t i = 0; i < together.size(); ++i)
        {
            trees += together[i] != SKY ? 1 : 0;
            differ += together[i] != apart[i] ? 1 : 0;
        }
        EXPECT_GT(trees, WIDTH * HEIGHT / 20) << test;
        EXPECT_LE(differ, trees / 200)
            << "depth test " << test << ": " << differ << " of " << trees << " differ";
    }
    d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    EXPECT_FALSE(sLog->Has("SpeedTree ERROR")) << sLog->Text();
}
