// The forest on the null adapter, over the bundled tree models: loading (model order, failed
// models, the settings), placing trees (heights, rotation, model order, count 0), the cull engine
// against hand-placed trees and a known camera (cells and trees in and out of view, levels of
// detail and billboards by distance, draw-all, the grid's edges), and the wind (matrices, the
// published vector, dt = 0, the self-shadow drift), the depth shaders' effect with its depth
// value, and a species folder of its own (which files are species, a species that fails, two
// species naming different leaf atlases), a camera that has not moved culled only when
// everything is drawn, the trees between the eye and a sight target left out, and the shadow
// pass drawing the geometry trees as billboards.
#include "common/test_support.h"
#include "engine/log_capture.h"
#include "engine/null_device.h"
#include "forest_fixture.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class ForestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        InitVoxtar();
        ASSERT_NE(test::OpenForest(mDevice.D3D()), nullptr);
    }
    void TearDown() override
    {
        test::CloseForest();
        gTreesDrawAll = 0;
        gBattleNoShaders = 0;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }
    void Place(const std::vector<std::vector<float>>& trees)
    {
        const std::vector<TTreePlacement> placements = test::Placements(trees);
        gSpeedTreeForest->PlaceTrees(placements.data(), static_cast<s32>(placements.size()));
    }
    const STreeInstance* At(float layerX, float layerZ) const
    {
        for (const STreeInstance& tree : gSpeedTreeForest->mInstances)
        {
            if (std::fabs(tree.mPosition[0] - layerX) < 1 &&
                std::fabs(tree.mPosition[2] - layerZ) < 1)
            {
                return &tree;
            }
        }
        return nullptr;
    }

    test::ScopedWorkingFolder mWorking{VANDRE_DATA_DIR};
    test::NullDevice mDevice;
};

// The camera at the layer origin looking along layer -z (game -x), 200 units up.
const test::ForestCamera LOOK_ALONG_MINUS_Z = {{0, 200, 0}, {0, 200, -1000}};

// The trees the geometry walk hands out for the first model, from its first visible cell on.
std::vector<const STreeInstance*> WalkVisibleTrees(CSpeedTreeCullEngine& cull)
{
    cull.mCurrentModel = 0;
    cull.mVisiblePosition = -1;
    cull.NextCellWithModel();
    std::vector<const STreeInstance*> walked;
    for (STreeInstance* tree = cull.NextInstance(); tree != nullptr; tree = cull.NextInstance())
    {
        walked.push_back(tree);
    }
    return walked;
}
} // namespace

TEST_F(ForestTest, LoadsTheFolderInNameOrderWithTheSettings)
{
    ASSERT_EQ(gSpeedTreeForest->mModels.size(), 3u);
    EXPECT_NE(gSpeedTreeForest->mModels[0]->mFileName.find("oak.spt"), std::string::npos);
    EXPECT_NE(gSpeedTreeForest->mModels[1]->mFileName.find("pine.spt"), std::string::npos);
    EXPECT_NE(gSpeedTreeForest->mModels[2]->mFileName.find("shrub.spt"), std::string::npos);
    for (s32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(gSpeedTreeForest->mModels[i]->m_nModelIndex, i);
    }
    EXPECT_EQ(gSpeedTreeForest->mInstances.size(), 10u);
    EXPECT_EQ(gForestSettings.mInstanceCount, 10);
    // The light turns round and swaps x and z: (0.4, -0.8, 0.45) becomes (-0.45, 0.8, -0.4).
    const float* light = gSpeedTreeForest->mLightDirection;
    const float length = std::sqrt(0.4f * 0.4f + 0.8f * 0.8f + 0.45f * 0.45f);
    EXPECT_NEAR(light[0], -0.45f / length, 1e-5f);
    EXPECT_NEAR(light[1], 0.8f / length, 1e-5f);
    EXPECT_NEAR(light[2], -0.4f / length, 1e-5f);
    EXPECT_FLOAT_EQ(gSpeedTreeForest->mFogEnd, 20000.0f);
    EXPECT_EQ(gSpeedTreeForest->mCullEngine.mLodFar, gTreeLODFar);
    EXPECT_EQ(gSpeedTreeForest->m_cSpeedWind.GetNumWindMatrices(), 4);
}

