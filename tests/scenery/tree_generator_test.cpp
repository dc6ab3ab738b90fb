// The tree generator behind the runtime: a species grown twice from one seed gives the same
// geometry to the last bit, another seed another tree; each level of detail of a part is one
// strip, the farther ones smaller; the bounds hold the tree; the texture flip negates t; the
// first wind of every vertex is the tree's own matrix.
#include "common/test_support.h"
#include "platform/speedtree/speedtree_rt.h"
#include "platform/speedtree/spt_file.h"
#include "platform/speedtree/tree_builder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace
{
TSptDescription Species(const std::string& text)
{
    TSptDescription tree;
    std::string error;
    EXPECT_TRUE(ReadSptText(text.data(), text.size(), "fixture.spt", &tree, &error)) << error;
    return tree;
}

SSpeedTreeGeometry Grow(const TSptDescription& tree, u32 seed, float* box, bool flip = false)
{
    TTreeBuildParams params;
    params.seed = seed;
    params.height = tree.size;
    params.numWindMatrices = 4;
    params.flipTexCoords = flip;
    SSpeedTreeGeometry geometry;
    BuildTree(tree, params, &geometry, box);
    return geometry;
}

template <typename T> bool SameBits(const T& a, const T& b)
{
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

bool SameIndexed(const SSpeedTreeGeometry::SIndexed& a, const SSpeedTreeGeometry::SIndexed& b)
{
    if (a.mNumLods != b.mNumLods || a.mStrips.size() != b.mStrips.size())
    {
        return false;
    }
    for (size_t lod = 0; lod < a.mStrips.size(); ++lod)
    {
        if (a.mStrips[lod].size() != b.mStrips[lod].size() ||
            !SameBits(a.mStrips[lod][0], b.mStrips[lod][0]))
        {
            return false;
        }
    }
    return SameBits(a.mCoords, b.mCoords) && SameBits(a.mNormals, b.mNormals) &&
           SameBits(a.mTexCoords, b.mTexCoords) && SameBits(a.mWindWeights[0], b.mWindWeights[0]) &&
           SameBits(a.mWindMatrixIndices[1], b.mWindMatrixIndices[1]) &&
           SameBits(a.mSelfShadowCoords, b.mSelfShadowCoords);
}
} // namespace

TEST(TreeGeneratorTest, ASpeciesGrownTwiceGivesTheSameGeometry)
{
    for (const std::string& text : {test::SmallBroadleafText(), test::SmallConiferText()})
    {
        const TSptDescription tree = Species(text);
        float boxA[6];
        float boxB[6];
        const SSpeedTreeGeometry a = Grow(tree, 1, boxA);
        const SSpeedTreeGeometry b = Grow(tree, 1, boxB);
        EXPECT_TRUE(SameIndexed(a.mBranches, b.mBranches));
        EXPECT_TRUE(SameIndexed(a.mFronds, b.mFronds));
        ASSERT_EQ(a.mLeaves.size(), b.mLeaves.size());
        for (size_t lod = 0; lod < a.mLeaves.size(); ++lod)
        {
            EXPECT_TRUE(SameBits(a.mLeaves[lod].mCentres, b.mLeaves[lod].mCentres));
            EXPECT_TRUE(SameBits(a.mLeaves[lod].mNormals, b.mLeaves[lod].mNormals));
            EXPECT_TRUE(SameBits(a.mLeaves[lod].mCardIndices, b.mLeaves[lod].mCardIndices));
        }
        EXPECT_EQ(memcmp(boxA, boxB, sizeof(boxA)), 0);
        // Another seed grows another tree of the species.
        float boxC[6];
        const SSpeedTreeGeometry c = Grow(tree, 2, boxC);
        EXPECT_FALSE(SameBits(a.mBranches.mCoords, c.mBranches.mCoords));
    }
}

TEST(TreeGeneratorTest, EachLevelOfDetailIsOneStripAndTheFartherAreSmaller)
{
    float box[6];
    const SSpeedTreeGeometry g = Grow(Species(test::SmallBroadleafText()), 1, box);
    ASSERT_EQ(g.mBranches.mNumLods, 3);
    size_t previous = SIZE_MAX;
    for (const auto& lod : g.mBranches.mStrips)
    {
        ASSERT_EQ(lod.size(), 1u);
        EXPECT_LT(lod[0].size(), previous);
        previous = lod[0].size();
        for (s32 index : lod[0])
        {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, g.mBranches.mVertexCount);
        }
    }
    // The farther levels draw coarser tubes of their own: the last, the trunk alone, straight
    // from its root ring to its top ring with 3 of its 6 sides, at corners of the near trunk.
    const TreeVector<s32>& last = g.mBranches.mStrips[2][0];
    const std::set<s32> lastVertices(last.begin(), last.end());
    EXPECT_EQ(lastVertices.size(), 2u * (3 + 1));
    for (s32 index : lastVertices)
    {
        const float* far = &g.mBranches.mCoords[size_t(index) * 3];
        bool onNearTrunk = false;
        for (s32 near = 0; near < 4 * (6 + 1); ++near)
        {
            onNearTrunk = onNearTrunk || (g.mBranches.mCoords[size_t(near) * 3] == far[0] &&
                                          g.mBranches.mCoords[size_t(near) * 3 + 1] == far[1] &&
                                          g.mBranches.mCoords[size_t(near) * 3 + 2] == far[2]);
        }
        EXPECT_TRUE(onNearTrunk) << "far vertex " << index;
    }
    // The near level draws the trunk (6 sides, 4 rings) and the branches (5 sides, 4 rings)
    // whole, and each twig, thin, on the coarse tube: its end rings with 3 of its 5 sides.
    const std::set<s32> nearVertices(g.mBranches.mStrips[0][0].begin(),
                                     g.mBranches.mStrips[0][0].end());
    EXPECT_EQ(nearVertices.size(), 4u * (6 + 1) + 5u * 4 * (5 + 1) + 10u * 2 * (3 + 1));
    // The second level of a tree in leaf: the trunk alone, on 3 of its 4 rings with 4 of its 7
    // corners; of the same tree bare, also each branch, without fronds, straight from its root
    // ring to its tip ring with 4 of its 6 corners.
    const std::set<s32> secondVertices(g.mBranches.mStrips[1][0].begin(),
                                       g.mBranches.mStrips[1][0].end());
    EXPECT_EQ(secondVertices.size(), 3u * 4);
    std::string bareText = test::SmallBroadleafText();
    bareText.replace(bareText.find("PER_TIP 3"), 9, "PER_TIP 0");
    const SSpeedTreeGeometry bare = Grow(Species(bareText), 1, box);
    const std::set<s32> bareSecond(bare.mBranches.mStrips[1][0].begin(),
                                   bare.mBranches.mStrips[1][0].end());
    EXPECT_EQ(bareSecond.size(), 3u * 4 + 5u * 2 * 4);
    const std::set<s32> bareLast(bare.mBranches.mStrips[2][0].begin(),
                                 bare.mBranches.mStrips[2][0].end());
    EXPECT_EQ(bareLast.size(), 2u * (3 + 1));
    // Trunk, 5 branches and 10 twigs: 3 tips of 3 leaves each; the second level keeps one leaf
    // in three, on larger cards.
    ASSERT_EQ(g.mLeaves.size(), 2u);
    EXPECT_EQ(g.mLeaves[0].mLeafCount, 30);
    EXPECT_EQ(g.mLeaves[1].mLeafCount, 10);
    EXPECT_GT(g.mLeaves[1].mCards[0].mWidth, g.mLeaves[0].mCards[0].mWidth);
    EXPECT_EQ(g.mFronds.mNumLods, 0);
    EXPECT_EQ(g.mBillboard.mNumImages, 4);
    EXPECT_EQ(g.mBillboard.mTexCoords.size(), 32u);
}

