// Effects on the GL adapter, offscreen: the bundled textured effect loaded from the data
// folder's source, its parameters set, a quad drawn through its opaque and its blended technique,
// and the pixels read back; a GLSL error comes back in the effect file's lines; the programs
// survive a lost device. Effect draws sample with the device's sampler states of their units and
// a sampler's own sampler_state, and run the device's alpha test and fog through the stand-in's
// GLSL. Without a GL context these tests fail: CI must have Mesa.
#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr UINT WIDTH = 32;
constexpr UINT HEIGHT = 32;
constexpr D3DCOLOR TEXEL = 0xFF3366CCu;
constexpr D3DCOLOR BACKGROUND = 0xFF000000u;

struct TQuadVertex
{
    float x, y, z;
    float u, v;
};

class D3dxEffectGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The effect's own memory is checked on the null adapter.
        ASSERT_TRUE(mGL.Open("effect test", static_cast<int>(WIDTH), static_cast<int>(HEIGHT),
                             test::eGLLeakChecks::ePause));
        D3D9ResetConfig();
        mDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mDirect3D, nullptr);
        mParameters.Windowed = TRUE;
        mParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        mParameters.hDeviceWindow = mGL.Handle();
        mParameters.EnableAutoDepthStencil = TRUE;
        mParameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        mParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, mGL.Handle(),
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &mParameters,
                                          &mDevice),
                  D3D_OK);
        MakeQuad();
        MakeTexture();
        LoadBundledEffect();
    }

    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{mEffect, mTexture, mIndices,
                                                                 mVertices, mDevice, mDirect3D})
        {
            if (object != nullptr)
            {
                object->Release();
            }
        }
        mGL.Close();
        D3D9ResetConfig();
    }

    void MakeQuad()
    {
        const TQuadVertex quad[4] = {
            {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(quad), 0, D3DFVF_XYZ | D3DFVF_TEX1,
                                              D3DPOOL_MANAGED, &mVertices, nullptr),
                  D3D_OK);
        void* data = nullptr;
        mVertices->Lock(0, 0, &data, 0);
        memcpy(data, quad, sizeof(quad));
        mVertices->Unlock();
        ASSERT_EQ(mDevice->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             &mIndices, nullptr),
                  D3D_OK);
        mIndices->Lock(0, 0, &data, 0);
        memcpy(data, indices, sizeof(indices));
        mIndices->Unlock();
    }

    void MakeTexture()
    {
        ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mTexture,
                                         nullptr),
                  D3D_OK);
        FillRows(mTexture, 0, {TEXEL, TEXEL, TEXEL, TEXEL});
    }

    // Gives every row of a level of an A8R8G8B8 texture these texels.
    static void FillRows(IDirect3DTexture9* texture, UINT level, const std::vector<D3DCOLOR>& row)
    {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
        {
            memcpy(static_cast<u8*>(locked.pBits) + y * locked.Pitch, row.data(),
                   row.size() * sizeof(D3DCOLOR));
        }
        texture->UnlockRect(level);
    }

    void LoadBundledEffect()
    {
        LoadEffect(test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) +
                                       "/../../data/data/GFX/textured.fx"),
                   "DATA\\GFX\\textured.fx");
    }

    // Replaces the effect with one made from the text.
    void LoadEffect(const std::string& text, const char* name)
    {
        if (mEffect != nullptr)
        {
            mEffect->Release();
            mEffect = nullptr;
        }
        ID3DXBuffer* errors = nullptr;
        HRESULT result = D3DXCreateEffect(mDevice, text.data(), static_cast<UINT>(text.size()),
                                          nullptr, nullptr, 0, nullptr, &mEffect, &errors, name);
        std::string why = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors != nullptr)
        {
            errors->Release();
        }
        ASSERT_EQ(result, D3D_OK) << why;
    }

    // The quad's texture coordinates run from u0 at its left to u1 at its right.
    void SetQuadU(float u0, float u1)
    {
        TQuadVertex* quad = nullptr;
        ASSERT_EQ(mVertices->Lock(0, 0, reinterpret_cast<void**>(&quad), 0), D3D_OK);
        quad[0].u = quad[3].u = u0;
        quad[1].u = quad[2].u = u1;
        mVertices->Unlock();
    }

    // Clears, draws the quad with every pass of the technique, reads the centre pixel.
    u32 Draw(const char* technique, const D3DXVECTOR4& colour)
    {
        DrawQuad(technique, colour, mTexture);
        return test::CentrePixel(mDevice);
    }

    // The pixel in column x of the middle row after the last draw.
    u32 PixelAt(UINT x)
    {
        std::vector<u32> pixels;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(D3D9ReadRenderTarget(mDevice, &pixels, &width, &height));
        return pixels.empty() ? 0 : pixels[(height / 2) * width + x];
    }

    // Clears the target, begins the scene with the quad's vertices and begins the effect; the
    // effect's passes.
    UINT BeginQuadScene()
    {
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
        mDevice->BeginScene();
        mDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        mDevice->SetStreamSource(0, mVertices, 0, sizeof(TQuadVertex));
        mDevice->SetIndices(mIndices);
        UINT passes = 0;
        mEffect->Begin(&passes, 0);
        return passes;
    }

    // Clears and draws the quad with every pass of the technique, the texture as the effect's
    // "gDiffuse" (and "gSecond" and "gThird", when it has them).
    void DrawQuad(const char* technique, const D3DXVECTOR4& colour, IDirect3DTexture9* texture)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        mEffect->SetTechnique(mEffect->GetTechniqueByName(technique));
        mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gWorldViewProj"), &identity);
        mEffect->SetVector(mEffect->GetParameterByName(nullptr, "gColour"), &colour);
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gDiffuse"), texture);
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gSecond"), texture);
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gThird"), texture);
        UINT passes = BeginQuadScene();
        for (UINT pass = 0; pass < passes; ++pass)
        {
            mEffect->BeginPass(pass);
            mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            mEffect->EndPass();
        }
        mEffect->End();
        mDevice->EndScene();
    }

    test::GLTestWindow mGL;
    IDirect3D9* mDirect3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParameters{};
    IDirect3DVertexBuffer9* mVertices = nullptr;
    IDirect3DIndexBuffer9* mIndices = nullptr;
    IDirect3DTexture9* mTexture = nullptr;
    ID3DXEffect* mEffect = nullptr;
};