TEST_F(ForestTest, PlacedTreesAreSwappedIntoTheLayerSortedByModelAndWrapped)
{
    Place({{100, -50, 2, -1.5707964f}, {200, -60, 0}, {300, -70, 2}});
    const TreeVector<STreeInstance>& trees = gSpeedTreeForest->mInstances;
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(trees[0].mModel->m_nModelIndex, 0);
    EXPECT_FLOAT_EQ(trees[0].mPosition[0], -60.0f);
    EXPECT_FLOAT_EQ(trees[0].mPosition[2], 200.0f);
    const STreeInstance* turned = At(-50, 100);
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->mRotation, 3 * 1.5707964f, 1e-5f);
    EXPECT_NEAR(turned->mRotationTrig[0], -1.0f, 1e-5f);
    EXPECT_GE(turned->mWindMatrixOffset, 0.0f);
    EXPECT_LE(turned->mWindMatrixOffset, 10.0f);
    EXPECT_EQ(turned->mWindMatrixOffset, std::floor(turned->mWindMatrixOffset));
    // No map: the ground is at 0 and the cull centre half the scaled box up.
    float box[6];
    turned->mModel->GetBoundingBox(box);
    EXPECT_FLOAT_EQ(turned->mCullCentreHeight, (box[1] + box[4]) * 0.5f);
    // A count of 0 keeps the trees.
    gSpeedTreeForest->PlaceTrees(nullptr, 0);
    EXPECT_EQ(gSpeedTreeForest->mInstances.size(), 3u);
}

TEST_F(ForestTest, TheCullKeepsTreesInViewAndGivesLevelsByDistance)
{
    gForestSettings.mLodNear = 500.0f;
    gForestSettings.mLodFar = 3000.0f;
    gSpeedTreeForest->mCullEngine.mLodNear = 500.0f;
    gSpeedTreeForest->mCullEngine.mLodFar = 3000.0f;
    // Layer points (x, z) ahead (-z), behind (+z) and far ahead; placements are (game x, game z).
    Place({{-400, 0, 0}, {-1500, 0, 1}, {-8000, 200, 0}, {1500, 0, 0}, {-2800, 20000, 0}});
    LOOK_ALONG_MINUS_Z.CullOnly();
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    const STreeInstance* near = At(0, -400);
    const STreeInstance* middle = At(0, -1500);
    const STreeInstance* far = At(200, -8000);
    const STreeInstance* behind = At(0, 1500);
    const STreeInstance* aside = At(20000, -2800);
    ASSERT_TRUE(near && middle && far && behind && aside);
    EXPECT_FALSE(cull.IsInstanceCulled(*near));
    EXPECT_FALSE(cull.IsInstanceCulled(*far));
    EXPECT_TRUE(cull.IsInstanceCulled(*behind));
    EXPECT_TRUE(cull.IsInstanceCulled(*aside));
    // Levels: 1 nearer than the near distance, between 0 and 1 between the two, billboard beyond.
    EXPECT_FLOAT_EQ(near->mLodValue, 1.0f);
    EXPECT_EQ(near->mBranchLod, 0);
    EXPECT_GT(middle->mLodValue, 0.0f);
    EXPECT_LT(middle->mLodValue, 1.0f);
    EXPECT_FALSE(middle->mBillboard);
    EXPECT_EQ(near->mBillboard, 0);
    // The geometry walk hands out the visible near trees of a model, not the far one.
    const std::vector<const STreeInstance*> walked = WalkVisibleTrees(cull);
    EXPECT_EQ(walked, std::vector<const STreeInstance*>{near});
    // The far tree is a billboard in a buffer of its visible cell.
    bool farBillboard = false;
    for (const auto& entry : cull.mRenderBuffersInUse)
    {
        for (const STreeInstance* tree : entry.second->mInstances)
        {
            farBillboard = farBillboard || (tree == far && entry.second->mBillboardCount > 0);
        }
    }
    EXPECT_TRUE(farBillboard);
}

