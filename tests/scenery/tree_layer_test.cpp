// The tree layer's pieces on the null adapter: the geometry buffers' layouts, the model
// wrapper's copies of its parts with their levels of detail, the wind packing (a wind without
// matrices packs none), the helpers' matrices, folders and named textures.
#include "common/test_support.h"
#include "engine/null_device.h"
#include "engine/texture_cache.h"
#include "platform/speedtree/speed_wind.h"
#include "scenery/alpha_outline.h"
#include "scenery/idv_effect.h"
#include "scenery/idv_geometry_buffer.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/speed_tree_wrapper.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
class TreeLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        InitVoxtar();
        IdvSetDevice(mDevice.D3D());
        test::WriteText(mFolder / "TreeModels/broadleaf.spt", test::SmallBroadleafText());
        test::WriteText(mFolder / "TreeModels/conifer.spt", test::SmallConiferText());
        std::string error;
        ASSERT_TRUE(mWind.LoadText(test::WindText().data(), test::WindText().size(), &error))
            << error;
    }
    void TearDown() override
    {
        IdvFreeTextureCache();
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        IdvSetDevice(nullptr);
    }
    std::unique_ptr<CSpeedTreeWrapper> Load(const char* name)
    {
        auto model = std::make_unique<CSpeedTreeWrapper>();
        const std::string path = mFolder / (std::string("TreeModels/") + name);
        EXPECT_EQ(model->LoadTree(path.c_str(), mWind.GetNumWindMatrices(), 1, -1.0f, 0.0f), "");
        return model;
    }

    test::TempFolder mFolder;
    test::NullDevice mDevice;
    CSpeedWind mWind;
};
} // namespace

TEST_F(TreeLayerTest, BuffersTakeTheirLayoutFromWhatWasGathered)
{
    const struct
    {
        s32 coords;
        bool normals;
        s32 layers[4];
        s32 vertexSize;
        u32 fvf;
    } cases[] = {
        {4,
         false,
         {4, 4, 4, 3},
         76,
         D3DFVF_XYZW | (4 << D3DFVF_TEXCOUNT_SHIFT) | D3DFVF_TEXCOORDSIZE4(0) |
             D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE3(3)},
        {4,
         true,
         {4, 4, 4, 0},
         76,
         D3DFVF_XYZW | D3DFVF_NORMAL | (3 << D3DFVF_TEXCOUNT_SHIFT) | D3DFVF_TEXCOORDSIZE4(0) |
             D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2)},
        {3, false, {2, 0, 0, 0}, 20, D3DFVF_XYZ | (1 << D3DFVF_TEXCOUNT_SHIFT)},
    };
    for (const auto& c : cases)
    {
        CIdvImmediateModeBuffer buffer(8);
        buffer.mNormalEnabled = c.normals;
        for (int layer = 0; layer < 4; ++layer)
        {
            buffer.mLayerSizes[layer] = c.layers[layer];
            buffer.mLayerEnabled[layer] = c.layers[layer] > 0;
        }
        buffer.mPosition[0] = 7.0f;
        buffer.Vertex(c.coords);
        buffer.Vertex(c.coords);
        EXPECT_EQ(buffer.NumVertices(), 2);
        buffer.FinishVertices();
        EXPECT_EQ(buffer.mVertexSize, c.vertexSize);
        EXPECT_EQ(buffer.mFVF, c.fvf);
        ASSERT_NE(buffer.mVertexBuffer, nullptr);
        void* data = nullptr;
        ASSERT_EQ(buffer.mVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<const float*>(data)[0], 7.0f);
        EXPECT_EQ(static_cast<const float*>(data)[c.vertexSize / 4], 7.0f);
        buffer.mVertexBuffer->Unlock();
        EXPECT_TRUE(buffer.mPositions.empty());
    }
    CIdvRenderBuffer billboards;
    billboards.m_nMaxCoordSize = 4;
    billboards.mLayerSizes[0] = 4;
    billboards.mLayerSizes[1] = 4;
    billboards.mLayerSizes[2] = 3;
    billboards.mVertexCount = 6;
    billboards.CreateVertexBuffer();
    EXPECT_EQ(billboards.mVertexSize, BILLBOARD_VERTEX_SIZE);
    EXPECT_NE(billboards.mVertexBuffer, nullptr);
}