TEST_F(D3dxEffectGLTest, OpaqueTechniqueDrawsTheTintedTexture)
{
    // Texel 0x3366CC with green halved.
    u32 pixel = Draw("Default", D3DXVECTOR4(1.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(test::PixelNear(pixel, 0xFF3333CCu)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, BlendedTechniqueMixesWithTheBackground)
{
    // Half alpha over black: every channel halved.
    u32 pixel = Draw("Blended", D3DXVECTOR4(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_TRUE(test::PixelNear(pixel & 0x00FFFFFFu, 0x001A3366u)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, ProgramsComeBackAfterALostDevice)
{
    ASSERT_EQ(mEffect->OnLostDevice(), D3D_OK);
    ASSERT_EQ(mEffect->OnResetDevice(), D3D_OK);
    u32 pixel = Draw("Default", D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(test::PixelNear(pixel, TEXEL)) << std::hex << pixel;
}

TEST_F(D3dxEffectGLTest, GlslErrorsNameTheEffectFilesLine)
{
    const char bad[] = "float4 gColour;\n"
                       "GLSL_VERTEX VS\n"
                       "{\n"
                       "    void main() { gl_Position = vec4(0.0); }\n"
                       "}\n"
                       "GLSL_PIXEL PS\n"
                       "{\n"
                       "    out vec4 outColour;\n"
                       "    void main() { outColour = undefinedThing; }\n"
                       "}\n"
                       "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffect(mDevice, bad, sizeof(bad) - 1, nullptr, nullptr, 0, nullptr, &effect,
                               &errors, "DATA\\GFX\\BAD.FX"),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    std::string text = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_EQ(text.rfind("DATA\\GFX\\BAD.FX(9): error:", 0), 0u) << text;
    errors->Release();
}

// An effect over the device's states: "gDiffuse" is unit 0 and "gSecond" unit 1, the sampler
// "gClamped" (of "gThird", clamping and point-sampling of its own) unit 2. The vertex program
// takes the fog factor of the vertex's depth, the pixel programs end in the device's alpha test
// and fog.
const char* const STATES_EFFECT = R"(
float4x4 gWorldViewProj;
float4 gColour = {1, 1, 1, 1};
texture gDiffuse;
texture gSecond;
texture gThird;
sampler2D gClamped = sampler_state
{
    Texture = <gThird>;
    AddressU = Clamp;
    MagFilter = Point;
};

GLSL_VERTEX StatesVS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vTexCoord;
    out float vFog;
    void main()
    {
        gl_Position = D3DPosition(inPosition * gWorldViewProj);
        vTexCoord = inTexCoord0;
        vFog = D3DFogFactor(inPosition.z);
    }
}
GLSL_PIXEL FirstPS
{
    in vec2 vTexCoord;
    in float vFog;
    out vec4 outColour;
    void main() { outColour = D3DPixel(texture(gDiffuse, vTexCoord) * gColour, vFog); }
}
GLSL_PIXEL SecondPS
{
    in vec2 vTexCoord;
    in float vFog;
    out vec4 outColour;
    void main() { outColour = D3DPixel(texture(gSecond, vTexCoord), vFog); }
}
GLSL_PIXEL ClampedPS
{
    in vec2 vTexCoord;
    in float vFog;
    out vec4 outColour;
    void main() { outColour = D3DPixel(texture(gClamped, vTexCoord), vFog); }
}
technique First { pass P { VertexShader = StatesVS; PixelShader = FirstPS; CullMode = None; } }
technique Second { pass P { VertexShader = StatesVS; PixelShader = SecondPS; CullMode = None; } }
technique Clamped { pass P { VertexShader = StatesVS; PixelShader = ClampedPS; CullMode = None; } }
)";

constexpr D3DCOLOR RED = 0xFFFF0000u;
constexpr D3DCOLOR GREEN = 0xFF00FF00u;
constexpr D3DCOLOR BLUE = 0xFF0000FFu;
// Columns of the 32-pixel quad, sampled at Direct3D 9's pixel centres (column x at u = x / 32 of
// the quad's span): with u from 0 to 2, column 22 samples u = 1.375 (the left texel again when
// wrapped, the right one when clamped or mirrored, the border beyond); with u from 0 to 1,
// column 17 samples 0.5625 of the way from the left texel's centre to the right one's, and
// column 8 the left texel.
constexpr UINT PAST_THE_EDGE = 22;
constexpr UINT MIDDLE = 17;
constexpr UINT LEFT = 8;

DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class D3dxEffectStatesGLTest : public D3dxEffectGLTest
{
protected:
    void SetUp() override
    {
        D3dxEffectGLTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadEffect(STATES_EFFECT, "STATES.FX"));
        ASSERT_NO_FATAL_FAILURE(MakeStripes());
    }

    void TearDown() override
    {
        if (mStripes != nullptr)
        {
            mStripes->Release();
        }
        D3dxEffectGLTest::TearDown();
    }

    // 2 x 2 texels, the left column red and the right one blue; its 1 x 1 mip level is green.
    void MakeStripes()
    {
        ASSERT_EQ(mDevice->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mStripes,
                                         nullptr),
                  D3D_OK);
        FillRows(mStripes, 0, {RED, BLUE});
        FillRows(mStripes, 1, {GREEN});
    }

    IDirect3DTexture9* mStripes = nullptr;
};

struct TSamplerCase
{
    const char* what;
    const char* technique;
    DWORD sampler; // the device sampler given the states
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
    float u1; // the quad's u runs from 0 to this
    UINT column;
    D3DCOLOR expected;
};

TEST_F(D3dxEffectStatesGLTest, EffectDrawsSampleWithTheDeviceSamplerOfTheirUnit)
{
    const D3DSAMPLERSTATETYPE U = D3DSAMP_ADDRESSU;
    const TSamplerCase cases[] = {
        {"wrap", "First", 0, {{U, D3DTADDRESS_WRAP}}, 2.0f, PAST_THE_EDGE, RED},
        {"clamp", "First", 0, {{U, D3DTADDRESS_CLAMP}}, 2.0f, PAST_THE_EDGE, BLUE},
        {"mirror", "First", 0, {{U, D3DTADDRESS_MIRROR}}, 2.0f, PAST_THE_EDGE, BLUE},
        {"border",
         "First",
         0,
         {{U, D3DTADDRESS_BORDER}, {D3DSAMP_BORDERCOLOR, GREEN}},
         2.0f,
         PAST_THE_EDGE,
         GREEN},
        {"point", "First", 0, {}, 1.0f, MIDDLE, BLUE},
        {"linear", "First", 0, {{D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}}, 1.0f, MIDDLE, 0xFF70008Fu},
        {"no mip bias", "First", 0, {{D3DSAMP_MIPFILTER, D3DTEXF_POINT}}, 1.0f, LEFT, RED},
        {"mip bias reaches the small level",
         "First",
         0,
         {{D3DSAMP_MIPFILTER, D3DTEXF_POINT}, {D3DSAMP_MIPMAPLODBIAS, FloatBits(8.0f)}},
         1.0f,
         LEFT,
         GREEN},
        {"the second texture's unit",
         "Second",
         1,
         {{U, D3DTADDRESS_CLAMP}},
         2.0f,
         PAST_THE_EDGE,
         BLUE},
        {"another unit's states do not reach it",
         "Second",
         0,
         {{U, D3DTADDRESS_CLAMP}},
         2.0f,
         PAST_THE_EDGE,
         RED},
    };
    for (const TSamplerCase& c : cases)
    {
        for (DWORD sampler = 0; sampler < 3; ++sampler)
        {
            mDevice->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            mDevice->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            mDevice->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            mDevice->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            mDevice->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, FloatBits(0.0f));
        }
        for (const auto& state : c.states)
        {
            mDevice->SetSamplerState(c.sampler, state.first, state.second);
        }
        SetQuadU(0.0f, c.u1);
        DrawQuad(c.technique, D3DXVECTOR4(1, 1, 1, 1), mStripes);
        const u32 pixel = PixelAt(c.column);
        EXPECT_TRUE(test::PixelNear(pixel, c.expected)) << c.what;
    }
}

TEST_F(D3dxEffectStatesGLTest, ASamplersOwnStatesReplaceTheDevicesForItsUnitOnly)
{
    // The device's sampler 2 wraps and filters; the sampler clamps and point-samples.
    mDevice->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    mDevice->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetQuadU(0.0f, 2.0f);
    DrawQuad("Clamped", D3DXVECTOR4(1, 1, 1, 1), mStripes);
    EXPECT_TRUE(test::PixelNear(PixelAt(PAST_THE_EDGE), BLUE));
    SetQuadU(0.0f, 1.0f);
    DrawQuad("Clamped", D3DXVECTOR4(1, 1, 1, 1), mStripes);
    EXPECT_TRUE(test::PixelNear(PixelAt(MIDDLE), BLUE)) << "point-sampled";
    DWORD address = 0;
    mDevice->GetSamplerState(2, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP)) << "the device keeps its own state";
    // States the sampler does not set come from the device: its mip bias.
    mDevice->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    mDevice->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    mDevice->SetSamplerState(2, D3DSAMP_MIPMAPLODBIAS, FloatBits(8.0f));
    DrawQuad("Clamped", D3DXVECTOR4(1, 1, 1, 1), mStripes);
    EXPECT_TRUE(test::PixelNear(PixelAt(LEFT), GREEN));
}