TEST_F(ForestTest, DrawAllCullsNothingAndNoShadersMakesEveryTreeABillboard)
{
    Place({{-400, 0, 0}, {1500, 0, 1}});
    gTreesDrawAll = 1;
    gSpeedTreeForest->mCullEngine.mLodNear = FOREST_DRAW_ALL_DISTANCE;
    gSpeedTreeForest->mCullEngine.mLodFar = FOREST_DRAW_ALL_DISTANCE;
    LOOK_ALONG_MINUS_Z.CullOnly();
    for (const STreeInstance& tree : gSpeedTreeForest->mInstances)
    {
        EXPECT_FALSE(tree.mCulled);
        EXPECT_FLOAT_EQ(tree.mLodValue, 1.0f);
    }
    gTreesDrawAll = 0;
    gBattleNoShaders = 1;
    Place({{-400, 0, 0}, {-500, 0, 1}});
    LOOK_ALONG_MINUS_Z.CullOnly();
    for (const STreeInstance& tree : gSpeedTreeForest->mInstances)
    {
        EXPECT_FLOAT_EQ(tree.mLodValue, 0.0f);
        EXPECT_TRUE(tree.mBillboard);
    }
}

TEST_F(ForestTest, TheGridPutsEdgeTreesInTheLastCellAndRefusesThinGrids)
{
    CSpeedTreeCullEngine engine;
    TreeVector<STreeInstance> trees(2);
    trees[0].mModel = trees[1].mModel = gSpeedTreeForest->mModels[0];
    trees[1].mPosition[0] = 1000.0f;
    trees[1].mPosition[2] = 1000.0f;
    const float box[6] = {0, 0, 0, 1000, 100, 1000};
    EXPECT_FALSE(engine.Build(trees.data(), 2, 1, 5, 3, box));
    EXPECT_EQ(engine.m_nNumCells, -1);
    ASSERT_TRUE(engine.Build(trees.data(), 2, 4, 4, 3, box));
    EXPECT_EQ(engine.m_pCells[0].mInstances.size(), 1u);
    EXPECT_EQ(engine.m_pCells[15].mInstances.size(), 1u);
    EXPECT_EQ(engine.m_pCells[15].mFirstInstance[0], 0);
    EXPECT_EQ(engine.m_pCells[15].mFirstInstance[1], -1);
    // A cell without trees still has a sphere, from -1 to 100 in height.
    EXPECT_FLOAT_EQ(engine.m_pCells[5].mBounds[1], -1.0f);
    EXPECT_FLOAT_EQ(engine.m_pCells[5].mBounds[4], 100.0f);
    EXPECT_LT(engine.m_pCells[5].mRadius, 1e6f);
}

TEST_F(ForestTest, TheWindMovesItsMatricesAndPublishesItsVector)
{
    CSpeedTreeForest& forest = *gSpeedTreeForest;
    forest.AdvanceWind(0.0f);
    EXPECT_FLOAT_EQ(forest.mWindTime, 0.0f);
    float still[16];
    memcpy(still, forest.m_vWindMatrices[1], sizeof(still));
    forest.AdvanceWind(1.3f);
    EXPECT_NE(memcmp(still, forest.m_vWindMatrices[1], sizeof(still)), 0);
    // Each wind matrix is a rotation: its rows are unit length.
    for (const float* m : forest.m_vWindMatrices)
    {
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_NEAR(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] +
                            m[row * 4 + 2] * m[row * 4 + 2],
                        1.0f, 1e-4f);
        }
    }
    // The wind blows along x at its strength.
    const float strength = forest.m_cSpeedWind.GetStrength();
    EXPECT_GT(strength, 0.0f);
    EXPECT_FLOAT_EQ(gTreeWindVector[0], strength);
    EXPECT_FLOAT_EQ(gTreeWindVector[2], 0.0f);
    // A second frame at the same time moves nothing.
    const float windTime = forest.mWindTime;
    forest.AdvanceWind(1.3f);
    EXPECT_FLOAT_EQ(forest.mWindTime, windTime);
    EXPECT_EQ(forest.mLeafRockingAngles.size(), 8u);
    EXPECT_NE(forest.mLeafRockingAngles[0], 0.0f);
}