TEST_F(TreeLayerTest, IndicesGoIntoA32BitBufferAndBadFormatsAreReported)
{
    CIdvImmediateModeBuffer buffer(4);
    buffer.mIndices = {0, 1, 2, 70000};
    buffer.FinishIndices(IDV_INDEX_32);
    EXPECT_EQ(buffer.mIndexCount, 4);
    ASSERT_NE(buffer.mIndexBuffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(buffer.mIndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const u32*>(data)[3], 70000u);
    buffer.mIndexBuffer->Unlock();
    testing::internal::CaptureStderr();
    CIdvImmediateModeBuffer bad(4);
    bad.FinishIndices(7);
    CIdvImmediateModeBuffer empty(4);
    empty.FinishVertices();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SpeedTree INTERNAL ERROR: Invalid switch/case in "
                       "CIdvGeometryBuffer::FinishIndices()"),
              std::string::npos);
    EXPECT_NE(err.find("m_nMaxCoordSize < 1, cannot run sanity test"), std::string::npos);
}

TEST_F(TreeLayerTest, TheWrapperCopiesEachPartWithItsLevels)
{
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("broadleaf.spt");
    CIdvImmediateModeBuffer branches(200);
    CIdvImmediateModeBuffer cards(200);
    CIdvImmediateModeBuffer meshes(200);
    tree->SetupBranchGeometry(&branches, mWind);
    tree->SetupLeafGeometry(&cards, mWind);
    tree->SetupLeafMeshGeometry(&meshes, mWind);
    tree->SetupBillboardGeometry(5);
    EXPECT_TRUE(tree->mHasBranches);
    EXPECT_TRUE(tree->mHasLeafCards);
    EXPECT_FALSE(tree->mHasLeafMeshes);
    const SDrawData& data = tree->mDrawData;
    ASSERT_EQ(data.mBranchLodCount, 3);
    EXPECT_EQ(data.m_pBranchIndexDataStart[0], 0);
    EXPECT_EQ(data.m_pBranchIndexDataStart[1], data.m_pBranchStripLengths[0]);
    EXPECT_GT(data.m_pBranchStripLengths[0], data.m_pBranchStripLengths[2]);
    EXPECT_EQ(static_cast<s32>(branches.mIndices.size()), data.m_pBranchStripLengths[0] +
                                                              data.m_pBranchStripLengths[1] +
                                                              data.m_pBranchStripLengths[2]);
    ASSERT_EQ(data.mLeafLodCount, 2);
    EXPECT_EQ(data.m_pLeafCardVertexDataLengths[0], 6 * 30);
    EXPECT_EQ(data.m_pLeafCardVertexDataStart[1], 6 * 30);
    EXPECT_EQ(data.m_pLeafCardVertexDataLengths[1], 6 * 10);
    EXPECT_EQ(data.m_pLeafMeshTriListLengths[0], 0);
    branches.FinishVertices();
    cards.FinishVertices();
    EXPECT_EQ(branches.mVertexSize, BRANCH_VERTEX_SIZE);
    EXPECT_EQ(cards.mVertexSize, LEAF_CARD_VERTEX_SIZE);
    // The billboard: its six corners 0 to 5 (the ends of its three rows) with the first image and
    // the image count.
    const float(*t)[BILLBOARD_VERTEX_FLOATS] = tree->mBillboardTemplate;
    const float corners[6] = {0, 1, 2, 3, 4, 5};
    for (int v = 0; v < 6; ++v)
    {
        EXPECT_EQ(t[v][3], corners[v]);
        EXPECT_EQ(t[v][9], 5.0f);
        EXPECT_EQ(t[v][10], 4.0f);
        EXPECT_EQ(t[v][8], 1.0f);
    }
    EXPECT_EQ(data.mNum360Images, 4);
    EXPECT_GT(data.mBoundingRadius, 0.0f);
}

