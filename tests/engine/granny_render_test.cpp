// GrannyMesh drawing on the null adapter, by the draws that reach the device and the states it
// is left in: the opaque and alpha passes, render groups, additive groups, the override texture,
// the effect's technique per group, fog around no-fog models, a dynamic buffer that cannot be
// locked, and single static meshes.
#include "engine/scene.h"
#include "engine/texture.h"
#include "granny_fixtures.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The tests judge a render by what the null device has counted and by the states it holds
// afterwards, not by pixels. Render supplies the scene that draws must lie in, and DrawsOf
// measures one call on top of it.
class GrannyRenderTest : public test::GrannyTest
{
protected:
    u32 Draws() const { return D3D9GetCounters(mDevice->mD3DDevice).drawCalls; }
    // Draws inside a scene, as the frame render does.
    void Render(GrannyMesh* model, const float* world, s32 group, CVTexture* override = nullptr)
    {
        mDevice->mD3DDevice->BeginScene();
        model->Render(world, group, override);
        mDevice->mD3DDevice->EndScene();
    }
    u32 DrawsOf(GrannyMesh* model, s32 group, CVTexture* override = nullptr)
    {
        // The device's counter only grows, so a call's draws are the difference between two
        // readings.
        const u32 before = Draws();
        Render(model, IDENTITY43, group, override);
        return Draws() - before;
    }
    DWORD State(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        mDevice->mD3DDevice->GetRenderState(state, &value);
        return value;
    }
    // Four quads: "Opaque" and "Blended" (a '#' texture) in the default group, "Ground" in
    // group 2 and "Water" (alpha-blended) in group 3.
    GrannyMesh* Scenery()
    {
        CGltfWriter writer;
        writer.AddStaticMesh("Opaque", test::Quad(), "opaque.tga");
        writer.AddStaticMesh("Blended", test::Quad(), "glass#.tga");
        writer.AddStaticMesh("Ground", test::Quad(), "ground.tga");
        writer.AddStaticMesh("Water", test::Quad(), "water#.tga");
        GrannyMesh* model = LoadBytes(writer.Encode());
        // Each root mesh became its own model in the order written, so 2 is "Ground" and 3 is
        // "Water". A mesh left at group -1 belongs to the default group.
        model->mModels[2].meshes[0].renderGroup = 2;
        model->mModels[3].meshes[0].renderGroup = 3;
        return model;
    }
};

TEST_F(GrannyRenderTest, GroupsAndPassesChooseWhatACallDraws)
{
    GrannyMesh* scenery = Scenery();
    struct
    {
        s32 group;
        u32 draws;
    } calls[] = {{-1, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0}};
    // Group -1 runs both passes over the default group, 0 only the opaque pass and 1 only the
    // alpha pass. From 2 up, a number selects the meshes given that group, blended or not, so 4
    // finds nothing. Blending must be off and depth writes on again after each call, or the next
    // model would be drawn with the wrong states.
    for (const auto& call : calls)
    {
        EXPECT_EQ(DrawsOf(scenery, call.group), call.draws) << "group " << call.group;
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 1u);
    }
    GrannyMesh* opaque = LoadBytes(test::StaticModel("Opaque", test::Quad()));
    EXPECT_EQ(DrawsOf(opaque, -1), 1u) << "one pass when nothing is held back";
}