TEST(ForestPlacementTest, MapGridsBecomePlacements)
{
    // A map of 200 x 160 squares has grids of 400 x 320 cells.
    TTreeList list = {nullptr, nullptr, 0, 200, 160};
    std::vector<u8> models(400 * 320, 0);
    std::vector<u8> scales(400 * 320, 0);
    models[80 * 400 + 100] = 3;
    scales[80 * 400 + 100] = 62;
    models[0] = 1;
    test::LogCapture log;
    BuildTreeInstances(&list, models.data(), scales.data());
    // No forest: no model is loaded and both trees are out of range.
    EXPECT_EQ(list.mCount, 0);
    EXPECT_EQ(test::CountInLog("WARNING:  Out of range tree found in data"), 2);
    FreeTreeList(&list);
}

TEST(ForestPlacementTest, NoiseAndCellsAreFixedByTheCell)
{
    for (s32 c : {0, 1, 17, -5, 100000})
    {
        const float a = IntegerNoise(c, 3, TREE_ROTATION_SEED);
        EXPECT_EQ(a, IntegerNoise(c, 3, TREE_ROTATION_SEED));
        EXPECT_GT(a, -1.0f);
        EXPECT_LE(a, 1.0f);
    }
    EXPECT_NE(IntegerNoise(1, 3, TREE_X_SEED), IntegerNoise(2, 3, TREE_X_SEED));
    const TTreeList list = {nullptr, nullptr, 0, 200, 160};
    const struct
    {
        float x, z;
        s32 column, row;
    } cases[] = {{0, 0, 100, 80},    {-3200, 2560, 0, 0},       {31, -31, 100, 80},
                 {32, -32, 101, 81}, {1e12f, -1e12f, 399, 319}, {-1e30f, 1e30f, 0, 0}};
    for (const auto& c : cases)
    {
        s32 column = -1;
        s32 row = -1;
        WorldToTreeCell(c.x, c.z, list, &column, &row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.z;
    }
}

TEST_F(ForestTest, PlacementFromGridsWithLoadedModels)
{
    TTreeList list = {&gTreeLayer, nullptr, 0, 200, 160};
    std::vector<u8> models(400 * 320, 0);
    std::vector<u8> scales(400 * 320, 0);
    models[80 * 400 + 100] = 3;
    scales[80 * 400 + 100] = 62;
    models[0] = 1;
    models[5] = 4;
    test::LogCapture log;
    BuildTreeInstances(&list, models.data(), scales.data());
    ASSERT_EQ(list.mCount, 2);
    EXPECT_EQ(test::CountInLog("Out of range tree"), 1);
    // Row 0 first: cell (0, 0) near (-3200, 2560) with a scale from the noise in (0.9, 2.9].
    EXPECT_EQ(list.mPlacements[0].mModel, 0);
    EXPECT_NEAR(list.mPlacements[0].mX, -3200.0f, 2.0f);
    EXPECT_NEAR(list.mPlacements[0].mZ, 2560.0f, 2.0f);
    EXPECT_GT(list.mPlacements[0].mScale, 0.9f);
    EXPECT_LE(list.mPlacements[0].mScale, 2.9f);
    EXPECT_EQ(list.mPlacements[1].mModel, 2);
    EXPECT_FLOAT_EQ(list.mPlacements[1].mScale, 2.0f);
    EXPECT_NEAR(list.mPlacements[1].mX, 0.0f, 2.0f);
    EXPECT_EQ(gSpeedTreeForest->mInstances.size(), 2u);
    // A rebuild of the same grids gives the same records.
    std::vector<TTreePlacement> first(list.mPlacements, list.mPlacements + list.mCount);
    BuildTreeInstances(&list, models.data(), scales.data());
    EXPECT_EQ(memcmp(first.data(), list.mPlacements, sizeof(TTreePlacement) * 2), 0);
    FreeTreeList(&list);
}

TEST(ForestDeathTest, NoSpeciesOrNoInstancesStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempFolder empty;
    test::NullDevice device;
    device.Create();
    {
        test::ScopedWorkingFolder working(empty.Path());
        EXPECT_EXIT(test::OpenForest(device.D3D()), ::testing::ExitedWithCode(255),
                    "No SPT files were found in folder");
    }
    test::ScopedWorkingFolder data(VANDRE_DATA_DIR);
    TForestParams params = test::BattleForestParams();
    params.mInstanceCount = 0;
    EXPECT_EXIT(test::OpenForest(device.D3D(), params), ::testing::ExitedWithCode(255),
                "FATAL ERROR - Unable to continue");
}

TEST(ForestDepthTest, TheDepthShadersGiveTheNormalEffectAndItsDepthValue)
{
    test::ScopedWorkingFolder data(VANDRE_DATA_DIR);
    test::NullDevice device;
    device.Create();
    InitVoxtar();
    int defaults[MAX_TWEAKS];
    SetDefaultTweaks(defaults);
    const int oldDepthValue = gTweaks[eTweakMovieDepthValue];
    gTweaks[eTweakMovieDepthValue] = defaults[eTweakMovieDepthValue];
    for (u8 depth = 0; depth < 2; ++depth)
    {
        gUseDepthShaders = depth;
        ASSERT_NE(test::OpenForest(device.D3D()), nullptr);
        EXPECT_EQ(gSpeedTreeForest->mEffectFiles[0],
                  depth ? "Data/DepthShaders/SpeedTree.fx" : "Data/Shaders/SpeedTree.fx");
        EXPECT_EQ(gSpeedTreeForest->mEffectFiles[1], "Data/Shaders/ShadowSpeedTree.fx");
        ID3DXEffect* effect = gSpeedTreeForest->mEffects[0].mEffect;
        ASSERT_NE(effect, nullptr);
        if (depth)
        {
            float value = 0.0f;
            ASSERT_EQ(effect->GetFloatArray(effect->GetParameterByName(nullptr, "gDepthValue"),
                                            &value, 1),
                      D3D_OK);
            EXPECT_EQ(value, 10000.0f) << "the MovieDepthValue tweak's default";
        }
        test::CloseForest();
    }
    gUseDepthShaders = 0;
    gTweaks[eTweakMovieDepthValue] = oldDepthValue;
    PurgeTextures(PURGE_ALL_TEXTURES);
    ShutdownVoxtar();
}

// A species folder of its own: A.SPT (the oak, its extension in capitals), a broken b.spt, c.spt
// (the pine naming a leaf atlas of its own that exists), tree.spt.bak and sub/d.spt (not taken).
TEST(ForestFolderTest, TakesTheFolderSpeciesSkipsOneThatFailsAndReportsConflictingMaps)
{
    namespace fs = std::filesystem;
    const fs::path bundled = fs::path(VANDRE_DATA_DIR) / "data";
    test::TempFolder folder;
    const fs::path root(folder.Path());
    const fs::path models = root / "data" / "TreeModels";
    fs::create_directories(models / "sub");
    fs::copy(bundled / "Shaders", root / "data" / "Shaders", fs::copy_options::recursive);
    for (const fs::directory_entry& entry : fs::directory_iterator(bundled / "TreeModels"))
    {
        if (entry.path().extension() != ".spt")
        {
            fs::copy_file(entry.path(), models / entry.path().filename());
        }
    }
    fs::copy_file(models / "leaves.tga", models / "other_leaves.tga");
    fs::copy_file(bundled / "TreeModels" / "oak.spt", models / "A.SPT");
    test::WriteText(models / "b.spt", "[TREE]\nSIZE 0\n");
    std::string pine = test::ReadWholeFile((bundled / "TreeModels" / "pine.spt").string());
    const size_t composite = pine.find("COMPOSITE leaves.tga");
    ASSERT_NE(composite, std::string::npos);
    pine.replace(composite, strlen("COMPOSITE leaves.tga"), "COMPOSITE other_leaves.tga");
    test::WriteText(models / "c.spt", pine);
    fs::copy_file(bundled / "TreeModels" / "shrub.spt", models / "tree.spt.bak");
    fs::copy_file(bundled / "TreeModels" / "shrub.spt", models / "sub" / "d.spt");

    test::ScopedWorkingFolder working(folder.Path());
    test::LogCapture log;
    test::NullDevice device;
    device.Create();
    InitVoxtar();
    ::testing::internal::CaptureStderr();
    ASSERT_NE(test::OpenForest(device.D3D()), nullptr);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(gSpeedTreeForest->mModels.size(), 2u);
    EXPECT_NE(gSpeedTreeForest->mModels[0]->mFileName.find("A.SPT"), std::string::npos);
    EXPECT_NE(gSpeedTreeForest->mModels[1]->mFileName.find("c.spt"), std::string::npos);
    EXPECT_EQ(gSpeedTreeForest->mModels[1]->m_nModelIndex, 1) << "the one after a failure";
    EXPECT_TRUE(log.Has("SPT load failure")) << log.Text();
    EXPECT_TRUE(log.Has("b.spt")) << log.Text();
    // The first species' atlas is chosen; the second's is reported with both species.
    const size_t conflict = warnings.find("Conflicting");
    ASSERT_NE(conflict, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("Conflicting", conflict + 1), std::string::npos)
        << "one report, for the leaf atlas alone\n"
        << warnings;
    const std::string report = warnings.substr(conflict);
    const size_t other = report.find("other_leaves.tga] by [");
    const size_t chosen = report.find("leaves.tga] by [", other + 1);
    ASSERT_NE(other, std::string::npos) << report;
    ASSERT_NE(chosen, std::string::npos) << report;
    EXPECT_NE(report.find("c.spt", other), std::string::npos) << report;
    EXPECT_NE(report.find("A.SPT", chosen), std::string::npos) << report;
    test::CloseForest();
    PurgeTextures(PURGE_ALL_TEXTURES);
    ShutdownVoxtar();
}

TEST_F(ForestTest, AnUnchangedCameraIsNotCulledAgainUnlessEverythingIsDrawn)
{
    gForestSettings.mLodNear = 500.0f;
    gForestSettings.mLodFar = 3000.0f;
    gSpeedTreeForest->mCullEngine.mLodNear = 500.0f;
    gSpeedTreeForest->mCullEngine.mLodFar = 3000.0f;
    Place({{-400, 0, 0}, {-8000, 200, 0}});
    LOOK_ALONG_MINUS_Z.CullOnly();
    STreeInstance* near = const_cast<STreeInstance*>(At(0, -400));
    ASSERT_NE(near, nullptr);
    ASSERT_FLOAT_EQ(near->mLodValue, 1.0f);
    // A mark the cull would overwrite stays through a frame of the same camera.
    near->mLodValue = -7.0f;
    LOOK_ALONG_MINUS_Z.CullOnly();
    EXPECT_FLOAT_EQ(near->mLodValue, -7.0f) << "the same view and projection: no cull";
    const test::ForestCamera higher = {{0, 260, 0}, {0, 260, -1000}};
    higher.CullOnly();
    EXPECT_FLOAT_EQ(near->mLodValue, 1.0f) << "a moved camera culls";
    near->mLodValue = -7.0f;
    gTreesDrawAll = 1;
    higher.CullOnly();
    EXPECT_FLOAT_EQ(near->mLodValue, 1.0f) << "draw-all culls every frame";
    // A frame with draw-all sets both distances to the draw-all distance.
    higher.Render(0.0f);
    EXPECT_EQ(gSpeedTreeForest->mCullEngine.mLodNear, FOREST_DRAW_ALL_DISTANCE);
    EXPECT_EQ(gSpeedTreeForest->mCullEngine.mLodFar, FOREST_DRAW_ALL_DISTANCE);
}

// An orbiting camera low among trees keeps what it centres on in sight: the trees whose crowns
// cross the line from the eye to the sight target are left out, the others stay, and without a
// target every tree in view is drawn.
TEST_F(ForestTest, TreesBetweenTheEyeAndTheSightTargetAreLeftOut)
{
    gForestSettings.mLodNear = 500.0f;
    gForestSettings.mLodFar = 3000.0f;
    gSpeedTreeForest->mCullEngine.mLodNear = 500.0f;
    gSpeedTreeForest->mCullEngine.mLodFar = 3000.0f;
    // On the line (layer z -400), beside it (layer x 400) and beyond the target (layer z -2000).
    Place({{-400, 0, 0}, {-1000, 400, 0}, {-2000, 0, 0}});
    const STreeInstance* onLine = At(0, -400);
    const STreeInstance* beside = At(400, -1000);
    const STreeInstance* beyond = At(0, -2000);
    ASSERT_TRUE(onLine && beside && beyond);
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    const float target[3] = {0.0f, 0.0f, -1200.0f};
    cull.SetSightTarget(target);
    const test::ForestCamera low = {{0, 120, 0}, {0, 0, -1200}};
    low.CullOnly();
    EXPECT_TRUE(onLine->mCulled);
    EXPECT_TRUE(cull.IsInstanceCulled(*onLine));
    EXPECT_FALSE(beside->mCulled);
    EXPECT_FALSE(beyond->mCulled);
    // The walk of visible trees skips the hidden one.
    const std::vector<const STreeInstance*> walked = WalkVisibleTrees(cull);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), onLine), 0);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), beside), 1);

    cull.ClearSightTarget();
    const test::ForestCamera moved = {{0, 121, 0}, {0, 0, -1200}};
    moved.CullOnly();
    EXPECT_FALSE(onLine->mCulled);
    EXPECT_FALSE(cull.IsInstanceCulled(*onLine));
}