// A strip's triangles go into the list wound as the strip draws them (every other one with its
// first two corners swapped), without the degenerate ones that join its pieces.
TEST(TreeStripListTest, AStripBecomesItsTrianglesWithoutTheDegenerateJoins)
{
    struct TCase
    {
        std::vector<s32> strip;
        s32 base;
        std::vector<s32> list;
    };
    const TCase cases[] = {
        {{}, 0, {}},
        {{4, 5}, 0, {}},
        {{0, 1, 2}, 10, {10, 11, 12}},
        {{0, 1, 2, 3, 4}, 0, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        // Two pieces joined by repeating the last index of the one and the first of the next:
        // after a piece of odd length one more repeat keeps the next one's winding.
        {{0, 1, 2, 3, 3, 4, 4, 5, 6}, 0, {0, 1, 2, 2, 1, 3, 4, 5, 6}},
        {{0, 1, 2, 2, 2, 3, 3, 4, 5}, 100, {100, 101, 102, 103, 104, 105}},
        // A piece that starts at an odd triangle keeps the strip's flipped winding.
        {{0, 1, 2, 2, 3, 4, 5}, 0, {0, 1, 2, 3, 2, 4, 3, 4, 5}},
        {{7, 7, 7, 7}, 0, {}},
    };
    for (const TCase& c : cases)
    {
        const TreeVector<s32> strip(c.strip.begin(), c.strip.end());
        TreeVector<s32> list = {99};
        AppendStripTriangles(strip, c.base, &list);
        std::vector<s32> expected = {99};
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(std::vector<s32>(list.begin(), list.end()), expected)
            << "strip of " << c.strip.size();
    }
}

// The levels of a model's branches are drawn as the lists of their strips' triangles, each
// triangle with three corners.
TEST_F(TreeLayerTest, BranchLevelsAreListsOfTheirStripsRealTriangles)
{
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("broadleaf.spt");
    SSpeedTreeGeometry geometry;
    tree->GetGeometry(&geometry, SpeedTree_BranchGeometry);
    CIdvImmediateModeBuffer branches(200);
    tree->SetupBranchGeometry(&branches, mWind);
    const SDrawData& data = tree->mDrawData;
    ASSERT_EQ(data.mBranchLodCount, 3);
    for (s32 lod = 0; lod < data.mBranchLodCount; ++lod)
    {
        const TreeVector<s32>& strip = geometry.mBranches.mStrips[lod][0];
        s32 real = 0;
        for (size_t i = 0; i + 2 < strip.size(); ++i)
        {
            const s32 a = strip[i], b = strip[i + 1], c = strip[i + 2];
            real += (a != b && b != c && a != c) ? 1 : 0;
        }
        const s32 length = data.m_pBranchStripLengths[lod];
        EXPECT_EQ(length, 3 * real) << lod;
        if (lod == 0)
        {
            EXPECT_LT(real, static_cast<s32>(strip.size()) - 2) << "the tubes are not joined";
        }
        for (s32 i = 0; i + 2 < length; i += 3)
        {
            const s32* t = &branches.mIndices[data.m_pBranchIndexDataStart[lod] + i];
            EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << lod << " " << i;
        }
    }
}

TEST_F(TreeLayerTest, FrondsMakeFortyEightByteVerticesWithoutLeaves)
{
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("conifer.spt");
    CIdvImmediateModeBuffer fronds(200);
    tree->SetupFrondGeometry(&fronds, mWind);
    EXPECT_TRUE(tree->mHasFronds);
    EXPECT_TRUE(tree->mFrondSelfShadow);
    fronds.FinishVertices();
    EXPECT_EQ(fronds.mVertexSize, FROND_VERTEX_SIZE);
    EXPECT_EQ(tree->mDrawData.mFrondLodCount, 2);
}

TEST_F(TreeLayerTest, LeafMeshesMakeEightyFourByteVertices)
{
    test::WriteText(mFolder / "TreeModels/bush.spt",
                    test::SmallBroadleafText() + "[LEAVES]\nMESH 1\n");
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("bush.spt");
    CIdvImmediateModeBuffer cards(200);
    CIdvImmediateModeBuffer meshes(200);
    tree->SetupLeafGeometry(&cards, mWind);
    tree->SetupLeafMeshGeometry(&meshes, mWind);
    EXPECT_FALSE(tree->mHasLeafCards);
    EXPECT_TRUE(tree->mHasLeafMeshes);
    EXPECT_EQ(tree->mDrawData.m_pLeafCardVertexDataLengths[0], 0);
    EXPECT_EQ(tree->mDrawData.m_pLeafMeshTriListLengths[0], 6 * 30);
    meshes.FinishVertices();
    EXPECT_EQ(meshes.mVertexSize, LEAF_MESH_VERTEX_SIZE);
}

namespace
{
// The model's leaf geometry as the runtime hands it over.
SSpeedTreeGeometry LeafGeometry(CSpeedTreeWrapper& tree)
{
    SSpeedTreeGeometry geometry;
    tree.GetGeometry(&geometry, SpeedTree_LeafGeometry);
    return geometry;
}
} // namespace

// The leaf cards carry each corner's offset from the card's centre already turned by the card's
// own angle: the offset about the pivot, scaled by the card's size and turned.
TEST_F(TreeLayerTest, LeafCardCornersComeTurnedByTheCardsOwnAngle)
{
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("broadleaf.spt");
    const SSpeedTreeGeometry geometry = LeafGeometry(*tree);
    CIdvImmediateModeBuffer cards(200);
    tree->SetupLeafGeometry(&cards, mWind);
    const SSpeedTreeGeometry::SLeafLod& leaves = geometry.mLeaves[0];
    const float cornerX[4] = {0.5f, -0.5f, -0.5f, 0.5f};
    const float cornerY[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_GE(cards.mLayers[1].size(), size_t(4 * 6 * leaves.mLeafCount));
    bool turned = false;
    for (s32 i = 0; i < leaves.mLeafCount; ++i)
    {
        const SSpeedTreeGeometry::SCard& card = leaves.mCards[leaves.mCardIndices[i]];
        const float angle = card.mAngleOffsets[0] * 3.14159265f / 180.0f;
        turned = turned || angle != 0.0f;
        for (int v = 0; v < 6; ++v)
        {
            const int c = order[v];
            const float x = (cornerX[c] - card.mPivot[0] + 0.5f) * card.mWidth;
            const float y = (cornerY[c] - card.mPivot[1] + 0.5f) * card.mHeight;
            const float* layer = &cards.mLayers[1][4 * (6 * i + v)];
            EXPECT_NEAR(layer[0], x * cosf(angle) - y * sinf(angle), 1e-3f) << i << " " << v;
            EXPECT_NEAR(layer[1], x * sinf(angle) + y * cosf(angle), 1e-3f) << i << " " << v;
            EXPECT_FLOAT_EQ(layer[3], 0.75f + 0.25f * leaves.mScalars[i]);
            EXPECT_EQ(cards.mPositions[4 * (6 * i + v) + 3], float(c));
        }
    }
    EXPECT_TRUE(turned) << "no card of the fixture has an angle of its own";
}

// A mesh leaf's vertex rocks about the leaf's x axis and goes through the leaf's frame; the
// vertex data holds that as three parts, still and by the cosine and the sine of the rocking,
// and the normal already through the frame.
TEST_F(TreeLayerTest, MeshLeavesRockThroughTheirFrameAsTheirThreeParts)
{
    test::WriteText(mFolder / "TreeModels/bush.spt",
                    test::SmallBroadleafText() + "[LEAVES]\nMESH 1\n");
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("bush.spt");
    const SSpeedTreeGeometry geometry = LeafGeometry(*tree);
    CIdvImmediateModeBuffer meshes(200);
    tree->SetupLeafMeshGeometry(&meshes, mWind);
    const SSpeedTreeGeometry::SLeafLod& leaves = geometry.mLeaves[0];
    s32 vertex = 0;
    for (s32 i = 0; i < leaves.mLeafCount; ++i)
    {
        const SSpeedTreeGeometry::SCard& card = leaves.mCards[leaves.mCardIndices[i]];
        const float* n = &leaves.mNormals[i * 12];
        const float* b = &leaves.mBinormals[i * 12];
        const float* t = &leaves.mTangents[i * 12];
        const float rowX[3] = {t[0], n[0], b[0]};
        const float rowZ[3] = {t[2], n[2], b[2]};
        const float rowY[3] = {rowZ[1] * rowX[2] - rowZ[2] * rowX[1],
                               rowZ[2] * rowX[0] - rowZ[0] * rowX[2],
                               rowZ[0] * rowX[1] - rowZ[1] * rowX[0]};
        const float* rows[3] = {rowX, rowY, rowZ};
        for (s32 v = 0; v < card.mMeshVertexCount; ++v, ++vertex)
        {
            const float* m = &card.mMeshCoords[v * 3];
            const float* still = &meshes.mLayers[1][3 * vertex];
            const float* withCosine = &meshes.mLayers[2][3 * vertex];
            const float* withSine = &meshes.mLayers[3][4 * vertex];
            for (float rock : {0.0f, 0.3f, -1.2f, 2.5f})
            {
                const float rocked[3] = {m[0], m[1] * cosf(rock) - m[2] * sinf(rock),
                                         m[1] * sinf(rock) + m[2] * cosf(rock)};
                for (int k = 0; k < 3; ++k)
                {
                    const float expected =
                        rows[k][0] * rocked[0] + rows[k][1] * rocked[1] + rows[k][2] * rocked[2];
                    EXPECT_NEAR(still[k] + withCosine[k] * cosf(rock) + withSine[k] * sinf(rock),
                                expected, 1e-3f)
                        << "leaf " << i << " vertex " << v << " rocked by " << rock;
                }
            }
            const float* mn = &card.mMeshNormals[v * 3];
            float normal[3];
            float length = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                normal[k] = rows[k][0] * mn[0] + rows[k][1] * mn[1] + rows[k][2] * mn[2];
                length += normal[k] * normal[k];
            }
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(meshes.mNormals[3 * vertex + k], normal[k] / sqrtf(length), 1e-4f);
            }
        }
    }
    EXPECT_GT(vertex, 0);
}