TEST(TreeGeneratorTest, TheBoundsHoldTheTreeStandingOnItsRoot)
{
    float box[6];
    const SSpeedTreeGeometry g = Grow(Species(test::SmallConiferText()), 3, box);
    EXPECT_LE(box[1], 0.0f);
    EXPECT_GT(box[4], 300.0f);
    for (const auto* part : {&g.mBranches, &g.mFronds})
    {
        for (size_t i = 0; i < part->mCoords.size(); i += 3)
        {
            EXPECT_GE(part->mCoords[i], box[0]);
            EXPECT_LE(part->mCoords[i], box[3]);
            EXPECT_LE(part->mCoords[i + 1], box[4]);
        }
    }
    EXPECT_FLOAT_EQ(g.mBillboard.mHeight, box[4]);
    EXPECT_GE(g.mBillboard.mWidth, box[3] - box[0] - 1e-3f);
}

TEST(TreeGeneratorTest, TheTextureFlipNegatesT)
{
    const TSptDescription tree = Species(test::SmallBroadleafText());
    float box[6];
    const SSpeedTreeGeometry plain = Grow(tree, 1, box);
    const SSpeedTreeGeometry flipped = Grow(tree, 1, box, true);
    ASSERT_EQ(plain.mBranches.mTexCoords.size(), flipped.mBranches.mTexCoords.size());
    for (size_t i = 0; i < plain.mBranches.mTexCoords.size(); i += 2)
    {
        EXPECT_EQ(plain.mBranches.mTexCoords[i], flipped.mBranches.mTexCoords[i]);
        EXPECT_EQ(plain.mBranches.mTexCoords[i + 1], -flipped.mBranches.mTexCoords[i + 1]);
    }
    EXPECT_EQ(plain.mLeaves[0].mCards[0].mTexCoords[1],
              -flipped.mLeaves[0].mCards[0].mTexCoords[1]);
    EXPECT_EQ(plain.mBillboard.mTexCoords[1], -flipped.mBillboard.mTexCoords[1]);
}

