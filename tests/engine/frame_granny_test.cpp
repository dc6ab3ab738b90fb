// Frames that hold Granny models: the model's clock set from the frame time as given, the
// frame listed for the scene render, the model's node visitor run when the tree is drawn, the
// model freed with the tree's meshes, and vertex data refused.
#include "engine/anim_controller.h"
#include "engine/frame.h"
#include "engine/node_visitor.h"
#include "engine/scene.h"
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CountingVisitor : public CVNodeVisitor
{
public:
    void Visit(const TMeshNodeInfo* node) override { mNames.push_back(node->name); }
    void Finish() override { ++mFinished; }

    std::vector<std::string> mNames;
    int mFinished = 0;
};

class FrameGrannyTest : public test::GrannyTest
{
protected:
    // A frame under the root that owns a model of one quad mesh of that name.
    CVFrame* ModelFrame(const std::string& meshName)
    {
        Write("frame.gr2", test::StaticModel(meshName, test::Quad()));
        CVFrame* frame = CVFrame::InitChild(&mRoot);
        frame->mGrannyMesh = new GrannyMesh("frame.gr2", false, false, true);
        return frame;
    }
    void TearDown() override
    {
        mRoot.FreeMeshes();
        test::GrannyTest::TearDown();
    }

    CVFrame mRoot;
};

TEST_F(FrameGrannyTest, TheModelClockTakesTheTimeAsGiven)
{
    CVFrame* frame = ModelFrame("Body");
    frame->mAnimController = new CVAnimController;
    const float key[3] = {0, 0, 0};
    frame->mAnimController->AddKey(eAnimChannelPosition, 8, key);
    mRoot.SetTime(-3.7f, true);
    EXPECT_FLOAT_EQ(frame->mGrannyMesh->mTime, -3.7f);
    EXPECT_EQ(frame->mAnimController->mCurrentFrame, 0u);
    mRoot.SetTime(2.9f, true);
    EXPECT_FLOAT_EQ(frame->mGrannyMesh->mTime, 2.9f);
    EXPECT_EQ(frame->mAnimController->mCurrentFrame, 2u);
}

TEST_F(FrameGrannyTest, AModelFrameIsListedAndVisitedWhenDrawn)
{
    CVFrame* frame = ModelFrame("!3_tip");
    CVScene scene(0, 0, 64, 64, 0);
    gRenderScene = &scene;
    mRoot.AddToRenderList();
    ASSERT_EQ(scene.mFrames.NumElements(), 1u);
    EXPECT_EQ(scene.mFrames[0], frame);
    gRenderScene = nullptr;
    scene.Release();

    CountingVisitor visitor;
    frame->mGrannyMesh->mNodeVisitor = &visitor;
    mRoot.Render(nullptr);
    EXPECT_EQ(visitor.mNames, (std::vector<std::string>{"!3_tip"}));
    EXPECT_EQ(visitor.mFinished, 1);

    // A hidden frame's model is not visited.
    frame->mFlags = FRAME_FLAG_HIDDEN;
    mRoot.Render(nullptr);
    EXPECT_EQ(visitor.mFinished, 1);
}

TEST_F(FrameGrannyTest, TheTreeDrawsItsModelsButNotHiddenOnes)
{
    CVFrame* frame = ModelFrame("Body");
    CVFrame* hidden = CVFrame::InitChild(&mRoot);
    hidden->mGrannyMesh = new GrannyMesh("frame.gr2", false, false, true);
    hidden->mFlags = FRAME_FLAG_HIDDEN;
    // The model is drawn under the frame's world matrix.
    frame->mLocal.m[3][0] = 25.0f;
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    auto draws = [&]()
    {
        d3d->BeginScene();
        const u32 before = D3D9GetCounters(d3d).drawCalls;
        mRoot.Render(nullptr);
        const u32 drawn = D3D9GetCounters(d3d).drawCalls - before;
        d3d->EndScene();
        return drawn;
    };
    const u32 one = draws();
    EXPECT_GT(one, 0u);
    D3DMATRIX world = {};
    d3d->GetTransform(D3DTS_WORLD, &world);
    EXPECT_FLOAT_EQ(world._41, 25.0f);
    hidden->mFlags = 0;
    EXPECT_EQ(draws(), 2 * one) << "the hidden model was left out";
}

TEST_F(FrameGrannyTest, FreeMeshesDeletesTheModel)
{
    CVFrame* frame = ModelFrame("Body");
    CVFrame* below = CVFrame::InitChild(frame);
    below->mGrannyMesh = new GrannyMesh("frame.gr2", false, false, true);
    mRoot.FreeMeshes();
    EXPECT_EQ(frame->mGrannyMesh, nullptr);
    EXPECT_EQ(below->mGrannyMesh, nullptr);
}

using FrameGrannyDeathTest = FrameGrannyTest;

TEST_F(FrameGrannyDeathTest, VertexDataOfAModelIsRefused)
{
    ModelFrame("Body");
    float data[64];
    float* cursor = data;
    EXPECT_DEATH(mRoot.GetVertexData(0.0f, &cursor),
                 test::LiteralRegex(
                     "Trying to call GetVertexData on a frame with a granny mesh.  Unsupported"));
}
} // namespace