// A tree's clip matrix takes a point of its own frame where the pass's world-to-clip matrix
// takes the point turned about y by the tree's rotation, scaled and placed.
TEST(TreeClipMatrixTest, TakesThePointOfTheTreesFrameWhereThePlacementPutsIt)
{
    CIdvMatrix worldClip;
    worldClip.LoadIdentity();
    worldClip.Rotate(30.0f, 'x');
    worldClip.Translate(10.0f, -20.0f, 300.0f);
    worldClip.m[3][2] = 0.5f;
    const struct
    {
        float position[3];
        float rotation;
        float scale;
    } trees[] = {{{0, 0, 0}, 0.0f, 1.0f}, {{120, 5, -40}, 1.1f, 1.5f}, {{-7, 0, 900}, 4.0f, 0.6f}};
    const float points[][3] = {{0, 0, 0}, {10, 200, -5}, {-30, 50, 70}};
    for (const auto& tree : trees)
    {
        STreeInstance instance;
        memcpy(instance.mPosition, tree.position, sizeof(instance.mPosition));
        instance.mScale = tree.scale;
        instance.mRotationTrig[0] = sinf(tree.rotation);
        instance.mRotationTrig[1] = cosf(tree.rotation);
        instance.mRotationTrig[2] = -sinf(tree.rotation);
        const CIdvMatrix clip = TreeClipMatrix(worldClip, instance);
        for (const float* p : points)
        {
            const float c = cosf(tree.rotation);
            const float s = sinf(tree.rotation);
            const float world[4] = {(p[0] * c + p[2] * s) * tree.scale + tree.position[0],
                                    p[1] * tree.scale + tree.position[1],
                                    (-p[0] * s + p[2] * c) * tree.scale + tree.position[2], 1.0f};
            const float local[4] = {p[0], p[1], p[2], 1.0f};
            for (int r = 0; r < 4; ++r)
            {
                float expected = 0.0f;
                float got = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    expected += worldClip.m[r][k] * world[k];
                    got += clip.m[r][k] * local[k];
                }
                EXPECT_NEAR(got, expected, 1e-2f) << "row " << r;
            }
        }
    }
}