// The whole tree only nearer than the near distance (a value of 1); below it the other levels
// share the values evenly down to 0.
TEST(TreeGeneratorTest, TheNearLevelIsDrawnOnlyNearerThanTheNearDistance)
{
    const test::TempFolder temp;
    const std::filesystem::path folder = temp.Path();
    test::WriteText(folder / "levels.spt", test::SmallBroadleafText());
    CSpeedTreeRT tree;
    ASSERT_TRUE(tree.LoadTree((folder / "levels.spt").c_str())) << CSpeedTreeRT::GetCurrentError();
    ASSERT_TRUE(tree.Compute(nullptr, 1, true));
    ASSERT_EQ(tree.GetNumBranchLodLevels(), 3);
    ASSERT_EQ(tree.GetNumLeafLodLevels(), 2);
    const struct
    {
        float value;
        int branch;
        int leaf;
    } cases[] = {{1.0f, 0, 0}, {0.99f, 1, 1}, {0.51f, 1, 1}, {0.49f, 2, 1}, {0.05f, 2, 1}};
    for (const auto& c : cases)
    {
        SSpeedTreeLodValues lod;
        tree.GetLodValues(c.value, &lod);
        EXPECT_EQ(lod.mBranchLod, c.branch) << c.value;
        EXPECT_EQ(lod.mLeafLods[0], c.leaf) << c.value;
    }
}

TEST(TreeGeneratorTest, TheRuntimeTakesSizeAndSeedAndCountsItsBytes)
{
    const test::TempFolder temp;
    const std::filesystem::path folder = temp.Path();
    test::WriteText(folder / "small.spt", test::SmallBroadleafText());
    const s64 before = SpeedTreeAllocatedBytes();
    {
        CSpeedTreeRT tree;
        ASSERT_TRUE(tree.LoadTree((folder / "small.spt").c_str()))
            << CSpeedTreeRT::GetCurrentError();
        tree.SetTreeSize(600.0f, 0.0f);
        ASSERT_TRUE(tree.Compute(nullptr, 1, true));
        float box[6];
        tree.GetBoundingBox(box);
        EXPECT_GT(box[4], 450.0f);
        EXPECT_GT(SpeedTreeAllocatedBytes(), before);
        // A negative size keeps the file's.
        tree.SetTreeSize(-1.0f, -1.0f);
        ASSERT_TRUE(tree.Compute(nullptr, 1, true));
        tree.GetBoundingBox(box);
        EXPECT_LT(box[4], 400.0f);
        SSpeedTreeLodValues lod;
        tree.GetLodValues(1.0f, &lod);
        EXPECT_EQ(lod.mBranchLod, 0);
        EXPECT_EQ(lod.mBillboardFadeOut, 0.0f);
        tree.GetLodValues(0.1f, &lod);
        EXPECT_EQ(lod.mBranchLod, 2);
        EXPECT_GT(lod.mBillboardFadeOut, 0.0f);
    }
    EXPECT_EQ(SpeedTreeAllocatedBytes(), before);
    CSpeedTreeRT broken;
    test::WriteText(folder / "broken.spt", "[TREE]\nSIZE 0\n");
    EXPECT_FALSE(broken.LoadTree((folder / "broken.spt").c_str()));
    EXPECT_NE(std::string(CSpeedTreeRT::GetCurrentError()).find("broken.spt(2)"),
              std::string::npos);
    EXPECT_FALSE(broken.Compute(nullptr, 1, true));
}

// The tree effect bends every vertex first by the tree's own sway matrix alone (matrix 0 turned
// by the tree's offset): the first wind matrix of every branch, frond and leaf vertex is 0, and
// the second spreads over the matrices.
TEST(TreeGeneratorTest, TheFirstWindOfEveryVertexIsTheTreesOwnMatrix)
{
    for (const std::string& text : {test::SmallBroadleafText(), test::SmallConiferText()})
    {
        float box[6];
        const SSpeedTreeGeometry g = Grow(Species(text), 3, box);
        std::set<u8> second;
        for (const SSpeedTreeGeometry::SIndexed* part : {&g.mBranches, &g.mFronds})
        {
            ASSERT_EQ(part->mWindMatrixIndices[0].size(), static_cast<size_t>(part->mVertexCount));
            for (s32 v = 0; v < part->mVertexCount; ++v)
            {
                EXPECT_EQ(part->mWindMatrixIndices[0][v], 0) << "vertex " << v;
                second.insert(part->mWindMatrixIndices[1][v]);
            }
        }
        for (const SSpeedTreeGeometry::SLeafLod& lod : g.mLeaves)
        {
            for (s32 i = 0; i < lod.mLeafCount; ++i)
            {
                EXPECT_EQ(lod.mWindMatrixIndices[0][i], 0) << "leaf " << i;
                second.insert(lod.mWindMatrixIndices[1][i]);
            }
        }
        EXPECT_GT(second.size(), 1u);
    }
}
