// GrannyMesh poses and animation: controls started, switched, blended, looped and ended with
// the model clock, with and without control slots; animations found by name; the pose buffer
// of DeformToBuffer against the skinning by hand; morph curves at a time, wrapped by the
// animation's length and constant when it has none.
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float EPSILON = 1e-4f;

class GrannyAnimationTest : public test::GrannyTest
{
protected:
    GrannyMesh* Arm(bool noBuffers = true)
    {
        return LoadBytes(test::ArmWriter().Encode(), noBuffers);
    }
    // The world matrix of a bone of the first model in its current pose.
    const float* World(GrannyMesh* model, const char* bone)
    {
        const granny_skeleton* skeleton = GrannyGetSourceSkeleton(model->mModels[0].instance);
        for (granny_int32 b = 0; b < skeleton->BoneCount; ++b)
        {
            if (strcmp(skeleton->Bones[b].Name, bone) == 0)
            {
                return GrannyGetWorldPose4x4(model->mModels[0].worldPose, b);
            }
        }
        return nullptr;
    }
};

TEST_F(GrannyAnimationTest, PlayingTheCurrentAnimationWithoutRestartOnlyResetsItsWeight)
{
    GrannyMesh* arm = Arm();
    TGrannyModelRec* model = &arm->mModels[0];
    granny_control* first = model->control;
    ASSERT_NE(first, nullptr);
    GrannySetControlWeight(first, 0.25f);
    arm->PlayAnimation(model, 0, false);
    EXPECT_EQ(model->control, first);
    EXPECT_FLOAT_EQ(GrannyGetControlWeight(first), 1.0f);
    arm->PlayAnimation(model, 0, true);
    EXPECT_NE(model->control, nullptr);
    EXPECT_EQ(GrannyGetInstanceControlCount(model->instance), 1) << "the old control was freed";
    arm->PlayAnimation(model, 1000, true);
    EXPECT_EQ(model->animation, 0) << "an index out of range plays animation 0";
    arm->PlayAnimation(model, 1, false);
    EXPECT_EQ(model->animation, 1);
    EXPECT_EQ(GrannyGetControlAnimation(model->control), arm->mAnimations[1]);
    EXPECT_FLOAT_EQ(arm->mDuration, 0.5f);
    EXPECT_FLOAT_EQ(arm->mFrameTime, 1.0f / 30.0f);
}

TEST_F(GrannyAnimationTest, TheModelClockPosesLoopingAndOnceThroughAnimations)
{
    GrannyMesh* arm = Arm();
    TGrannyModelRec* model = &arm->mModels[0];
    // Bend turns Lower by 90 degrees in one second; looping, 1.25 s is a quarter in.
    arm->UpdatePose(model, 1.25f, true);
    EXPECT_NEAR(World(arm, "Lower")[1], std::sin(22.5f * 3.14159265f / 180.0f), EPSILON);
    arm->SetLooping(false);
    EXPECT_EQ(GrannyGetControlLoopCount(model->control), 1);
    arm->UpdatePose(model, 1.25f, true);
    EXPECT_NEAR(World(arm, "Lower")[1], 1.0f, EPSILON) << "played once, it holds its end";
    granny_control* once = model->control;
    arm->SetLooping(false);
    EXPECT_EQ(model->control, once) << "no change, nothing restarted";
    arm->SetLooping(true);
    EXPECT_EQ(GrannyGetControlLoopCount(model->control), 0);
}

TEST_F(GrannyAnimationTest, AnimationsAreFoundByNameWithoutRegardToCase)
{
    CGltfWriter writer = test::ArmWriter();
    writer.AddAnimation("bend", {});
    GrannyMesh* arm = LoadBytes(writer.Encode(), true);
    EXPECT_EQ(arm->FindAnimation("BEND"), 0);
    EXPECT_EQ(arm->FindAnimation("lift"), 1);
    EXPECT_EQ(arm->FindAnimation("Wave"), -1);
}

TEST_F(GrannyAnimationTest, SlotsKeepOneControlPerAnimationAndDeactivateInsteadOfFreeing)
{
    GrannyMesh* arm = Arm();
    TGrannyModelRec* model = &arm->mModels[0];
    arm->InitAnimationSlots();
    EXPECT_EQ(model->control, nullptr);
    EXPECT_EQ(model->animation, 0);
    arm->PlayAnimation(model, 0, false);
    EXPECT_EQ(model->control, nullptr) << "the old index without restart starts nothing";
    arm->PlayAnimation(model, 0, true);
    granny_control* bend = model->control;
    ASSERT_EQ(bend, model->controlSlots[0]);
    arm->PlayAnimation(model, 1, false);
    EXPECT_EQ(model->controlSlots[0], bend);
    EXPECT_FALSE(GrannyControlIsActive(bend));
    EXPECT_TRUE(GrannyControlIsActive(model->controlSlots[1]));
    arm->PlayAnimation(model, 0, false);
    EXPECT_EQ(model->control, bend);
    EXPECT_TRUE(GrannyControlIsActive(bend));
    EXPECT_EQ(GrannyGetInstanceControlCount(model->instance), 2);
}

