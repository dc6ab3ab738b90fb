// The keyframe controller: the keys around a frame, linear and spherical interpolation, the
// hold before the first and after the last key, the order scale-rotate-translate, the frame
// taken from a time, and the sampled evaluation that leaves the local transform alone.
#include "engine/anim_controller.h"
#include "engine/matrix43.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float NEAR = 1e-4f;

void AddPosition(CVAnimController* c, u32 time, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    ASSERT_TRUE(c->AddKey(eAnimChannelPosition, time, v));
}

CVMatrix43 EvaluateAt(CVAnimController& c, u32 frame)
{
    c.mCurrentFrame = frame;
    CVMatrix43 out;
    // Something other than the identity, so that a controller that writes nothing shows.
    for (int i = 0; i < 12; ++i)
    {
        out.m[i / 3][i % 3] = 7.0f;
    }
    c.Evaluate(&out);
    return out;
}

void ExpectRow(const CVMatrix43& m, int row, float x, float y, float z)
{
    EXPECT_NEAR(m.m[row][0], x, NEAR) << "row " << row;
    EXPECT_NEAR(m.m[row][1], y, NEAR) << "row " << row;
    EXPECT_NEAR(m.m[row][2], z, NEAR) << "row " << row;
}

void ExpectIdentityAxes(const CVMatrix43& m)
{
    ExpectRow(m, 0, 1, 0, 0);
    ExpectRow(m, 1, 0, 1, 0);
    ExpectRow(m, 2, 0, 0, 1);
}

TEST(AnimControllerTest, PositionIsInterpolatedAndHeldAfterTheLastKey)
{
    CVAnimController c;
    AddPosition(&c, 0, 0, 0, 0);
    AddPosition(&c, 10, 10, 0, 0);
    EXPECT_EQ(c.mLastFrame, 10u);

    const struct
    {
        u32 frame;
        float x;
    } cases[] = {{0, 0}, {5, 5}, {7, 7}, {10, 10}, {11, 10}, {1000, 10}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.frame);
        CVMatrix43 m = EvaluateAt(c, entry.frame);
        ExpectRow(m, 3, entry.x, 0, 0);
        ExpectIdentityAxes(m);
    }
}

TEST(AnimControllerTest, FramesBeforeTheFirstKeyGetNoTranslation)
{
    CVAnimController c;
    AddPosition(&c, 4, 1, 2, 3);
    AddPosition(&c, 8, 5, 2, 3);
    for (u32 frame = 0; frame < 4; ++frame)
    {
        ExpectRow(EvaluateAt(c, frame), 3, 0, 0, 0);
    }
    ExpectRow(EvaluateAt(c, 4), 3, 1, 2, 3);
    ExpectRow(EvaluateAt(c, 6), 3, 3, 2, 3);
}

TEST(AnimControllerTest, NoKeysReplaceTheTransformWithTheIdentity)
{
    CVAnimController c;
    CVMatrix43 m = EvaluateAt(c, 0);
    ExpectIdentityAxes(m);
    ExpectRow(m, 3, 0, 0, 0);
}

TEST(AnimControllerTest, OfKeysSharingATimeTheLastIsThePreviousKey)
{
    CVAnimController c;
    AddPosition(&c, 0, 0, 0, 0);
    AddPosition(&c, 5, 1, 0, 0);
    AddPosition(&c, 5, 3, 0, 0);
    AddPosition(&c, 9, 7, 0, 0);
    ExpectRow(EvaluateAt(c, 5), 3, 3, 0, 0);
    ExpectRow(EvaluateAt(c, 7), 3, 5, 0, 0);
    // Before the shared time the first of them is the next key.
    ExpectRow(EvaluateAt(c, 4), 3, 0.8f, 0, 0);
}

