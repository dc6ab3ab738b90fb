// The camera path: nodes kept sorted with one a time, sampling (a node's own time, before the
// first and past the last node, the tension spline with Catmull-Rom tangents at tension 0, the
// sine ease of a segment, the hold of a snap), and its file: saved and loaded back, chunks found
// by their numbers in any order, and bad files refused whole with the path kept.
#include "battleview/camera_path.h"

#include "common/test_support.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
SCameraNode Node(float time, float x, float lookX = 1.0f)
{
    SCameraNode node;
    node.mTime = time;
    node.mPosition[0] = x;
    node.mLook[0] = lookX;
    return node;
}

class CameraPathTest : public ::testing::Test
{
protected:
    void SetUp() override { mOldEase = gTweaks[eTweakMovieEaseTime]; }
    void TearDown() override { gTweaks[eTweakMovieEaseTime] = mOldEase; }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = mFolder.Path() + "/" + name;
        test::WriteWholeFile(path, text);
        return path;
    }

    CCameraPath mPath;
    test::TempFolder mFolder;
    int mOldEase = 0;
};

TEST_F(CameraPathTest, NodesStaySortedWithOneATime)
{
    mPath.AddNode(Node(30, 3));
    mPath.AddNode(Node(10, 1));
    mPath.AddNode(Node(20, 2));
    mPath.AddNode(Node(40, 4));
    mPath.AddNode(Node(20, 7));
    ASSERT_EQ(mPath.mNodes.size(), 4u);
    const float times[] = {10, 20, 30, 40};
    const float xs[] = {1, 7, 3, 4};
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mPath.mNodes[i].mTime, times[i]);
        EXPECT_EQ(mPath.mNodes[i].mPosition[0], xs[i]);
    }
}

TEST_F(CameraPathTest, SamplesOutsideTheSegmentsCopyTheirNode)
{
    SCameraNode out = Node(-1, 99);
    mPath.Sample(5.0f, &out);
    EXPECT_EQ(out.mPosition[0], 99.0f) << "an empty path leaves the node alone";
    mPath.AddNode(Node(10, 1));
    mPath.AddNode(Node(20, 2));
    struct
    {
        float time;
        float x;
    } cases[] = {{0.0f, 1.0f}, {10.0f, 1.0f}, {20.0f, 2.0f}, {500.0f, 2.0f}};
    for (const auto& c : cases)
    {
        mPath.Sample(c.time, &out);
        EXPECT_EQ(out.mPosition[0], c.x) << c.time;
    }
}