struct TAlphaCase
{
    BOOL enabled;
    D3DCMPFUNC func;
    DWORD reference;
    float alpha;
    bool drawn;
};

TEST_F(D3dxEffectStatesGLTest, EffectPixelsRunTheDevicesAlphaTest)
{
    const TAlphaCase cases[] = {
        {FALSE, D3DCMP_GREATER, 0x80, 0.25f, true},
        {TRUE, D3DCMP_GREATER, 0x80, 0.25f, false},
        {TRUE, D3DCMP_GREATER, 0x80, 0.75f, true},
        {TRUE, D3DCMP_LESS, 0x80, 0.75f, false},
        {TRUE, D3DCMP_LESS, 0x80, 0.25f, true},
        {TRUE, D3DCMP_NEVER, 0x00, 1.0f, false},
        // An alpha of 0.5 is 0x80 as eight bits: at the reference.
        {TRUE, D3DCMP_EQUAL, 0x80, 0.5f, true},
        {TRUE, D3DCMP_NOTEQUAL, 0x80, 0.5f, false},
        {TRUE, D3DCMP_NOTEQUAL, 0x80, 0.75f, true},
        {TRUE, D3DCMP_LESSEQUAL, 0x80, 0.5f, true},
        {TRUE, D3DCMP_LESSEQUAL, 0x80, 0.75f, false},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, 0.5f, true},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, 0.25f, false},
        {TRUE, D3DCMP_GREATER, 0x80, 0.5f, false},
        {TRUE, D3DCMP_LESS, 0x80, 0.5f, false},
        {TRUE, D3DCMP_ALWAYS, 0x80, 0.0f, true},
        {TRUE, D3DCMPFUNC(D3DCMP_ALWAYS + 1), 0x80, 0.0f, true},
        {FALSE, D3DCMP_NEVER, 0x00, 1.0f, true},
    };
    for (const TAlphaCase& c : cases)
    {
        mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, c.enabled);
        mDevice->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        mDevice->SetRenderState(D3DRS_ALPHAREF, c.reference);
        const u32 pixel = Draw("First", D3DXVECTOR4(1, 1, 1, c.alpha)) & 0x00FFFFFFu;
        EXPECT_TRUE(test::PixelNear(pixel, (c.drawn ? TEXEL : BACKGROUND) & 0x00FFFFFFu))
            << std::hex << "func " << c.func << " alpha " << c.alpha << " pixel " << pixel;
    }
}