TEST(AnimControllerTest, RotationIsSphericalAndComposedAsScaleRotateTranslate)
{
    CVAnimController c;
    const float none[4] = {0, 0, 0, 1};
    // A half turn about z: x goes to -x.
    const float half[4] = {0, 0, 1, 0};
    ASSERT_TRUE(c.AddKey(eAnimChannelRotation, 0, none));
    ASSERT_TRUE(c.AddKey(eAnimChannelRotation, 4, half));
    const float doubled[3] = {2, 2, 2};
    ASSERT_TRUE(c.AddKey(eAnimChannelScale, 0, doubled));
    AddPosition(&c, 0, 10, 20, 30);

    // Halfway the rotation is a quarter turn about z: the x axis row becomes (0, 1, 0) in
    // D3DX's sense, scaled by 2; the translation is applied last and stays as given.
    CVMatrix43 m = EvaluateAt(c, 2);
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(m.m[0][0], 2.0f * (1.0f - 2.0f * s * s), NEAR);
    EXPECT_NEAR(m.m[0][1], 2.0f * (2.0f * s * s), NEAR);
    EXPECT_NEAR(m.m[1][0], -2.0f, NEAR);
    EXPECT_NEAR(m.m[2][2], 2.0f, NEAR);
    ExpectRow(m, 3, 10, 20, 30);

    m = EvaluateAt(c, 4);
    ExpectRow(m, 0, -2, 0, 0);
    ExpectRow(m, 1, 0, -2, 0);
}

TEST(AnimControllerTest, ScaleIsInterpolatedPerComponent)
{
    CVAnimController c;
    const float a[3] = {1, 1, 1};
    const float b[3] = {3, 5, 1};
    ASSERT_TRUE(c.AddKey(eAnimChannelScale, 2, a));
    ASSERT_TRUE(c.AddKey(eAnimChannelScale, 6, b));
    CVMatrix43 m = EvaluateAt(c, 4);
    ExpectRow(m, 0, 2, 0, 0);
    ExpectRow(m, 1, 0, 3, 0);
    ExpectRow(m, 2, 0, 0, 1);
}

TEST(AnimControllerTest, FrameFromTimeTruncatesAndClamps)
{
    CVAnimController c;
    AddPosition(&c, 0, 0, 0, 0);
    AddPosition(&c, 6, 0, 0, 0);
    const struct
    {
        float time;
        u32 frame;
    } cases[] = {{-3.7f, 0}, {0.0f, 0}, {2.9f, 2}, {6.0f, 6}, {6.5f, 6}, {1e12f, 6}, {NAN, 6}};
    for (const auto& entry : cases)
    {
        c.SetFrameFromTime(entry.time);
        EXPECT_EQ(c.mCurrentFrame, entry.frame) << entry.time;
    }
}

TEST(AnimControllerTest, AnUnsetEntryDoesNotRaiseTheLastFrame)
{
    CVAnimController c;
    const float v[3] = {0, 0, 0};
    ASSERT_TRUE(c.AddKey(eAnimChannelPosition, ANIM_TIME_UNSET, v));
    ASSERT_TRUE(c.AddKey(eAnimChannelPosition, 3, v));
    EXPECT_EQ(c.mLastFrame, 3u);
    EXPECT_EQ(c.mPositionCount, 2);
}

TEST(AnimControllerTest, SampledEvaluationKeepsTheLocalTransformBeforeAnySample)
{
    CVAnimController c;
    c.mKind = ANIM_KIND_SAMPLED;
    AddPosition(&c, 3, 1, 2, 3);
    AddPosition(&c, 5, 3, 2, 3);

    CVMatrix43 local;
    local.SetIdentity();
    local.m[3][0] = 9.0f;
    CVMatrix43 out = local;
    c.mCurrentFrame = 2;
    c.EvaluateSampled(&out);
    ExpectRow(out, 3, 9, 0, 0);

    c.mCurrentFrame = 4;
    c.EvaluateSampled(&out);
    ExpectRow(out, 3, 2, 2, 3);
    ExpectIdentityAxes(out);
}
} // namespace