TEST_F(GrannyAnimationTest, BlendsMixTwoAnimationsOrOneAtTwoClocks)
{
    GrannyMesh* arm = Arm();
    TGrannyModelRec* model = &arm->mModels[0];
    arm->SetLooping(false);
    // Bend at 0 s and Lift at its end, half each: Lower turned by nothing, Upper raised by 2.
    arm->BlendAnimations(model, 0, 0.0f, 1, 0.5f, 0.5f);
    EXPECT_NEAR(World(arm, "Upper")[13], test::ARM_UPPER_AT + 2.0f, EPSILON);
    EXPECT_NEAR(World(arm, "Lower")[1], 0.0f, EPSILON);
    EXPECT_EQ(model->animation, 0);
    EXPECT_FLOAT_EQ(GrannyGetControlWeight(model->blendControl), 0.5f);
    // Playing again drops the blend and gives the current control its whole weight.
    arm->PlayAnimation(model, 0, false);
    EXPECT_EQ(model->blendControl, nullptr);
    EXPECT_FLOAT_EQ(GrannyGetControlWeight(model->control), 1.0f);

    // With slots, one animation at 0 s (no turn) and at 1 s (90 degrees), weighted a quarter:
    // the normalised sum of the two orientations.
    arm->InitAnimationSlots();
    arm->BlendAnimations(model, 0, 0.0f, 0, 1.0f, 0.25f);
    EXPECT_EQ(model->control, model->blendControl);
    const float half = 3.14159265f / 4.0f;
    const float expected =
        2.0f * std::atan2(0.25f * std::sin(half), 0.75f + 0.25f * std::cos(half));
    EXPECT_NEAR(std::atan2(World(arm, "Lower")[1], World(arm, "Lower")[0]), expected, EPSILON);
}

TEST_F(GrannyAnimationTest, ThePoseBufferHoldsEveryDrawableMeshSkinnedAsByHand)
{
    GrannyMesh* arm = Arm();
    arm->SetLooping(false);
    std::vector<float> posed(arm->mDrawVertexCount * arm->mVertexDwords);
    arm->DeformToBuffer(1.0f, posed.data(), 0, 0.0f, 0.0f, 0);
    ASSERT_EQ(arm->mDrawVertexCount, 48u) << "the arm's two boxes; the tip is hidden";
    const TGrannyMeshRec& mesh = arm->mModels[0].meshes[1];
    const float* composites =
        &GrannyGetWorldPoseComposite4x4Array(arm->mModels[0].worldPose)[0][0][0];
    const granny_int32x* bones = GrannyGetMeshBindingToBoneIndices(mesh.binding);
    const int stride = GrannyGetTotalObjectSize(GrannyGetMeshVertexType(mesh.grannyMesh));
    for (u32 v = 0; v < mesh.numVertices; ++v)
    {
        const u8* vertex =
            static_cast<const u8*>(GrannyGetMeshVertices(mesh.grannyMesh)) + v * stride;
        float p[3];
        memcpy(p, vertex, sizeof(p));
        float expected[3] = {0, 0, 0};
        for (int i = 0; i < 4; ++i)
        {
            float moved[3];
            test::TransformPoint(composites + 16 * bones[vertex[16 + i]], p, moved);
            for (int c = 0; c < 3; ++c)
            {
                expected[c] += vertex[12 + i] / 255.0f * moved[c];
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(posed[v * 8 + c], expected[c], 1e-3f);
        }
        EXPECT_EQ(posed[v * 8 + 6], static_cast<const float*>(mesh.vertices)[v * 8 + 6]) << "uv";
    }
    // The lower box's far end (y 30) turned by 90 degrees about the elbow at (0, 20): x = -10.
    float lowest = 0.0f;
    for (u32 v = 0; v < mesh.numVertices; ++v)
    {
        lowest = std::min(lowest, posed[v * 8]);
    }
    EXPECT_NEAR(lowest, -10.0f, 1e-3f);
}

std::string FlagModel()
{
    CGltfWriter writer;
    TGltfPrimitive flag = test::Quad();
    flag.targets = {{0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 4, 0}};
    const int node = writer.AddStaticMesh("Flag", flag, "FLAG.tga");
    writer.AddAnimation("Wave", {{node, "weights", {0.0f, 1.0f}, {0.0f, 1.0f}, false}});
    return writer.Encode();
}

TEST_F(GrannyAnimationTest, MorphCurvesAreEvaluatedWithinTheAnimationsLength)
{
    GrannyMesh* flag = LoadBytes(FlagModel(), true);
    const TGrannyMeshRec& mesh = flag->mModels[0].meshes[0];
    ASSERT_EQ(mesh.numPositionCurves, 2u);
    ASSERT_FLOAT_EQ(flag->mDuration, 1.0f);
    const float top = 1.0f; // the moving corners rest at y 1 and rise by 4 over the second
    struct
    {
        float time;
        float y;
    } cases[] = {{0.25f, top + 1.0f}, {2.5f, top + 2.0f}, {1.0f, top}, {0.0f, top}};
    for (const auto& c : cases)
    {
        flag->EvaluateMorphCurves(&mesh, c.time);
        EXPECT_NEAR(flag->mVertexAnimBuffer[1], c.y, EPSILON) << "at " << c.time;
    }
    // A curve on a model whose animation has no length stays at its start.
    flag->mDuration = 0.0f;
    flag->EvaluateMorphCurves(&mesh, 0.5f);
    EXPECT_NEAR(flag->mVertexAnimBuffer[1], top, EPSILON);
    flag->mDuration = -1.0f;
    flag->EvaluateMorphCurves(&mesh, 1e9f);
    EXPECT_NEAR(flag->mVertexAnimBuffer[1], top, EPSILON);

    // The pose buffer takes the curve positions of a morphing rigid mesh of a plain model.
    flag->mDuration = 1.0f;
    std::vector<float> posed(flag->mDrawVertexCount * flag->mVertexDwords);
    flag->DeformToBuffer(0.5f, posed.data(), 0, 0.0f, 0.0f, 0);
    EXPECT_NEAR(posed[2 * 8 + 1], top + 2.0f, EPSILON);
    EXPECT_NEAR(posed[0 * 8 + 1], -1.0f, EPSILON) << "a vertex without a curve keeps its place";
}
} // namespace