TEST_F(GrannyRenderTest, AdditiveGroupsAreDrawnInTheAlphaPassOneToOne)
{
    GrannyMesh* glow = LoadBytes(test::StaticModel("Glow", test::Quad(), "glow.tga"));
    // The flag is set on the loaded texture, and the choice of pass reads it at draw time. Group 0
    // then draws nothing, as the only mesh has moved to the alpha pass.
    glow->mTextures[0].colour->mFlags |= eTextureAdditive;
    EXPECT_EQ(DrawsOf(glow, 0), 0u);
    EXPECT_EQ(DrawsOf(glow, -1), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    // Drawing an ordinary blended model after the additive one shows that the blend factors are
    // set for each group and not inherited as one to one.
    GrannyMesh* glass = LoadBytes(test::StaticModel("Glass", test::Quad(), "pane#.tga"));
    EXPECT_EQ(DrawsOf(glass, -1), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
}

TEST_F(GrannyRenderTest, AModelWhoseMeshesAllHaveAnOwnGroupIsPosedButNotDrawnByDefault)
{
    GrannyMesh* arm = LoadBytes(test::ArmWriter().Encode());
    for (u32 j = 0; j < arm->mModels[0].numMeshes; ++j)
    {
        arm->mModels[0].meshes[j].renderGroup = 2;
    }
    arm->mTime = 0.75f;
    // The pose is brought to mTime even though nothing is drawn. The later call for group 2
    // therefore has a current pose to draw from.
    EXPECT_EQ(DrawsOf(arm, -1), 0u);
    EXPECT_FLOAT_EQ(GrannyGetControlClock(arm->mModels[0].control), 0.75f);
    EXPECT_EQ(DrawsOf(arm, 2), 1u) << "the skinned arm; the tip is hidden";
}

TEST_F(GrannyRenderTest, WithoutAnEffectTheOverrideTextureReplacesEveryGroupsTexture)
{
    GrannyMesh* scenery = Scenery();
    CVTexture* override = GetTexture("override.tga", 0, -1, false);
    EXPECT_EQ(DrawsOf(scenery, -1, override), 2u) << "the alpha pass still follows each group";
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture on the device adds a reference, so a texture that was returned has to be released
    // or it would outlive the test.
    mDevice->mD3DDevice->GetTexture(0, &bound);
    EXPECT_EQ(bound, override->mTexture);
    if (bound != nullptr)
    {
        bound->Release();
    }
    // A rigid mesh's matrices of the draw: its bone's, then with the world matrix.
    const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    // Group 0 draws just "Opaque". At rest its bone matrix has no translation, so the world matrix
    // takes its last row, 5, 6, 7, straight from the matrix passed in.
    Render(scenery, moved, 0);
    const TGrannyMeshRec& mesh = scenery->mModels[0].meshes[0];
    EXPECT_FLOAT_EQ(mesh.boneMatrix[12], 0.0f);
    EXPECT_FLOAT_EQ(mesh.worldMatrix[12], 5.0f);
    EXPECT_FLOAT_EQ(mesh.worldMatrix[14], 7.0f);
}

TEST_F(GrannyRenderTest, WithAnEffectEachGroupDrawsWithTheTechniqueOfTheRule)
{
    Write("model.fx", test::ReadWholeFile(test::gGeneratedData + "/data/GFX/model_shaders.fx"));
    GrannyMesh* scenery = Scenery();
    scenery->LoadEffect("model.fx");
    ASSERT_NE(scenery->mEffect, nullptr);
    // The technique set last stays current after the render, so it can be read back here. Group 0
    // uses technique 0, the alpha pass 1, and the model's unlit flag switches the opaque pass to
    // 2.
    Render(scenery, IDENTITY43, 0);
    EXPECT_EQ(scenery->mEffect->GetCurrentTechnique(), scenery->mTechniques[0]);
    Render(scenery, IDENTITY43, 1);
    EXPECT_EQ(scenery->mEffect->GetCurrentTechnique(), scenery->mTechniques[1]);
    scenery->mFlags = GRANNY_FLAG_UNLIT;
    Render(scenery, IDENTITY43, 0);
    EXPECT_EQ(scenery->mEffect->GetCurrentTechnique(), scenery->mTechniques[2]);
}

TEST_F(GrannyRenderTest, ANoFogModelSwitchesFogOffAndTheNextModelBackOn)
{
    CVScene scene(0, 0, 64, 64, 0);
    scene.mFog = 1;
    gRenderScene = &scene;
    // gFogOn records whether fog is currently switched on. Starting at 0 makes the first fogged
    // model turn it on, and the variable and the device state must change together from then on.
    gFogOn = 0;
    GrannyMesh* fogged = LoadBytes(test::StaticModel("Fogged", test::Quad()));
    GrannyMesh* clear = LoadBytes(test::StaticModel("Clear", test::Quad()));
    clear->mFlags = GRANNY_FLAG_NOFOG;
    Render(fogged, IDENTITY43, -1);
    EXPECT_EQ(gFogOn, 1);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    Render(clear, IDENTITY43, -1);
    EXPECT_EQ(gFogOn, 0);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 0u);
    Render(fogged, IDENTITY43, -1);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    // The scene is a local object, so the global pointer is cleared before it goes; otherwise the
    // next test would render with a dangling scene.
    gRenderScene = nullptr;
    gFogOn = 0;
}

TEST_F(GrannyRenderTest, ADynamicBufferThatCannotBeLockedLeavesTheMovingMeshesOutReportedOnce)
{
    CGltfWriter writer = test::ArmWriter();
    writer.AddStaticMesh("Stone", test::Quad(), "stone.tga");
    GrannyMesh* arm = LoadBytes(writer.Encode());
    ASSERT_NE(arm->mDynamicVB, nullptr);
    EXPECT_EQ(DrawsOf(arm, -1), 2u);
    // A render tries the lock twice, so two failures are needed to lose the moving meshes. With
    // one failure the second try succeeds and both draws return. 8007000E in the log is
    // E_OUTOFMEMORY in hexadecimal, and it must appear once however often the lock fails.
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 2, E_OUTOFMEMORY);
    EXPECT_EQ(DrawsOf(arm, -1), 1u) << "only the static stone";
    EXPECT_TRUE(mLog.Has("FAILED LOCK...."));
    EXPECT_EQ(test::CountInLog("Failed D3D call: 8007000E"), 1);
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 2, E_OUTOFMEMORY);
    EXPECT_EQ(DrawsOf(arm, -1), 1u);
    EXPECT_EQ(test::CountInLog("Failed D3D call: 8007000E"), 1) << "reported once";
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 1, E_OUTOFMEMORY);
    EXPECT_EQ(DrawsOf(arm, -1), 2u) << "the second try succeeds";
}