TEST_F(CameraPathTest, TheSplineHasCatmullRomTangentsAtTensionZero)
{
    // Equal positions stay exact; the looks follow the curve through 0, 0, 10, 30.
    const float looks[] = {0.0f, 0.0f, 10.0f, 30.0f};
    for (u32 i = 0; i < 4; ++i)
    {
        mPath.AddNode(Node(float(i) * 10.0f, 5.0f, looks[i]));
    }
    SCameraNode out;
    mPath.Sample(15.0f, &out);
    EXPECT_EQ(out.mPosition[0], 5.0f);
    // m1 = 5, m2 = 15: 0.125 x 5 + 0.5 x 10 - 0.125 x 15.
    EXPECT_NEAR(out.mLook[0], 3.75f, 1e-5f);
    // Two nodes: the middle of the segment is the middle of the values.
    CCameraPath two;
    two.AddNode(Node(0, 0, 2.0f));
    two.AddNode(Node(60, 0, 8.0f));
    two.Sample(30.0f, &out);
    EXPECT_NEAR(out.mLook[0], 5.0f, 1e-5f);
    // Tension 1 has no tangents: the smooth step between the values.
    two.mNodes[1].mTension = 1.0f;
    two.Sample(15.0f, &out);
    EXPECT_NEAR(out.mLook[0], 2.0f + 6.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
}

TEST_F(CameraPathTest, EaseInAndOutOfOneSegment)
{
    // 120 ticks with MovieEaseTime 60: a = b = 0.5, one sine ease without a constant part.
    gTweaks[eTweakMovieEaseTime] = 60;
    SCameraNode from = Node(0, 0);
    from.mEase = CAMERA_EASE_IN | CAMERA_EASE_OUT;
    mPath.AddNode(from);
    SCameraNode to = Node(120, 100);
    to.mTension = 1.0f; // no tangents: the position is the smooth step of the eased time
    mPath.AddNode(to);
    const float smooth = []
    {
        const float u = 0.5f * (1.0f - std::sqrt(0.5f)); // Ease(0.25, 0.5, 0.5)
        return (3.0f * u * u - 2.0f * u * u * u) * 100.0f;
    }();
    SCameraNode out;
    mPath.Sample(30.0f, &out);
    EXPECT_NEAR(out.mPosition[0], smooth, 1e-3f);
    mPath.Sample(60.0f, &out);
    EXPECT_NEAR(out.mPosition[0], 50.0f, 1e-3f);
    EXPECT_NEAR(CCameraPath::Ease(0.25f, 0.5f, 0.5f), 0.146447f, 1e-5f);
    // Without ease the curve is the identity; with it the ends stay fixed and the slope is
    // continuous across a and b.
    EXPECT_NEAR(CCameraPath::Ease(0.3f, 0.0f, 1.0f), 0.3f, 1e-6f);
    EXPECT_NEAR(CCameraPath::Ease(0.0f, 0.2f, 0.7f), 0.0f, 1e-6f);
    EXPECT_NEAR(CCameraPath::Ease(1.0f, 0.2f, 0.7f), 1.0f, 1e-6f);
    const float below = CCameraPath::Ease(0.2f - 1e-3f, 0.2f, 0.7f);
    const float above = CCameraPath::Ease(0.2f + 1e-3f, 0.2f, 0.7f);
    const float middle = CCameraPath::Ease(0.2f, 0.2f, 0.7f);
    EXPECT_NEAR(middle - below, above - middle, 1e-5f);
}

TEST_F(CameraPathTest, ASnapHoldsThePreviousNodeUntilItsTime)
{
    mPath.AddNode(Node(0, 0));
    mPath.AddNode(Node(10, 10));
    SCameraNode snap = Node(20, 50);
    snap.mSnap = 1;
    mPath.AddNode(snap);
    mPath.AddNode(Node(30, 60));
    SCameraNode out;
    for (float t : {10.0f, 12.5f, 19.9f})
    {
        mPath.Sample(t, &out);
        EXPECT_EQ(out.mPosition[0], 10.0f) << t;
    }
    mPath.Sample(20.0f, &out);
    EXPECT_EQ(out.mPosition[0], 50.0f);
    // After it the curve runs on from the snap: m1 = 25, m2 = 5 halfway to the last node.
    mPath.Sample(25.0f, &out);
    EXPECT_NEAR(out.mPosition[0], 57.5f, 1e-4f);
}

TEST_F(CameraPathTest, SavingAndLoadingReproducesThePath)
{
    SCameraNode a = Node(0, 1.5f, 0.25f);
    a.mPosition[1] = -2.125f;
    a.mLook[2] = -0.5f;
    a.mFov = 45.0f;
    a.mRotate = 270.5f;
    a.mTension = 0.3f;
    a.mEase = 3;
    a.mRecord = 0;
    SCameraNode b = Node(90.5f, 100.0f);
    b.mSnap = 1;
    mPath.AddNode(a);
    mPath.AddNode(b);
    const std::string path = mFolder.Path() + "/movie.CPF";
    ASSERT_TRUE(mPath.Save(path.c_str()));
    CCameraPath loaded;
    char problem[CAMERA_PROBLEM_SIZE] = {};
    ASSERT_TRUE(loaded.Load(path.c_str(), problem, sizeof(problem))) << problem;
    ASSERT_EQ(loaded.mNodes.size(), 2u);
    for (u32 i = 0; i < 2; ++i)
    {
        const SCameraNode& want = mPath.mNodes[i];
        const SCameraNode& got = loaded.mNodes[i];
        for (u32 k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(got.mPosition[k], want.mPosition[k], 1e-6f);
            EXPECT_NEAR(got.mLook[k], want.mLook[k], 1e-6f);
        }
        EXPECT_NEAR(got.mFov, want.mFov, 1e-6f);
        EXPECT_NEAR(got.mRotate, want.mRotate, 1e-4f);
        EXPECT_NEAR(got.mTime, want.mTime, 1e-6f);
        EXPECT_NEAR(got.mTension, want.mTension, 1e-6f);
        EXPECT_EQ(got.mEase, want.mEase);
        EXPECT_EQ(got.mSnap, want.mSnap);
        EXPECT_EQ(got.mRecord, want.mRecord);
    }
}

TEST_F(CameraPathTest, ChunksAreFoundByNumberAndTheFirstGapEndsTheFile)
{
    const std::string path = Write("gap.cpf", "[node1]\nTIME 5\nPOS 1 2 3\n"
                                              "[NODE0]\nTIME 9\nSNAP\nRECORD false\n"
                                              "[NODE3]\nTIME 1\n");
    char problem[CAMERA_PROBLEM_SIZE] = {};
    ASSERT_TRUE(mPath.Load(path.c_str(), problem, sizeof(problem))) << problem;
    ASSERT_EQ(mPath.mNodes.size(), 2u);
    // Sorted by time: NODE1 (5) before NODE0 (9), the defaults where tags are missing.
    EXPECT_EQ(mPath.mNodes[0].mTime, 5.0f);
    EXPECT_EQ(mPath.mNodes[0].mPosition[2], 3.0f);
    EXPECT_EQ(mPath.mNodes[0].mLook[0], 1.0f);
    EXPECT_EQ(mPath.mNodes[0].mRecord, 1);
    EXPECT_EQ(mPath.mNodes[1].mTime, 9.0f);
    EXPECT_EQ(mPath.mNodes[1].mSnap, 1);
    EXPECT_EQ(mPath.mNodes[1].mRecord, 0);
}

TEST_F(CameraPathTest, BadFilesAreRefusedAndThePathKept)
{
    mPath.AddNode(Node(7, 7));
    const struct
    {
        const char* fault;
        const char* text;
    } cases[] = {
        {"an empty float", "[NODE0]\nTIME 1\n[NODE1]\nFOV\n"},
        {"an empty vector", "[NODE0]\nPOS\n"},
        {"a vector of two", "[NODE0]\nLOOK 1 , 2\n"},
        {"an empty integer", "[NODE0]\nEASE\n"},
        {"a time that is no number", "[NODE0]\nTIME nan\n"},
        {"an endless position", "[NODE0]\nPOS inf 0 0\n"},
        {"a time beyond an hour of battle", "[NODE0]\nTIME 1e9\n"},
        {"a negative time", "[NODE0]\nTIME -4\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        const std::string path = Write("bad.cpf", c.text);
        char problem[CAMERA_PROBLEM_SIZE] = {};
        EXPECT_FALSE(mPath.Load(path.c_str(), problem, sizeof(problem)));
        EXPECT_NE(std::string(problem).find("bad.cpf"), std::string::npos) << problem;
        ASSERT_EQ(mPath.mNodes.size(), 1u);
        EXPECT_EQ(mPath.mNodes[0].mTime, 7.0f);
    }
    char problem[CAMERA_PROBLEM_SIZE] = {};
    EXPECT_FALSE(mPath.Load((mFolder.Path() + "/missing.cpf").c_str(), problem, sizeof(problem)));
    EXPECT_EQ(mPath.mNodes.size(), 1u);
}
} // namespace