TEST(TreeWindPackingTest, PacksTheIndexAndTheWeightAndNoWindWithoutMatrices)
{
    const struct
    {
        u8 index;
        float weight;
        s32 matrices;
        float packed;
    } cases[] = {
        {0, 0.5f, 4, 0.49f},   {1, 0.0f, 4, 1.0f},  {3, 1.0f, 4, 3.98f},
        {2, 0.25f, 3, 2.245f}, {5, 0.5f, 4, 1.49f}, {1, 1.5f, 4, 1.98f},
        {2, -1.0f, 4, 2.0f},   {5, 1.0f, 0, 0.0f},  {0, 0.5f, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(PackWindValue(c.index, c.weight, c.matrices), c.packed)
            << int(c.index) << " of " << c.matrices;
    }
    EXPECT_EQ(LeafAngleIndex(9, 4), 1);
    EXPECT_EQ(LeafAngleIndex(9, 0), 0);
    // The trees sway on at most the effect's matrices.
    EXPECT_EQ(TreeSwayMatrices(0), 0);
    EXPECT_EQ(TreeSwayMatrices(3), 3);
    EXPECT_EQ(TreeSwayMatrices(TREE_SWAY_MATRICES), TREE_SWAY_MATRICES);
    EXPECT_EQ(TreeSwayMatrices(16), TREE_SWAY_MATRICES);
}

TEST_F(TreeLayerTest, AWindThatDidNotLoadLeavesTheTreeStill)
{
    CSpeedWind still;
    EXPECT_FALSE(still.Load((mFolder / "none.ini").c_str()));
    EXPECT_EQ(still.GetNumWindMatrices(), 0);
    std::unique_ptr<CSpeedTreeWrapper> tree = Load("broadleaf.spt");
    CIdvImmediateModeBuffer branches(200);
    CIdvImmediateModeBuffer cards(200);
    tree->SetupBranchGeometry(&branches, still);
    tree->SetupLeafGeometry(&cards, still);
    for (float value : branches.mLayers[1])
    {
        ASSERT_TRUE(std::isfinite(value));
    }
    // Layer 1 holds s, t and the two wind values: all wind values are 0.
    for (size_t i = 2; i < branches.mLayers[1].size(); i += 4)
    {
        EXPECT_EQ(branches.mLayers[1][i], 0.0f);
        EXPECT_EQ(branches.mLayers[1][i + 1], 0.0f);
    }
    // The cards' layer 1 holds the leaf angle number third: all 0.
    ASSERT_FALSE(cards.mLayers[1].empty());
    for (size_t i = 2; i < cards.mLayers[1].size(); i += 4)
    {
        EXPECT_EQ(cards.mLayers[1][i], 0.0f);
    }
}

TEST(TreeHelpersTest, MatricesFoldersBoxesAndRoots)
{
    CIdvMatrix m;
    m.LoadIdentity();
    m.Rotate(90.0f, 'y');
    m.Translate(1, 2, 3);
    // The translation goes in front: a row vector is moved first, then turned, so the origin
    // goes to (1, 2, 3) and on to (3, 2, -1).
    EXPECT_NEAR(m.m[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][1], 2.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], -1.0f, 1e-5f);
    CIdvMatrix same = m;
    same.Rotate(30.0f, 'q');
    EXPECT_EQ(memcmp(same.m, m.m, sizeof(m.m)), 0);
    EXPECT_EQ(StripFolder("a\\b/c\\tree.spt", "/\\"), "tree.spt");
    EXPECT_EQ(StripFolder("tree.spt", "/\\"), "tree.spt");
    EXPECT_EQ(FolderOf("Data/TreeModels\\oak.spt"), "Data/TreeModels\\");
    float box[6];
    IdvSetEmptyBox(box);
    EXPECT_TRUE(IdvIsBoxUnset(box));
    box[4] = 0.0f;
    EXPECT_FALSE(IdvIsBoxUnset(box));
    EXPECT_NEAR(IdvApproxSqrt(100.0f), 10.0f, 0.6f);
    s32* array = TreeArrayNew<s32>(3);
    EXPECT_EQ(array[-1], 3);
    TreeArrayDelete(array);
    EXPECT_EQ(array, nullptr);
}

