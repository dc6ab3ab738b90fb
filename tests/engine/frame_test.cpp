// The frame tree: links and their order, destruction of subtrees, world matrices with and
// without controllers, animation times, the render list and the direct draw with hidden and
// "#" frames, vertex data of a tree, LookAt, and the fatal ends.
#include "common/test_support.h"
#include "engine/anim_controller.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::NullDevice;

std::vector<std::string> ChildNames(const CVFrame* frame)
{
    std::vector<std::string> names;
    for (const CVFrame* child = frame->mChild; child != nullptr; child = child->mSibling)
    {
        names.push_back(child->mName != nullptr ? child->mName : "");
    }
    return names;
}

CVFrame* Named(CVFrame* parent, const char* name)
{
    CVFrame* frame = CVFrame::InitChild(parent);
    frame->SetName(name);
    return frame;
}

void Translate(CVFrame* frame, float x, float y, float z)
{
    frame->mLocal.m[3][0] = x;
    frame->mLocal.m[3][1] = y;
    frame->mLocal.m[3][2] = z;
}

// One triangle with normals, uploaded, at (0, 0, 0), (1, 0, 0), (0, 1, 0).
CVMesh* Triangle()
{
    CVMesh* mesh = new CVMesh;
    mesh->SetVertexCount(3, MESH_STREAM_NORMALS);
    mesh->SetFaceCount(1);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    memcpy(mesh->mPositionStream, positions, sizeof(positions));
    memcpy(mesh->mNormalStream, normals, sizeof(normals));
    mesh->mFaces[0] = 0;
    mesh->mFaces[1] = 1;
    mesh->mFaces[2] = 2;
    mesh->mFaceTextures[0] = nullptr;
    mesh->Upload();
    return mesh;
}

TEST(FrameTest, NewFramesAndTheirLinks)
{
    CVFrame root;
    EXPECT_EQ(root.mParent, nullptr);
    EXPECT_EQ(root.mName, nullptr);
    EXPECT_EQ(root.mFlags, 0u);
    EXPECT_EQ(root.mLocal.m[0][0], 1.0f);
    EXPECT_EQ(root.mWorld.m[3][2], 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(root.mScale[i], 1.0f);
        EXPECT_EQ(root.mPosition[i], 0.0f);
    }
    EXPECT_EQ(root.mRotation[3], 0.0f);

    // Linking inserts at the front: A, B, C are walked as C, B, A.
    Named(&root, "A");
    CVFrame* b = Named(&root, "B");
    Named(&root, "C");
    EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(b->mParent, &root);

    // Deleting a middle child leaves its siblings linked; moving one re-links it at the front.
    Named(b, "B1");
    delete b;
    EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"C", "A"}));
    CVFrame* a = root.mChild->mSibling;
    CVFrame* c = root.mChild;
    a->LinkAsFirstChild(c);
    EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"C"}));
    EXPECT_EQ(ChildNames(c), (std::vector<std::string>{"A"}));
    // The root's destruction takes the rest.
}

TEST(FrameTest, WorldMatricesComposeDownTheTree)
{
    CVFrame root;
    Translate(&root, 10, 0, 0);
    CVFrame* child = CVFrame::InitChild(&root);
    // A quarter turn about y (x to -z) and a move by (0, 5, 0) relative to the parent.
    child->mLocal.m[0][0] = 0.0f;
    child->mLocal.m[0][2] = -1.0f;
    child->mLocal.m[2][0] = 1.0f;
    child->mLocal.m[2][2] = 0.0f;
    Translate(child, 0, 5, 0);
    float data[3 * MESH_VERTEX_DATA_FLOATS];
    child->mMesh = Triangle();
    float* cursor = data;
    root.GetVertexData(0.0f, &cursor);
    EXPECT_EQ(cursor, data + 3 * MESH_VERTEX_DATA_FLOATS);
    // Vertex 1 (1, 0, 0): turned to (0, 0, -1), moved by (0, 5, 0), then by the root's (10, 0, 0).
    EXPECT_FLOAT_EQ(data[6], 10.0f);
    EXPECT_FLOAT_EQ(data[7], 5.0f);
    EXPECT_FLOAT_EQ(data[8], -1.0f);
    EXPECT_FLOAT_EQ(child->mWorld.m[3][0], 10.0f);
    root.FreeMeshes();
    EXPECT_EQ(child->mMesh, nullptr);
}