TEST_F(GrannyRenderTest, ARigidMeshWithMorphCurvesMovesWithThemAndNotWithItsBone)
{
    CGltfWriter writer;
    TGltfPrimitive flag = test::Quad();
    // The last two corners rise by 4 at full weight. At time 0.5 the weight is 0.5, so they have
    // risen by 2.
    flag.targets = {{0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 4, 0}};
    const float at[3] = {0.0f, 10.0f, 0.0f};
    const int node = writer.AddNode("Flag", -1, at);
    writer.AddMesh(node, "Flag", {flag});
    writer.AddAnimation("Wave",
                        {{node, "weights", {0.0f, 1.0f}, {0.0f, 1.0f}, false},
                         {node, "translation", {0.0f, 1.0f}, {0, 10, 0, 50, 10, 0}, false}});
    GrannyMesh* model = LoadBytes(writer.Encode());
    model->mTime = 0.5f;
    EXPECT_EQ(DrawsOf(model, -1), 1u);
    const TGrannyMeshRec& mesh = model->mModels[0].meshes[0];
    EXPECT_EQ(mesh.boneMatrix[12], 0.0f) << "the bone's move (x 25 by now) is not applied";
    EXPECT_EQ(mesh.boneMatrix[0], 1.0f);
    void* data = nullptr;
    ASSERT_EQ(model->mDynamicVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const float* vertices = static_cast<const float*>(data);
    // Corner 2, y: the node's 10, the corner's own 1 and the 2 from the curve make 13. The node's
    // height is already part of the vertices in model space, so applying the bone as well would
    // count it twice.
    EXPECT_FLOAT_EQ(vertices[2 * 8 + 1], 10.0f + 1.0f + 2.0f)
        << "rest 11 in model space, half risen";
    EXPECT_FLOAT_EQ(vertices[0 * 8 + 1], 10.0f - 1.0f) << "a corner without a curve stays";
    model->mDynamicVB->Unlock();
}

TEST_F(GrannyRenderTest, AStaticBufferThatCannotBeLockedAtLoadIsLeftUnfilled)
{
    // Both tries at filling the buffer fail, which uses up the failures, so the lock taken by the
    // test itself succeeds. The first float would be the corner's x of -1 had the vertices been
    // copied.
    D3D9FailVertexBufferLocks(mDevice->mD3DDevice, 2, E_OUTOFMEMORY);
    GrannyMesh* stone = LoadBytes(test::StaticModel("Stone", test::Quad()));
    ASSERT_NE(stone->mStaticVB, nullptr);
    EXPECT_TRUE(mLog.Has("FAILED LOCK...."));
    EXPECT_EQ(test::CountInLog("Failed D3D call: 8007000E"), 1);
    void* data = nullptr;
    ASSERT_EQ(stone->mStaticVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const float*>(data)[0], 0.0f) << "nothing was written";
    stone->mStaticVB->Unlock();
}

TEST_F(GrannyRenderTest, AStaticMeshIsDrawnAloneAtItsPlaceInTheStaticBuffer)
{
    CGltfWriter writer = test::ArmWriter();
    writer.AddStaticMesh("Stone", test::Quad(), "stone.tga");
    GrannyMesh* arm = LoadBytes(writer.Encode());
    const u32 before = Draws();
    mDevice->mD3DDevice->BeginScene();
    // The arguments are the model and then the mesh within it, so 1, 0 is the stone. Calls for a
    // mesh outside the static buffer, for a model past the end or for a mesh past the end must
    // return without drawing, which keeps the count at 1.
    arm->DrawStaticMesh(1, 0, true);
    EXPECT_EQ(Draws() - before, 1u);
    arm->DrawStaticMesh(0, 1, true); // the skinned arm lives in the dynamic buffer
    arm->DrawStaticMesh(2, 0, true);
    arm->DrawStaticMesh(1, 5, false);
    mDevice->mD3DDevice->EndScene();
    EXPECT_EQ(Draws() - before, 1u);
}
} // namespace