TEST_F(TreeLayerTest, NamedTexturesAreSharedByExactName)
{
    CIdvTexture a;
    CIdvTexture b;
    CIdvTexture c;
    ASSERT_TRUE(a.LoadDefault());
    ASSERT_TRUE(b.Load("white", 0x12345678));
    ASSERT_TRUE(c.Load("WHITE", 0x7F7FFFFF));
    EXPECT_EQ(a.mTexture, b.mTexture);
    EXPECT_NE(a.mTexture, c.mTexture);
    EXPECT_EQ(IdvTextureCacheReferences("white"), 2);
    EXPECT_EQ(IdvTextureCacheCount(), 2u);
}

namespace
{
// The weights of p in the triangle (a, b, c), all three, or false when p lies outside it.
bool Barycentric(const float* a, const float* b, const float* c, const float* p, float* w)
{
    const float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    w[0] = ((b[1] - c[1]) * (p[0] - c[0]) + (c[0] - b[0]) * (p[1] - c[1])) / d;
    w[1] = ((c[1] - a[1]) * (p[0] - c[0]) + (a[0] - c[0]) * (p[1] - c[1])) / d;
    w[2] = 1.0f - w[0] - w[1];
    const float slack = -1e-4f;
    return w[0] >= slack && w[1] >= slack && w[2] >= slack;
}
} // namespace

