// The squad effect on the null adapter: the bundled files load with every technique, a file that
// lacks one (or "gShadowColour") stops the program, one that does not compile leaves the squads
// without it, unloading; the per-frame constants; and the states around a squad pass, alone and
// in the scene's squad stage.
#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/lights.h"
#include "engine/render_device.h"
#include "engine/scene.h"
#include "squad_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::SquadTest;

// Loads squad effect files, either written out by the tests or taken from the generated data, and
// judges the result through the globals that LoadSquadEffect fills and through the device's reset
// registry. Tests of constants put values into the device and the globals, call
// SetSquadShaderConstants and read the parameters back out of the effect. Tests of states call
// BeginFrameStates and EndFrameStates, or render a whole scene, and query the device. All of this
// state outlives a test, so the fixture or the test itself has to put it back. The order of this
// table matters, because the death test pairs its messages with it by index.
const char* const TECHNIQUES[] = {"NormalMapped", "Default",      "Low",         "Skin",
                                  "AddonLow",     "AddonDefault", "AddonNormal", "AddonShadow"};

// A squad effect with every technique but one (a single pass each), with or without
// "gShadowColour".
std::string EffectText(const std::string& without, bool shadowColour = true)
{
    std::string text = "float4x4 gWorldMatrix;\nfloat4 gViewDepthProj;\n"
                       "float gOneOverFogEndMinusStart;\nfloat gFogEnd;\ntextureCUBE gLightCube;\n"
                       "float4 gViewPosition;\nfloat4 gLightVector;\nfloat4 gLightColour;\n"
                       "float4 gFillLightColour;\nfloat4 gAmbient;\n";
    if (shadowColour)
    {
        text += "float4 gShadowColour;\n";
    }
    for (const char* name : TECHNIQUES)
    {
        // A name that matches no entry leaves nothing out, which is how callers get a complete
        // file. With "Low", the other seven techniques are written.
        if (name != without)
        {
            text += std::string("technique ") + name + " { pass P0 { ZEnable = true; } }\n";
        }
    }
    return text;
}

// Direct3D passes float-valued states as a DWORD holding the same bits, so 1.0f is 0x3F800000, not
// 1. Copying the bytes keeps the bits where a cast would convert the value.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Puts back the squad globals that its tests change. The light direction returns to its saved
// value, and the light index, fog range and environment map go to fixed "none" values. The mip
// bias and the engine's shader switch are not covered, so a test that changes those resets them
// itself.
class SquadEffectTest : public SquadTest
{
protected:
    void SetUp() override
    {
        SquadTest::SetUp();
        // Saved even for tests that never assign it, because SetSquadShaderConstants writes the
        // normalised direction back into this global.
        memcpy(mOldDirection, gSquadLightDirection, sizeof(mOldDirection));
    }
    void TearDown() override
    {
        memcpy(gSquadLightDirection, mOldDirection, sizeof(mOldDirection));
        gSquadLightIndex = -1;
        gSquadFogStart = 0.0f;
        gSquadFogEnd = 0.0f;
        gEnvMap = nullptr;
        // Comes last, since the base unloads the effect and then takes the device down.
        SquadTest::TearDown();
    }

    // Reads a parameter of the loaded effect, so gSquadEffect must not be null. The buffer has
    // room for 48 matrices of 16 floats and starts at zero; callers look only at the leading
    // entries that their parameter fills. The checks are EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value.
    std::vector<float> Value(const char* name) const
    {
        D3DXHANDLE handle = gSquadEffect->GetParameterByName(nullptr, name);
        EXPECT_NE(handle, nullptr) << name;
        std::vector<float> values(16 * 48, 0.0f);
        EXPECT_EQ(gSquadEffect->GetFloatArray(handle, values.data(), 16 * 48), D3D_OK) << name;
        return values;
    }
    // The four components of a vector parameter.
    std::vector<float> Vector(const char* name) const
    {
        std::vector<float> values = Value(name);
        // Cut to four so that a whole vector can be compared in one EXPECT_EQ.
        values.resize(4);
        return values;
    }
    DWORD State(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        mDevice->mD3DDevice->GetRenderState(state, &value);
        return value;
    }
    BOOL LightOn(DWORD index) const
    {
        BOOL on = FALSE;
        mDevice->mD3DDevice->GetLightEnable(index, &on);
        return on;
    }
    // The raw bits of the float, to be compared with FloatBits and not with a number.
    DWORD MipBias() const
    {
        DWORD value = 0;
        mDevice->mD3DDevice->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &value);
        return value;
    }

    float mOldDirection[3] = {};
};

