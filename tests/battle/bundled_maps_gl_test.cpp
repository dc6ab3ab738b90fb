// The bundled maps on the GL adapter: the map effect and its depth variant compile into programs
// for every technique, and a bundled map loads with them (its ground, sky and water drawn with
// the map's techniques).
#include "battle/battle_map.h"
#include "common/test_support.h"
#include "engine/frame.h"
#include "engine/gl_device.h"
#include "engine/granny_mesh.h"
#include "engine/log_capture.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "scenery/lighting.h"

#include <gtest/gtest.h>

namespace
{
class BundledMapGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("map test", 64, 48, test::eGLLeakChecks::ePause));
        InitVoxtar();
        InstallMapLighting();
        gShadowMapEnabled = 0;
    }
    void TearDown() override
    {
        mMap.Free();
        gBattleMap = nullptr;
        gTweaks[eTweakMovieDepthRender] = 0;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        mGL.Close();
    }

    test::ScopedWorkingFolder mWorking{VANDRE_DATA_DIR};
    test::LogCapture mLog;
    test::GLDevice mGL;
    CBattleMap mMap;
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
