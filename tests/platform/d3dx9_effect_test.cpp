// The effect object on the null adapter: handles by name, values set through them and read
// back, passes that apply their states, the order of Begin and BeginPass, and load errors.
#include "common/test_support.h"
#include "null_adapter_fixture.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Builds an effect from the text below on a null device and checks it from outside, through return
// codes, values read back and device render states. The fixture makes the device first and the
// effect from it before each test, and tests reach parameters and techniques through handles
// looked up by name. Pass tests follow the sequence Begin, BeginPass, EndPass, End and read the
// device between the steps. The last three tests also create effects of their own, from faulty
// text, a temporary file and a bundled file.
const char EFFECT[] = R"(
float4x4 gWorldViewProj;
float4 gColour = {1, 0.5, 0.25, 1};
float3 gLight;
float gTime = 2.5;
float4x4 gBones[3];
float4 gPalette[2];
texture gDiffuse;
sampler gDiffuseSampler = sampler_state { Texture = <gDiffuse>; AddressU = Clamp; };

GLSL_VERTEX MainVS
{
    layout(location = 0) in vec3 inPosition;
    void main() { gl_Position = vec4(inPosition, 1.0) * gWorldViewProj; }
}

GLSL_PIXEL MainPS
{
    out vec4 outColour;
    void main() { outColour = gColour; }
}

technique Default
{
    pass P0
    {
        VertexShader = MainVS;
        PixelShader = MainPS;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        CullMode = None;
    }
    pass P1 { Lighting = false; }
}
technique Low { pass Only { ZWriteEnable = false; } }
)";