TEST_F(SquadEffectTest, TheBundledEffectsHoldEveryTechnique)
{
    test::ScopedWorkingFolder working(test::gGeneratedData);
    for (const char* file : {"DATA\\GFX\\shaders.fx", "DATA\\GFX\\depth_shaders.fx"})
    {
        // The second file is loaded over the first with no unload between, which is what the
        // registry count at the end relies on.
        LoadSquadEffect(file);
        ASSERT_NE(gSquadEffect, nullptr) << file << mLog.Text();
        const TSquadEffectHandles& h = gSquadEffectHandles;
        for (D3DXHANDLE handle :
             {h.mDefaultTechnique, h.mNormalMappedTechnique, h.mLowTechnique, h.mSkinTechnique,
              h.mAddonLowTechnique, h.mAddonDefaultTechniques, h.mAddonNormalTechniques,
              h.mAddonShadowTechniques, h.mShadowColourHandle, h.mSkinMatrix, h.mTweakArray,
              h.mTexture0, h.mControlTexture, h.mWorldMatrix, h.mShadowMatrix})
        {
            EXPECT_NE(handle, nullptr) << file;
        }
        // The null checks would still pass if two handles were swapped; this one ties a handle to
        // its technique's name.
        EXPECT_EQ(h.mDefaultTechnique, gSquadEffect->GetTechniqueByName("Default"));
    }
    EXPECT_NE(gSquadEffect->GetParameterByName(nullptr, "gDepthValue"), nullptr);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 1u) << "the first was removed";
}

TEST_F(SquadEffectTest, ANullNameUnloadsAndAFileThatDoesNotCompileLeavesNoEffect)
{
    Write("squad.fx", EffectText(""));
    LoadSquadEffect("squad.fx");
    ASSERT_NE(gSquadEffect, nullptr);
    EXPECT_TRUE(SquadEffectDraws());
    LoadSquadEffect(nullptr);
    EXPECT_EQ(gSquadEffect, nullptr);
    EXPECT_EQ(gSquadEffectHandles.mDefaultTechnique, nullptr);
    EXPECT_FALSE(SquadEffectDraws());
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 0u);

    // "Less" is a comparison function, not a blend factor, so the state cannot be compiled. The
    // text is a single line, hence the "(1)" expected in the log.
    Write("broken.fx", "technique Default { pass P0 { SrcBlend = Less; } }\n");
    LoadSquadEffect("broken.fx");
    EXPECT_EQ(gSquadEffect, nullptr);
    EXPECT_TRUE(mLog.Has("broken.fx(1): error:")) << mLog.Text();
    EXPECT_TRUE(mLog.Has("Failed to load effect..."));
    // The device refuses effects while it has no shaders.
    mDevice->mNoShaders = 1;
    // This same file loaded at the start of the test, so a null effect here comes from the
    // device's flag and not from the text.
    LoadSquadEffect("squad.fx");
    EXPECT_EQ(gSquadEffect, nullptr);
    mDevice->mNoShaders = 0;
    // Shaders off for the engine: the effect may be there, but the squads do not draw with it.
    LoadSquadEffect("squad.fx");
    gEngineNoShaders = 1;
    EXPECT_FALSE(SquadEffectDraws());
    gEngineNoShaders = 0;
}

using SquadEffectDeathTest = SquadEffectTest;

// EXPECT_DEATH runs its statement in a child process, so the stop never reaches this one and the
// loop can go on to the next technique. gtest runs suites whose names end in DeathTest ahead of
// the others.
TEST_F(SquadEffectDeathTest, AnEffectWithoutATechniqueOrTheShadowColourStops)
{
    // In the order of TECHNIQUES. The last three texts name the handle members instead of the
    // techniques: index 5 leaves out "AddonDefault" and expects "mAddonDefaultTechniques".
    const char* const messages[] = {"Failed to find NormalMapped technique in %s",
                                    "Failed to find Default technique in %s",
                                    "Failed to find Low technique in %s",
                                    "Failed to find Skin technique in %s",
                                    "Failed to find AddonLow technique in %s",
                                    "Failed to find mAddonDefaultTechniques technique in %s",
                                    "Failed to find mAddonNormalTechniques technique in %s",
                                    "Failed to find mAddonShadowTechniques technique in %s"};
    for (u32 i = 0; i < 8; ++i)
    {
        Write("less.fx", EffectText(TECHNIQUES[i]));
        std::string message = messages[i];
        // For index 2 this gives "Failed to find Low technique in less.fx".
        message.replace(message.find("%s"), 2, "less.fx");
        EXPECT_DEATH(LoadSquadEffect("less.fx"), test::LiteralRegex(message)) << TECHNIQUES[i];
    }
    Write("plain.fx", EffectText("", false));
    EXPECT_DEATH(LoadSquadEffect("plain.fx"),
                 test::LiteralRegex("mShadowColourHandle != NULL && \"Could not find "
                                    "gShadowColour\""));
}

