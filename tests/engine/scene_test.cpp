// Scene and camera records, the frame-render globals before the first scene, and the two layer
// interfaces whose base draws stop the program or draw nothing.
#include "common/test_support.h"
#include "engine/camera.h"
#include "engine/custom_render_voxtar.h"
#include "engine/decal_render.h"
#include "engine/scene.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace
{
// Pins down the values that cameras, scenes and the render globals start with, what a scene is
// left with after Release, and how the base Render of two layer classes behaves. No device is
// created, so these tests cover plain data and virtual calls only.
TEST(SceneTest, CameraDefaults)
{
    CVCamera camera;
    EXPECT_EQ(camera.mFieldOfView, 20.0f);
    EXPECT_EQ(camera.mNear, 5.0f);
    EXPECT_EQ(camera.mFar, 4096.0f);
    EXPECT_EQ(camera.mPosition, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.mDirection, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.mUp, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&camera.mView));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&camera.mProjection));
    EXPECT_EQ(camera.mProjectionOverride, nullptr);
}

TEST(SceneTest, SceneDefaultsAndRelease)
{
    CVScene scene(10, 20, 640, 480, 0xFF102030);
    EXPECT_EQ(scene.mClear, 1);
    EXPECT_EQ(scene.mFog, 0);
    EXPECT_EQ(scene.mFogColour, 0xFFFFFFFFu);
    EXPECT_EQ(scene.mFogStart, 0.0f);
    EXPECT_EQ(scene.mFogEnd, 1.0f);
    EXPECT_EQ(scene.mViewport[0], 10u);
    EXPECT_EQ(scene.mViewport[3], 480u);
    EXPECT_EQ(scene.mClearColour, 0xFF102030u);
    EXPECT_EQ(scene.mFrames.NumElements(), 0u);

    // A null entry is enough, because the test looks only at the count and the storage.
    scene.mFrames.Add(nullptr);
    scene.Release();
    EXPECT_EQ(scene.mFrames.NumElements(), 0u);
    EXPECT_EQ(scene.mFrames.mArray, nullptr);
    for (u32 value : scene.mViewport)
    {
        EXPECT_EQ(value, 0u);
    }
    // Unlike the viewport, the clear colour does not go to zero on release but to this fixed
    // value.
    EXPECT_EQ(scene.mClearColour, 0x00FF00FFu);
    // The list still works after its storage was freed.
    scene.mFrames.Add(nullptr);
    EXPECT_EQ(scene.mFrames.NumElements(), 1u);
}

TEST(SceneTest, GlobalsBeforeTheFirstScene)
{
    // These hold only while no earlier test in the process has left other values behind.
    EXPECT_EQ(gFogOn, 0);
    EXPECT_EQ(gFogStart, 1000.0f);
    EXPECT_EQ(gFogEnd, 10000.0f);
    EXPECT_EQ(gSquadFogStart, 0.0f);
    EXPECT_EQ(gSquadFogEnd, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&gIdentityMatrix));
}

// Inherits the base Render unchanged, which is what must stop the program.
class TForgetfulLayer : public CVCustomRenderVoxtar
{
};

class TDrawnLayer : public CVCustomRenderVoxtar
{
public:
    void Render() override { ++mDraws; }
    int mDraws = 0;
};

TEST(SceneTest, LayerWithoutItsOwnRenderStopsTheProgram)
{
    TDrawnLayer drawn;
    // Calling through a base pointer shows that an override is reached by virtual dispatch and
    // never enters the fatal base version.
    CVCustomRenderVoxtar* layer = &drawn;
    layer->Render();
    EXPECT_EQ(drawn.mDraws, 1);
    TForgetfulLayer forgetful;
    // The death test runs the call in a child process and matches its error output, so the stop
    // does not end the test run.
    EXPECT_DEATH(static_cast<CVCustomRenderVoxtar*>(&forgetful)->Render(),
                 test::LiteralRegex("Calling CVCustomRenderVoxtar Base Class...."));
}

TEST(SceneTest, DecalLayerWithoutItsOwnRenderLogsAndDrawsNothing)
{
    test::LogCapture log;
    CVDecalRender* decal = new CVDecalRender;
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    // The null first argument does no harm because the base version logs its message and draws
    // nothing.
    decal->Render(nullptr, &view);
    EXPECT_TRUE(log.Has("Empty Decal Render...."));
    delete decal;
}
} // namespace