// Holds one effect per test. The effect needs mDevice, so SetUp makes it after the device and
// TearDown releases it before the base fixture's teardown.
class D3dxEffectTest : public test::NullAdapterFixture
{
protected:
    void SetUp() override
    {
        NullAdapterFixture::SetUp();
        // A fatal failure inside a called function returns only from that function, so this
        // wrapper is what stops SetUp before a missing device is used.
        ASSERT_NO_FATAL_FAILURE(MakeDevice());
        ID3DXBuffer* errors = nullptr;
        // The length is passed explicitly and leaves out the array's terminating zero.
        ASSERT_EQ(D3DXCreateEffect(mDevice, EFFECT, sizeof(EFFECT) - 1, nullptr, nullptr, 0,
                                   nullptr, &mEffect, &errors, "TEST.FX"),
                  D3D_OK);
        EXPECT_EQ(errors, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the effect may never
        // have been created.
        if (mEffect != nullptr)
        {
            mEffect->Release();
        }
        NullAdapterFixture::TearDown();
    }
    std::vector<float> Read(const char* name, size_t count)
    {
        // The -1 filler makes values that were never written differ from the expected ones, which
        // matters most where zeros are expected, as for gLight.
        std::vector<float> values(count, -1.0f);
        EXPECT_EQ(mEffect->GetFloatArray(mEffect->GetParameterByName(nullptr, name), values.data(),
                                         static_cast<UINT>(count)),
                  D3D_OK);
        return values;
    }
    DWORD State(D3DRENDERSTATETYPE state)
    {
        // A marker that matches no state value the tests expect, so a read that writes nothing
        // fails the comparison.
        DWORD value = 0xDEAD;
        mDevice->GetRenderState(state, &value);
        return value;
    }

    ID3DXEffect* mEffect = nullptr;
};

TEST_F(D3dxEffectTest, HandlesByNameAndMissingNames)
{
    EXPECT_NE(mEffect->GetTechniqueByName("Default"), nullptr);
    EXPECT_NE(mEffect->GetTechniqueByName("Low"), mEffect->GetTechniqueByName("Default"));
    EXPECT_EQ(mEffect->GetTechniqueByName("Skin"), nullptr);
    EXPECT_NE(mEffect->GetParameterByName(nullptr, "gColour"), nullptr);
    // Lookup is case-sensitive: gcolour does not find gColour.
    EXPECT_EQ(mEffect->GetParameterByName(nullptr, "gcolour"), nullptr);
    // A parameter the effect lacks is no error: setting through its null handle is refused.
    D3DXHANDLE missing = mEffect->GetParameterByName(nullptr, "gFogColour");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(mEffect->SetFloat(missing, 1.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(mEffect->SetTechnique(missing), D3DERR_INVALIDCALL);
    // No technique was ever set successfully, so the current one is the first in the text, and the
    // refused call above left it alone.
    EXPECT_EQ(mEffect->GetCurrentTechnique(), mEffect->GetTechniqueByName("Default"));
}

TEST_F(D3dxEffectTest, ValuesStartFromTheFileAndAreSetThroughHandles)
{
    EXPECT_EQ(Read("gColour", 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(Read("gTime", 1), (std::vector<float>{2.5f}));
    // gLight has no initialiser in the text, so it starts as zeros.
    EXPECT_EQ(Read("gLight", 3), (std::vector<float>{0, 0, 0}));

    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, 1, 2, 3);
    EXPECT_EQ(
        mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gWorldViewProj"), &translation),
        D3D_OK);
    // A translation sits in the last row of the matrix: index 13 is row 3, column 1, the y offset
    // of 2.
    EXPECT_EQ(Read("gWorldViewProj", 16)[13], 2.0f);

    D3DXMATRIX bones[3];
    for (int i = 0; i < 3; ++i)
    {
        D3DXMatrixTranslation(&bones[i], static_cast<float>(i), 0, 0);
    }
    D3DXHANDLE boneHandle = mEffect->GetParameterByName(nullptr, "gBones");
    EXPECT_EQ(mEffect->SetMatrixArray(boneHandle, bones, 3), D3D_OK);
    // Each matrix takes 16 floats, so 32 starts the third one and 12 more reaches its x offset,
    // which the loop set to 2.
    EXPECT_EQ(Read("gBones", 48)[32 + 12], 2.0f);
    D3DXMATRIX tooMany[4];
    // gBones is declared with three elements; a fourth makes the whole call fail instead of being
    // cut off.
    EXPECT_EQ(mEffect->SetMatrixArray(boneHandle, tooMany, 4), D3DERR_INVALIDCALL);

    D3DXVECTOR4 light(4, 5, 6, 7);
    EXPECT_EQ(mEffect->SetVector(mEffect->GetParameterByName(nullptr, "gLight"), &light), D3D_OK);
    // SetVector passes four floats, but gLight is a float3 and takes the first three; the 7 is
    // dropped.
    EXPECT_EQ(Read("gLight", 3), (std::vector<float>{4, 5, 6}));
    D3DXVECTOR4 palette[2] = {D3DXVECTOR4(1, 2, 3, 4), D3DXVECTOR4(5, 6, 7, 8)};
    EXPECT_EQ(mEffect->SetVectorArray(mEffect->GetParameterByName(nullptr, "gPalette"), palette, 2),
              D3D_OK);
    // Index 7 is the w of the second vector, so both elements arrived in order.
    EXPECT_EQ(Read("gPalette", 8)[7], 8.0f);
    EXPECT_EQ(mEffect->SetFloat(mEffect->GetParameterByName(nullptr, "gTime"), 9.0f), D3D_OK);
    EXPECT_EQ(Read("gTime", 1)[0], 9.0f);

    // Wrong kinds of value are refused.
    EXPECT_EQ(mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gColour"), &translation),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(mEffect->SetFloat(mEffect->GetParameterByName(nullptr, "gDiffuse"), 1.0f),
              D3DERR_INVALIDCALL);
}

TEST_F(D3dxEffectTest, TexturesAreKeptWithAReference)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DXHANDLE diffuse = mEffect->GetParameterByName(nullptr, "gDiffuse");
    EXPECT_EQ(mEffect->SetTexture(diffuse, texture), D3D_OK);
    EXPECT_EQ(texture->Release(), 1u); // the effect's reference
    EXPECT_EQ(mEffect->SetTexture(diffuse, nullptr), D3D_OK);
    // gTime is a float, so even a null texture is refused: the parameter's kind decides, not the
    // value.
    EXPECT_EQ(mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gTime"), nullptr),
              D3DERR_INVALIDCALL);
    // A sampler samples its texture parameter's texture; it takes none of its own.
    D3DXHANDLE sampler = mEffect->GetParameterByName(nullptr, "gDiffuseSampler");
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(mEffect->SetTexture(sampler, texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(mEffect->SetFloat(sampler, 1.0f), D3DERR_INVALIDCALL);
}

TEST_F(D3dxEffectTest, PassesApplyTheirStatesInOrder)
{
    UINT passes = 0;
    // No Begin has run yet, so there is no technique in progress to take a pass from.
    EXPECT_EQ(mEffect->BeginPass(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(mEffect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    // The technique is fixed between Begin and End; the same call succeeds further down, once End
    // has run.
    EXPECT_EQ(mEffect->SetTechnique(mEffect->GetTechniqueByName("Low")), D3DERR_INVALIDCALL);
    ASSERT_EQ(mEffect->BeginPass(0), D3D_OK);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(mEffect->BeginPass(1), D3DERR_INVALIDCALL); // a pass is already begun
    // Allowed inside a pass even when no parameter has changed since BeginPass.
    EXPECT_EQ(mEffect->CommitChanges(), D3D_OK);
    EXPECT_EQ(mEffect->EndPass(), D3D_OK);
    ASSERT_EQ(mEffect->BeginPass(1), D3D_OK);
    EXPECT_EQ(State(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(mEffect->EndPass(), D3D_OK);
    // Default has passes 0 and 1, so 2 is one past the end. The refusal leaves no pass open, and
    // End still succeeds.
    EXPECT_EQ(mEffect->BeginPass(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(mEffect->End(), D3D_OK);

    EXPECT_EQ(mEffect->SetTechnique(mEffect->GetTechniqueByName("Low")), D3D_OK);
    ASSERT_EQ(mEffect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    mEffect->BeginPass(0);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
    mEffect->EndPass();
    mEffect->End();
    EXPECT_EQ(mEffect->OnLostDevice(), D3D_OK);
    EXPECT_EQ(mEffect->OnResetDevice(), D3D_OK);
}

TEST_F(D3dxEffectTest, SyntaxErrorsComeBackAsTheErrorText)
{
    const char bad[] = "float4 gColour;\ntechnique T { pass P { SrcBlend = Less; } }\n";
    // A non-null starting value proves that a failed creation writes null to the output.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffect(mDevice, bad, sizeof(bad) - 1, nullptr, nullptr, 0, nullptr, &effect,
                               &errors, "DATA\\GFX\\BAD.FX"),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    std::string text(static_cast<const char*>(errors->GetBufferPointer()));
    EXPECT_NE(text.find("DATA\\GFX\\BAD.FX(2): error:"), std::string::npos) << text;
    // The buffer holds a zero-terminated string and its size counts the terminator.
    EXPECT_EQ(errors->GetBufferSize(), text.size() + 1);
    errors->Release();
}

TEST_F(D3dxEffectTest, LoadsAGamePathFromTheWorkingFolder)
{
    test::TempFolder folder;
    // Declared after folder, so it is destroyed first, while the temporary folder still exists.
    test::ScopedWorkingFolder working(folder.Path());
    test::MakeFolders(folder / "Data/Gfx");
    test::WriteWholeFile(folder / "Data/Gfx/Plain.fx", EFFECT);
    ID3DXEffect* effect = nullptr;
    // The requested path differs from the file on disk in case and separators, so the loader has
    // to match it regardless of both. The error output may be null.
    ASSERT_EQ(D3DXCreateEffectFromFileA(mDevice, "DATA\\GFX\\PLAIN.FX", nullptr, nullptr, 0,
                                        nullptr, &effect, nullptr),
              D3D_OK);
    EXPECT_NE(effect->GetTechniqueByName("Low"), nullptr);
    effect->Release();
    ID3DXBuffer* errors = nullptr;
    // A file that cannot be found also yields an error buffer, which the caller must release.
    EXPECT_EQ(D3DXCreateEffectFromFileA(mDevice, "DATA\\GFX\\NONE.FX", nullptr, nullptr, 0, nullptr,
                                        &effect, &errors),
              D3DERR_INVALIDCALL);
    ASSERT_NE(errors, nullptr);
    errors->Release();
}
} // namespace

namespace
{
TEST_F(D3dxEffectTest, BundledTexturedEffectLoads)
{
    std::string text = test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) +
                                           "/../../data/data/GFX/textured.fx");
    // Stops here on empty text, so a file that was not read is not mistaken for an effect that
    // fails to compile.
    ASSERT_FALSE(text.empty());
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCreateEffect(mDevice, text.data(), static_cast<UINT>(text.size()), nullptr,
                               nullptr, 0, nullptr, &effect, &errors, "DATA\\GFX\\textured.fx"),
              D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // A missing name gives a null handle and no error at load, so each name is looked up
    // separately.
    for (const char* name : {"gWorldViewProj", "gColour", "gDiffuse"})
    {
        EXPECT_NE(effect->GetParameterByName(nullptr, name), nullptr) << name;
    }
    EXPECT_NE(effect->GetTechniqueByName("Default"), nullptr);
    EXPECT_NE(effect->GetTechniqueByName("Blended"), nullptr);
    effect->Release();
}
} // namespace