TEST_F(SquadEffectTest, PerFrameConstantsComeFromTheDeviceTheFogAndTheSquadLight)
{
    Write("squad.fx", EffectText(""));
    LoadSquadEffect("squad.fx");
    ASSERT_NE(gSquadEffect, nullptr);
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    const D3DXVECTOR3 eye(10.0f, 50.0f, -80.0f);
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.25f, 2.0f, 900.0f);
    d3d->SetTransform(D3DTS_VIEW, &view);
    d3d->SetTransform(D3DTS_PROJECTION, &projection);
    gSquadFogStart = 100.0f;
    gSquadFogEnd = 500.0f;
    // Length 5, so normalising gives 0.6, 0, 0.8.
    const float direction[3] = {3.0f, 0.0f, 4.0f};
    memcpy(gSquadLightDirection, direction, sizeof(direction));
    gSquadViewPosition[0] = 1.0f;
    gSquadViewPosition[1] = 2.0f;
    gSquadViewPosition[2] = 3.0f;
    SetSquadShaderConstants();

    D3DXMATRIX expected;
    // The test sets no world transform, so view times projection is all that gWorldMatrix should
    // hold.
    D3DXMatrixMultiply(&expected, &view, &projection);
    const std::vector<float> world = Value("gWorldMatrix");
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(world[i], (&expected._11)[i]) << i;
    }
    // The third column of the view matrix. The dot product of (x, y, z, 1) with it is the point's
    // depth in view space.
    const std::vector<float> depth = Value("gViewDepthProj");
    EXPECT_FLOAT_EQ(depth[0], view._13);
    EXPECT_FLOAT_EQ(depth[1], view._23);
    EXPECT_FLOAT_EQ(depth[2], view._33);
    EXPECT_FLOAT_EQ(depth[3], view._43);
    // 1 / (500 - 100), from the fog range set above.
    EXPECT_FLOAT_EQ(Value("gOneOverFogEndMinusStart")[0], 1.0f / 400.0f);
    EXPECT_FLOAT_EQ(Value("gFogEnd")[0], 500.0f);
    EXPECT_EQ(Vector("gViewPosition"), (std::vector<float>{1, 2, 3, 1}));
    // The light direction is normalised in the global (by the table square root) and handed
    // over negated.
    EXPECT_NEAR(gSquadLightDirection[0], 0.6f, 1e-3f);
    EXPECT_EQ(gSquadLightDirection[1], 0.0f);
    EXPECT_NEAR(gSquadLightDirection[2], 0.8f, 1e-3f);
    const std::vector<float> toLight = Value("gLightVector");
    // Compared with the global rather than with 0.6, so the tolerance of the approximate root is
    // not needed a second time.
    EXPECT_FLOAT_EQ(toLight[0], -gSquadLightDirection[0]);
    EXPECT_FLOAT_EQ(toLight[1], 0.0f);
    EXPECT_FLOAT_EQ(toLight[2], -gSquadLightDirection[2]);
    EXPECT_FLOAT_EQ(toLight[3], 1.0f);
    EXPECT_EQ(Vector("gLightColour"),
              (std::vector<float>{gSquadLightColour[0], gSquadLightColour[1], gSquadLightColour[2],
                                  1.0f}));
    EXPECT_EQ(Vector("gAmbient"),
              (std::vector<float>{gSquadAmbientColour[0], gSquadAmbientColour[1],
                                  gSquadAmbientColour[2], 1.0f}));

    // A light of no length stays as it is.
    memset(gSquadLightDirection, 0, sizeof(gSquadLightDirection));
    SetSquadShaderConstants();
    EXPECT_EQ(gSquadLightDirection[0], 0.0f);
    // Negating zero may give -0.0, which still compares equal to 0.
    EXPECT_EQ(Vector("gLightVector"), (std::vector<float>{0, 0, 0, 1}));
    // Nothing is set while no effect is loaded.
    LoadSquadEffect(nullptr);
    // There is nothing to read back without an effect; the check is that the call returns.
    SetSquadShaderConstants();
}