namespace
{
// The forest's draw count when the shadow pass begins and when it ends.
s32 gShadowPassDraws[2] = {-1, -1};
bool RecordShadowPassBegin(void*)
{
    gShadowPassDraws[0] = gSpeedTreeForest->mDrawCalls;
    return true;
}
void RecordShadowPassEnd(void*)
{
    gShadowPassDraws[1] = gSpeedTreeForest->mDrawCalls;
}
} // namespace

// The shadow pass flattens each tree the geometry passes draw as its billboard: the cull writes
// one billboard, at full strength, for each visible near tree with geometry, none for a tree out
// of view or one wholly a billboard, and the shadow pass draws billboards only.
TEST_F(ForestTest, TheShadowPassDrawsTheGeometryTreesAsTheirBillboards)
{
    gForestSettings.mLodNear = 500.0f;
    gForestSettings.mLodFar = 3000.0f;
    Place({{-400, 0, 0}, {-1500, 0, 1}, {-8000, 200, 0}, {1500, 0, 0}});
    LOOK_ALONG_MINUS_Z.CullOnly();
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    const std::vector<const STreeInstance*> geometry = WalkVisibleTrees(cull);
    ASSERT_EQ(cull.mShadowBillboardCount, 2) << "the near and the middle tree";
    ASSERT_NE(cull.mShadowBillboards, nullptr);
    std::vector<float> written(size_t(2 * BILLBOARD_VERTICES * BILLBOARD_VERTEX_FLOATS));
    void* locked = nullptr;
    ASSERT_TRUE(SUCCEEDED(cull.mShadowBillboards->mVertexBuffer->Lock(
        0, UINT(written.size() * sizeof(float)), &locked, D3DLOCK_READONLY)));
    memcpy(written.data(), locked, written.size() * sizeof(float));
    cull.mShadowBillboards->mVertexBuffer->Unlock();
    std::vector<float> depths;
    for (s32 b = 0; b < 2; ++b)
    {
        const float* vertex = &written[size_t(b * BILLBOARD_VERTICES * BILLBOARD_VERTEX_FLOATS)];
        EXPECT_FLOAT_EQ(vertex[7], 1.0f) << "full strength";
        depths.push_back(vertex[2]);
    }
    std::sort(depths.begin(), depths.end());
    EXPECT_EQ(depths, (std::vector<float>{-1500.0f, -400.0f}));
    EXPECT_EQ(std::count(geometry.begin(), geometry.end(), At(0, -400)), 1);

    gTreeShadowPassHooks = {RecordShadowPassBegin, RecordShadowPassEnd, nullptr};
    LOOK_ALONG_MINUS_Z.Render(0.0f);
    gTreeShadowPassHooks = {};
    s32 billboardBuffers = 1;
    for (const auto& entry : cull.mRenderBuffersInUse)
    {
        billboardBuffers += entry.second->mBillboardCount > 0 ? 1 : 0;
    }
    // Each buffer once, both images of each billboard at once where the effect has the
    // technique for it (the shadow is one flat colour), else once for each image.
    const bool pairs =
        gSpeedTreeForest->mTechniques[1][eTechniqueBillboardPairs].mHandle != nullptr;
    const s32 techniques = gSpeedTreeForest->m360Supported && !pairs ? 2 : 1;
    ASSERT_GE(gShadowPassDraws[0], 1) << "the normal pass drew the geometry";
    EXPECT_EQ(gShadowPassDraws[1] - gShadowPassDraws[0], billboardBuffers * techniques);
}