TEST(FrameTest, AKeyedControllerReplacesTheLocalTransform)
{
    CVFrame root;
    Translate(&root, 0, 0, 100);
    CVFrame* child = CVFrame::InitChild(&root);
    Translate(child, 7, 7, 7);
    child->mAnimController = new CVAnimController;
    const float from[3] = {0, 0, 0};
    const float to[3] = {10, 0, 0};
    child->mAnimController->AddKey(eAnimChannelPosition, 0, from);
    child->mAnimController->AddKey(eAnimChannelPosition, 10, to);

    const struct
    {
        float time;
        u32 frame;
        float x;
    } cases[] = {{-3.7f, 0, 0}, {2.9f, 2, 2}, {5.0f, 5, 5}, {40.0f, 10, 10}};
    for (const auto& entry : cases)
    {
        root.SetTime(entry.time, true);
        EXPECT_EQ(child->mAnimController->mCurrentFrame, entry.frame) << entry.time;
        root.UpdateWorldMatrix();
        child->UpdateWorldMatrix();
        EXPECT_FLOAT_EQ(child->mWorld.m[3][0], entry.x) << entry.time;
        EXPECT_FLOAT_EQ(child->mWorld.m[3][1], 0.0f) << "the local matrix takes no part";
        EXPECT_FLOAT_EQ(child->mWorld.m[3][2], 100.0f);
    }
    // Without recursion only the frame itself is timed.
    root.SetTime(1.0f, false);
    EXPECT_EQ(child->mAnimController->mCurrentFrame, 10u);

    // A sampled controller before its first sample keeps the local transform.
    child->mAnimController->mKind = ANIM_KIND_SAMPLED;
    child->mAnimController->mPositionTimes[0] = 3;
    child->mAnimController->mCurrentFrame = 1;
    child->UpdateWorldMatrix();
    EXPECT_FLOAT_EQ(child->mWorld.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(child->mWorld.m[3][1], 7.0f);
}

TEST(FrameTest, LookAtTurnsTheAxesAndKeepsTheTranslation)
{
    CVFrame frame;
    Translate(&frame, 1, 2, 3);
    const float direction[3] = {0, 0, 2};
    const float up[3] = {0, 1, 0};
    frame.LookAt(direction, up);
    const float rows[4][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 2, 3}};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_NEAR(frame.mLocal.m[row][column], rows[row][column], 1e-3f)
                << row << "," << column;
        }
    }
    // A zero direction is not divided.
    const float none[3] = {0, 0, 0};
    frame.LookAt(none, up);
    EXPECT_EQ(frame.mLocal.m[2][2], 0.0f);
}

class FrameDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        mDevice.D3D()->BeginScene();
        gRenderScene = &mScene;
    }
    void TearDown() override
    {
        mRoot.FreeMeshes();
        mDevice.D3D()->EndScene();
        gRenderScene = nullptr;
        mScene.Release();
    }
    u32 Draws() const { return D3D9GetCounters(mDevice.D3D()).drawCalls; }

    NullDevice mDevice;
    CVScene mScene{0, 0, 64, 64, 0};
    CVFrame mRoot;
};

TEST_F(FrameDrawTest, HiddenAndHashFramesInTheWalks)
{
    CVFrame* shown = Named(&mRoot, "shown");
    CVFrame* hidden = Named(&mRoot, "hidden");
    CVFrame* grid = Named(&mRoot, "#grid");
    CVFrame* below = Named(hidden, "below");
    for (CVFrame* frame : {shown, hidden, grid, below})
    {
        frame->mMesh = Triangle();
    }
    hidden->mFlags = FRAME_FLAG_HIDDEN;

    // Listed: every drawable frame that is not hidden, "#" frames too, in walk order.
    mRoot.AddToRenderList();
    ASSERT_EQ(mScene.mFrames.NumElements(), 3u);
    EXPECT_EQ(mScene.mFrames[0], grid);
    EXPECT_EQ(mScene.mFrames[1], below);
    EXPECT_EQ(mScene.mFrames[2], shown);

    // Drawn now: neither the hidden frame nor the "#" frame, but the hidden frame's child.
    u32 before = Draws();
    mRoot.Render(nullptr);
    EXPECT_EQ(Draws() - before, 2u);

    // Vertex data: "#" frames give none; hidden frames do.
    std::vector<float> data(4 * 3 * MESH_VERTEX_DATA_FLOATS);
    float* cursor = data.data();
    mRoot.GetVertexData(0.0f, &cursor);
    EXPECT_EQ(cursor - data.data(), std::ptrdiff_t(3 * 3 * MESH_VERTEX_DATA_FLOATS));
}

TEST_F(FrameDrawTest, OnlyTheFrameItselfGetsTheOverride)
{
    CVTexture override{};
    CVFrame* child = Named(&mRoot, "child");
    mRoot.mMesh = Triangle();
    child->mMesh = Triangle();
    mRoot.mFlags = 0;
    mRoot.Render(&override);
    // The child, drawn last, was given no override: its own (null) texture is current.
    EXPECT_EQ(mDevice->mCurrentMaterial, nullptr);
    child->mFlags = FRAME_FLAG_HIDDEN;
    mRoot.Render(&override);
    EXPECT_EQ(mDevice->mCurrentMaterial, &override);
}

using FrameDeathTest = ::testing::Test;

TEST_F(FrameDeathTest, FatalEnds)
{
    EXPECT_DEATH(
        {
            CVFrame parent;
            CVFrame* stray = new CVFrame;
            stray->mParent = &parent;
            stray->Unlink();
        },
        test::LiteralRegex("Failed to find child in parent list...."));
    EXPECT_DEATH(
        {
            CVFrameTree tree;
            delete tree.mRoot;
            tree.mRoot = nullptr;
        },
        test::LiteralRegex("mRoot"));
}
} // namespace