TEST_F(SquadEffectTest, TheSquadPassSwapsInTheSquadLightAndMipBiasAndPutsThemBack)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->LightEnable(0, TRUE);
    d3d->SetRenderState(D3DRS_AMBIENT, mDevice->mAmbientColour);
    // Unlike the source blend expected after the pass, so the later check shows that
    // EndFrameStates set it.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    gSquadMipBias = -1.7f;
    // Without a squad light the lights and the ambient colour are left alone.
    gSquadLightIndex = -1;
    gSquadAmbient = 0x00102030;
    mDevice->BeginFrameStates();
    EXPECT_TRUE(LightOn(0));
    EXPECT_EQ(State(D3DRS_AMBIENT), mDevice->mAmbientColour);
    EXPECT_EQ(MipBias(), FloatBits(-1.7f));
    EXPECT_EQ(State(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    mDevice->EndFrameStates();
    EXPECT_TRUE(LightOn(0));
    EXPECT_EQ(MipBias(), FloatBits(mDevice->mTextureLODBias));
    EXPECT_EQ(State(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    // Starts as a non-null dummy, so a null afterwards must have been written by the getter. The
    // dummy is never dereferenced.
    IDirect3DVertexShader9* vertexShader = reinterpret_cast<IDirect3DVertexShader9*>(1);
    IDirect3DPixelShader9* pixelShader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    d3d->GetVertexShader(&vertexShader);
    d3d->GetPixelShader(&pixelShader);
    EXPECT_EQ(vertexShader, nullptr);
    EXPECT_EQ(pixelShader, nullptr);

    // With one, it stands in for light 0 during the pass.
    gSquadLightIndex = 1;
    // A world transform left over from earlier drawing. The pass must replace it with the
    // identity, so _41 goes from 5 to 0.
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 5.0f, 0.0f, 0.0f);
    d3d->SetTransform(D3DTS_WORLD, &moved);
    mDevice->BeginFrameStates();
    EXPECT_FALSE(LightOn(0));
    EXPECT_TRUE(LightOn(1));
    EXPECT_EQ(State(D3DRS_AMBIENT), 0x00102030u);
    D3DMATRIX world = {};
    d3d->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._41, 0.0f);
    EXPECT_EQ(world._11, 1.0f);
    mDevice->EndFrameStates();
    EXPECT_TRUE(LightOn(0));
    EXPECT_FALSE(LightOn(1));
    EXPECT_EQ(State(D3DRS_AMBIENT), mDevice->mAmbientColour);
    // The fixture's TearDown does not reset the mip bias.
    gSquadMipBias = 0.0f;
}

TEST_F(SquadEffectTest, TheScenesSquadStageRunsThePassWithTheSceneCamerasConstants)
{
    Write("squad.fx", EffectText(""));
    LoadSquadEffect("squad.fx");
    CVScene scene(0, 0, 640, 480, 0xFF000000);
    scene.mFog = 1;
    scene.mFogStart = 50.0f;
    scene.mFogEnd = 250.0f;
    CVCamera camera;
    camera.mPosition.z = -100.0f;
    CVFrameTree tree;
    gSquadLightIndex = 1;
    scene.Render(&camera, &tree);
    // The pass was opened with the scene's view and projection, and closed again.
    D3DXMATRIX expected;
    // Computed after Render, because the test never fills the camera's matrices itself.
    D3DXMatrixMultiply(&expected, &camera.mView, &camera.mProjection);
    // Index 14 is row 4, column 3 (3 * 4 + 2), an entry that depends on where the camera stands.
    EXPECT_FLOAT_EQ(Value("gWorldMatrix")[14], expected._43);
    // The test never sets gSquadFogEnd, so 250 can only have come from the scene.
    EXPECT_FLOAT_EQ(Value("gFogEnd")[0], 250.0f);
    EXPECT_TRUE(LightOn(0));
    EXPECT_FALSE(LightOn(1));
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
}

TEST_F(SquadEffectTest, ASceneWithFogTurnsItOnForThePassWhenItsStatesAreOff)
{
    CVScene scene(0, 0, 640, 480, 0xFF000000);
    scene.mFog = 1;
    // BeginFrameStates takes no scene argument and finds it through this global.
    gRenderScene = &scene;
    // Both the engine's own flag and the device's state are off, so the pass has to turn the fog
    // on itself.
    gFogOn = 0;
    mDevice->mD3DDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    mDevice->BeginFrameStates();
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), static_cast<DWORD>(TRUE));
    mDevice->EndFrameStates();
    // A scene without fog leaves them.
    scene.mFog = 0;
    mDevice->mD3DDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    mDevice->BeginFrameStates();
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(FALSE));
    mDevice->EndFrameStates();
    // The scene is a local, so the global must let go of it before the test returns.
    gRenderScene = nullptr;
}
} // namespace