// The leaf levels of a model's visible trees are drawn grouped by their alpha references (the
// trees fading into their billboards each have their own), in the walk's order among those of
// one reference, each level once.
TEST_F(ForestTest, LeafLevelsAreDrawnGroupedByTheirAlphaReferences)
{
    gForestSettings.mLodNear = 500.0f;
    gForestSettings.mLodFar = 3000.0f;
    // Oaks only (no leaf meshes are drawn after their cards): whole ones, and fading ones in
    // pairs of one cell whose farther tree comes first in it.
    Place({{-600, 30, 0},
           {-2900, 0, 0},
           {-2870, 0, 0},
           {-1000, 50, 0},
           {-2620, 40, 0},
           {-2600, 40, 0},
           {-2200, 10, 0}});
    LOOK_ALONG_MINUS_Z.Render(0.0f);
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    std::vector<std::pair<const STreeInstance*, s32>> walked;
    std::vector<DWORD> walkedRefs;
    for (const STreeInstance* tree : WalkVisibleTrees(cull))
    {
        for (int i = 0; i < 2; ++i)
        {
            if (tree->mLeafLods[i] >= 0)
            {
                walked.push_back({tree, tree->mLeafLods[i]});
                walkedRefs.push_back(static_cast<DWORD>(tree->mLeafAlphas[i]));
            }
        }
    }
    ASSERT_FALSE(std::is_sorted(walkedRefs.begin(), walkedRefs.end()))
        << "the walk does not mix the references";
    const TreeVector<TLeafDraw>& drawn = gSpeedTreeForest->mLeafDraws;
    ASSERT_EQ(drawn.size(), walked.size());
    std::vector<std::pair<const STreeInstance*, s32>> expected;
    std::vector<DWORD> refs = walkedRefs;
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    EXPECT_GE(refs.size(), 3u);
    for (DWORD ref : refs)
    {
        for (size_t i = 0; i < walked.size(); ++i)
        {
            if (walkedRefs[i] == ref)
            {
                expected.push_back(walked[i]);
            }
        }
    }
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_EQ(drawn[i].mInstance, expected[i].first) << i;
        EXPECT_EQ(drawn[i].mLod, expected[i].second) << i;
        EXPECT_EQ(drawn[i].mAlphaRef, static_cast<DWORD>(drawn[i].mInstance->mLeafAlphas[0])) << i;
    }
}
