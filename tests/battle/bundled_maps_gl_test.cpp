// The bundled maps on the GL adapter: the map effect and its depth variant compile into programs
// for every technique the maps use, and each map drawn as the battle would show it from behind
// a deployment area: the sky dome, the ground through the map effect and the water blended over
// it. Each picture is saved beside the test program ("<map>.png") for looking at; the test
// checks that the ground, the sky and the horizon between them are drawn.
#include "battle/battle_map.h"
#include "common/test_support.h"
#include "engine/frame.h"
#include "engine/gl_device.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/log_capture.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "map_landscapes.h"
#include "map_world.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "scenery/lighting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class BundledMapGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("map render", WIDTH, HEIGHT, test::eGLLeakChecks::ePause));
        test::OpenMapWorld();
    }
    void TearDown() override
    {
        gTweaks[eTweakMovieDepthRender] = 0;
        test::CloseMapWorld(mMap);
        mGL.Close();
    }

    // Looks from above the middle of side 1's deployment area toward side 0's.
    void SetCamera(IDirect3DDevice9* d3d)
    {
        const float cx = 16.0f * mMap.mWidth;
        const float eyeZ = -32.0f * (mMap.mHeight - MAP_BORDER_SQUARES - 8);
        const D3DXVECTOR3 eye(cx, CBattleMap::GetHeight(cx, eyeZ) + 700, eyeZ);
        const D3DXVECTOR3 at(cx, 0, -16.0f * mMap.mHeight);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(WIDTH) / HEIGHT, 20, 40000);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        gViewPosition[0] = eye.x;
        gViewPosition[1] = eye.y;
        gViewPosition[2] = eye.z;
    }

    test::ScopedWorkingFolder mWorking{VANDRE_DATA_DIR};
    test::LogCapture mLog;
    test::GLDevice mGL;
    CBattleMap mMap;
};

class BundledMapRenderTest : public BundledMapGLTest, public ::testing::WithParamInterface<int>
{
};

// Runs every pass of the technique, which builds its program.
void ExpectTechniqueRuns(ID3DXEffect* effect, const char* name)
{
    D3DXHANDLE technique = effect->GetTechniqueByName(name);
    ASSERT_NE(technique, nullptr) << name;
    ASSERT_EQ(effect->SetTechnique(technique), D3D_OK) << name;
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK) << name;
    for (UINT pass = 0; pass < passes; ++pass)
    {
        EXPECT_EQ(effect->BeginPass(pass), D3D_OK) << name;
        effect->EndPass();
    }
    effect->End();
}
std::string RecipeName(const ::testing::TestParamInfo<int>& info)
{
    return gMapRecipes[info.param].name;
}
} // namespace

TEST_F(BundledMapGLTest, MapEffectsCompile)
{
    for (int depth = 0; depth < 2; ++depth)
    {
        gTweaks[eTweakMovieDepthRender] = depth;
        mMap.Create("riverford");
        ID3DXEffect* effect = mMap.mModel->mGrannyMesh->mEffect;
        ASSERT_NE(effect, nullptr) << mLog.Text();
        for (const char* name : {"MapShader", "SkyShader", "WaterShader", "VertexLit",
                                 "VertexLitAlpha", "Default", "NormalMappedNoNormalAlphaPrelit"})
        {
            ExpectTechniqueRuns(effect, name);
        }
        EXPECT_TRUE(mMap.mHasWater);
        EXPECT_FALSE(mLog.Has("error")) << mLog.Text();
        mMap.Free();
    }
}

TEST_P(BundledMapRenderTest, DrawsTheMapModel)
{
    const char* name = gMapRecipes[GetParam()].name;
    mMap.Create(name);
    GrannyMesh* model = mMap.mModel->mGrannyMesh;
    ASSERT_NE(model->mEffect, nullptr) << mLog.Text();
    IDirect3DDevice9* d3d = mGL.D3D();
    SetCamera(d3d);
    gFogStart = mMap.mLighting->mFogStart;
    gFogEnd = mMap.mLighting->mFogEnd;
    d3d->SetRenderState(D3DRS_FOGCOLOR, mMap.mLighting->mFogColourPacked);
    d3d->SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&gFogStart));
    d3d->SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&gFogEnd));
    d3d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    const D3DCOLOR clear = 0xFFFF00FF;
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    model->Render(IDENTITY43, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
    model->Render(IDENTITY43, 2, nullptr);
    model->Render(IDENTITY43, 3, nullptr);
    d3d->EndScene();
    EXPECT_TRUE(
        test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/" + name + ".png"));

    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    ASSERT_TRUE(D3D9ReadRenderTarget(d3d, &pixels, &width, &height));
    // Nothing is left of the clear colour: the sky closes the view above the ground.
    std::set<u32> colours;
    for (u32 pixel : pixels)
    {
        ASSERT_NE(pixel & 0xFFFFFF, clear & 0xFFFFFF);
        colours.insert(pixel & 0xF0F0F0);
    }
    EXPECT_GT(colours.size(), 50u);
    // The bottom of the picture is ground, greener or browner than the sky's blue at the top.
    const u32 ground = pixels[(height - 10) * width + width / 2];
    const u32 sky = pixels[10 * width + width / 2];
    EXPECT_LT(ground & 0xFF, (ground >> 8) & 0xFF) << std::hex << ground;
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF) << std::hex << sky;
    EXPECT_FALSE(mLog.Has("error")) << mLog.Text();
}

INSTANTIATE_TEST_SUITE_P(Maps, BundledMapRenderTest, ::testing::Range(0, gMapRecipeCount),
                         RecipeName);