// One pass's draws follow the device's alpha test as it changes between them.
TEST_F(D3dxEffectStatesGLTest, APassFollowsTheAlphaTestFromDrawToDraw)
{
    struct TDraw
    {
        BOOL enabled;
        D3DCMPFUNC func;
        float green;
    };
    struct TCase
    {
        TDraw first;
        TDraw second;
        u32 pixel;
    };
    const TCase cases[] = {
        {{TRUE, D3DCMP_NEVER, 1.0f}, {FALSE, D3DCMP_NEVER, 0.5f}, 0xFF3333CCu},
        {{FALSE, D3DCMP_NEVER, 0.5f}, {TRUE, D3DCMP_NEVER, 1.0f}, 0xFF3333CCu},
        {{TRUE, D3DCMP_GREATER, 0.5f}, {TRUE, D3DCMP_LESS, 1.0f}, 0xFF3333CCu},
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    mEffect->SetTechnique(mEffect->GetTechniqueByName("First"));
    mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gWorldViewProj"), &identity);
    mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gDiffuse"), mTexture);
    mDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    for (const TCase& c : cases)
    {
        BeginQuadScene();
        mEffect->BeginPass(0);
        for (const TDraw& draw : {c.first, c.second})
        {
            // The alpha of 0.75 passes GREATER 0x80 and fails LESS.
            const D3DXVECTOR4 colour(1.0f, draw.green, 1.0f, 0.75f);
            mEffect->SetVector(mEffect->GetParameterByName(nullptr, "gColour"), &colour);
            mEffect->CommitChanges();
            mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, draw.enabled);
            mDevice->SetRenderState(D3DRS_ALPHAFUNC, draw.func);
            mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        }
        mEffect->EndPass();
        mEffect->End();
        mDevice->EndScene();
        const u32 pixel = test::CentrePixel(mDevice);
        EXPECT_TRUE(test::PixelNear(pixel, c.pixel)) << std::hex << pixel;
    }
}

TEST_F(D3dxEffectStatesGLTest, EffectPixelsTakeTheDevicesFog)
{
    // Linear fog from 0 to 1 over the quad at depth 0.5: half fog colour, half texel.
    mDevice->SetRenderState(D3DRS_FOGCOLOR, GREEN);
    mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    mDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    mDevice->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    EXPECT_TRUE(test::PixelNear(Draw("First", D3DXVECTOR4(1, 1, 1, 1)), TEXEL)) << "fog off";
    mDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    EXPECT_TRUE(test::PixelNear(Draw("First", D3DXVECTOR4(1, 1, 1, 1)), 0xFF1AB266u));
    // Exponential fog of density 2 at depth 0.5 leaves exp(-1) of the texel.
    mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    mDevice->SetRenderState(D3DRS_FOGDENSITY, FloatBits(2.0f));
    EXPECT_TRUE(test::PixelNear(Draw("First", D3DXVECTOR4(1, 1, 1, 1)), 0xFF13C74Bu));
}
} // namespace