// A leaf card whose atlas region is partly transparent is drawn over the square of it that its
// alpha keeps, on the diagonal along which the card is cut into its two triangles: each corner of
// the square carries what the whole card interpolates at that point in the triangle that holds
// it (texture coordinates, normal), so the pixels the alpha test keeps come out the same. A card
// whose region holds no alpha at all, or without an atlas to read, stays whole.
TEST_F(TreeLayerTest, LeafCardsAreCutToTheSquareTheirAlphaKeeps)
{
    // A 32 x 32 atlas: texels 5 to 9 across and 20 to 27 down of the first card's region
    // (0 to 0.5 across, 0.5 to 1 down) opaque; the second card's region clear.
    constexpr s32 ATLAS = 32;
    std::vector<u8> alpha(ATLAS * ATLAS, 0);
    for (s32 y = 20; y <= 27; ++y)
    {
        for (s32 x = 5; x <= 9; ++x)
        {
            alpha[y * ATLAS + x] = 255;
        }
    }
    const TAlphaImage atlas = {alpha.data(), 1, ATLAS, ATLAS, ATLAS};
    // The regions as the species file gives them (a forest made before turns them over).
    const bool flip = CSpeedTreeRT::GetTextureFlip();
    CSpeedTreeRT::SetTextureFlip(false);
    std::unique_ptr<CSpeedTreeWrapper> wholeTree = Load("broadleaf.spt");
    std::unique_ptr<CSpeedTreeWrapper> cutTree = Load("broadleaf.spt");
    CSpeedTreeRT::SetTextureFlip(flip);
    const SSpeedTreeGeometry geometry = LeafGeometry(*wholeTree);
    CIdvImmediateModeBuffer whole(200);
    CIdvImmediateModeBuffer cut(200);
    wholeTree->SetupLeafGeometry(&whole, mWind);
    cutTree->SetupLeafGeometry(&cut, mWind, &atlas);
    ASSERT_EQ(cut.NumVertices(), whole.NumVertices());
    const SSpeedTreeGeometry::SLeafLod& leaves = geometry.mLeaves[0];
    // The kept box is texels 4 to 11 across and 19 to 29 down: as shares of the card from its
    // corner 2 (0, 0.5) to its corner 0 (0.5, 1), 0.25 to 0.6875 and 0.1875 to 0.8125.
    const float square[2] = {0.1875f, 0.8125f};
    int cutCards = 0;
    for (s32 i = 0; i < leaves.mLeafCount; ++i)
    {
        const bool first = leaves.mCardIndices[i] == 0;
        cutCards += first ? 1 : 0;
        auto offset = [&](const CIdvImmediateModeBuffer& b, int v)
        { return &b.mLayers[1][4 * (6 * i + v)]; };
        for (int v = 0; v < 6; ++v)
        {
            const float* p = offset(cut, v);
            const float* uv = &cut.mLayers[0][4 * (6 * i + v)];
            if (!first)
            {
                EXPECT_EQ(memcmp(p, offset(whole, v), 4 * sizeof(float)), 0) << i << " " << v;
                EXPECT_EQ(memcmp(uv, &whole.mLayers[0][4 * (6 * i + v)], 4 * sizeof(float)), 0);
                EXPECT_EQ(memcmp(&cut.mNormals[3 * (6 * i + v)], &whole.mNormals[3 * (6 * i + v)],
                                 3 * sizeof(float)),
                          0);
                continue;
            }
            EXPECT_TRUE(uv[0] == 0.5f * square[0] || uv[0] == 0.5f * square[1]) << uv[0];
            EXPECT_TRUE(uv[1] == 0.5f + 0.5f * square[0] || uv[1] == 0.5f + 0.5f * square[1])
                << uv[1];
            // The whole card's triangle that holds the corner, and what it interpolates there.
            bool held = false;
            for (int t = 0; t < 2 && !held; ++t)
            {
                const int corners[3] = {3 * t, 3 * t + 1, 3 * t + 2};
                float w[3];
                if (!Barycentric(offset(whole, corners[0]), offset(whole, corners[1]),
                                 offset(whole, corners[2]), p, w))
                {
                    continue;
                }
                held = true;
                for (int k = 0; k < 2; ++k)
                {
                    float expected = 0.0f;
                    for (int j = 0; j < 3; ++j)
                    {
                        expected += w[j] * whole.mLayers[0][4 * (6 * i + corners[j]) + k];
                    }
                    EXPECT_NEAR(uv[k], expected, 1e-5f) << i << " " << v;
                }
                for (int k = 0; k < 3; ++k)
                {
                    float expected = 0.0f;
                    for (int j = 0; j < 3; ++j)
                    {
                        expected += w[j] * whole.mNormals[3 * (6 * i + corners[j]) + k];
                    }
                    EXPECT_NEAR(cut.mNormals[3 * (6 * i + v) + k], expected, 1e-5f)
                        << i << " " << v;
                }
                // The rest of the vertex is the leaf's own.
                EXPECT_EQ(memcmp(p + 2, offset(whole, v) + 2, 2 * sizeof(float)), 0);
                EXPECT_EQ(memcmp(uv + 2, &whole.mLayers[0][4 * (6 * i + v) + 2], 2 * sizeof(float)),
                          0);
            }
            EXPECT_TRUE(held) << "corner " << v << " of leaf " << i << " lies outside its card";
        }
    }
    EXPECT_GT(cutCards, 0) << "no leaf of the fixture takes the first card";
    EXPECT_LT(cutCards, leaves.mLeafCount) << "no leaf of the fixture takes the second card";
}
