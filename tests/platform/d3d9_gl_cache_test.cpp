// The GL adapter sends a draw only what changed since the last one; these tests catch what it
// would then get wrong. Two draws in one frame with one state changed between them: the second
// draw shows the change, for every kind of state the adapter keeps a copy of (textures and their
// memory, a texture's GL name handed on to a new texture, transforms, stage operations, the
// texture factor, material and lights, fog, viewport, culling, depth, scissor, colour mask,
// blending, streams, indices, declarations, sampler states, the alpha test). Fixed-function
// draws around an effect draw keep their own program, textures and sampler states; a render
// target switched back and forth draws where it should; and after a lost context both kinds of
// draw come back right. A long run of draws into one target is flushed to the driver in parts,
// each target's run counted apart.
#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "gl_adapter_fixture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace test;

constexpr D3DCOLOR BLACK = 0xFF000000u;
constexpr D3DCOLOR WHITE = 0xFFFFFFFFu;
constexpr D3DCOLOR RED = 0xFFFF0000u;
constexpr D3DCOLOR GREEN = 0xFF00FF00u;
constexpr D3DCOLOR BLUE = 0xFF0000FFu;
constexpr D3DCOLOR GREY = 0xFF808080u;
constexpr D3DCOLOR YELLOW = 0xFFFFFF00u;
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT QUAD_VERTICES = 4;
// The quads of the shared vertex buffer.
enum EQuad : UINT
{
    eWhiteQuad,     // white, in front (depth 0.5)
    eGreyQuad,      // grey, in front
    eBehindQuad,    // white, behind (depth 0.8)
    eTwiceWideQuad, // white, in front, u from 0 to 2
    eQuadCount,
};
// Column 45 of the 64-wide target on the twice-wide quad samples u = 1.41: the left texel when
// wrapped, the right one when clamped.
constexpr UINT PAST_THE_EDGE = 45;

// Vertices in another order than the FVF's, read through a declaration.
struct TReorderedVertex
{
    float x, y, z;
    float u, v;
    D3DCOLOR color;
};

class GLCacheTest : public GLAdapterTest
{
public:
    using GLAdapterTest::MakeTexture;
    using GLAdapterTest::mDevice;

    void SetUp() override
    {
        GLAdapterTest::SetUp();
        MakeBuffers();
        MakeTextures();
    }

    void TearDown() override
    {
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{mRed, mGreen, mStripes, mOther, mVertices, mReordered,
                                              mFirstIndices, mSecondIndices, mDeclaration})
        {
            if (object != nullptr)
            {
                object->Release();
            }
        }
        mDevice->SetVertexDeclaration(nullptr);
        GLAdapterTest::TearDown();
    }

    void MakeBuffers()
    {
        TColorVertex quads[eQuadCount * QUAD_VERTICES];
        const D3DCOLOR colours[eQuadCount] = {WHITE, GREY, WHITE, WHITE};
        const float depths[eQuadCount] = {0.5f, 0.5f, 0.8f, 0.5f};
        const float widths[eQuadCount] = {1, 1, 1, 2};
        for (UINT q = 0; q < eQuadCount; ++q)
        {
            const D3DCOLOR c = colours[q];
            const float z = depths[q];
            const float w = widths[q];
            TColorVertex* v = &quads[q * QUAD_VERTICES];
            v[0] = {-1, 1, z, c, 0, 0};
            v[1] = {1, 1, z, c, w, 0};
            v[2] = {1, -1, z, c, w, 1};
            v[3] = {-1, -1, z, c, 0, 1};
        }
        Fill(&mVertices, quads, sizeof(quads));
        const TReorderedVertex reordered[QUAD_VERTICES] = {{-1, 1, 0.5f, 0, 0, GREEN},
                                                           {1, 1, 0.5f, 1, 0, GREEN},
                                                           {1, -1, 0.5f, 1, 1, GREEN},
                                                           {-1, -1, 0.5f, 0, 1, GREEN}};
        Fill(&mReordered, reordered, sizeof(reordered));
        const u16 first[6] = {0, 1, 2, 0, 2, 3};
        const u16 second[6] = {4, 5, 6, 4, 6, 7};
        FillIndices(&mFirstIndices, first);
        FillIndices(&mSecondIndices, second);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, &mDeclaration), D3D_OK);
    }

    void Fill(IDirect3DVertexBuffer9** buffer, const void* data, UINT size)
    {
        ASSERT_EQ(mDevice->CreateVertexBuffer(size, 0, 0, D3DPOOL_MANAGED, buffer, nullptr),
                  D3D_OK);
        void* locked = nullptr;
        (*buffer)->Lock(0, 0, &locked, 0);
        std::memcpy(locked, data, size);
        (*buffer)->Unlock();
    }

    void FillIndices(IDirect3DIndexBuffer9** buffer, const u16 (&indices)[6])
    {
        ASSERT_EQ(mDevice->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             buffer, nullptr),
                  D3D_OK);
        void* locked = nullptr;
        (*buffer)->Lock(0, 0, &locked, 0);
        std::memcpy(locked, indices, sizeof(indices));
        (*buffer)->Unlock();
    }

    static IDirect3DTexture9* Solid(GLCacheTest& t, D3DCOLOR colour)
    {
        const u32 texels[4] = {colour, colour, colour, colour};
        return t.MakeTexture(texels);
    }

    void MakeTextures()
    {
        mRed = Solid(*this, RED);
        mGreen = Solid(*this, GREEN);
        const u32 stripes[4] = {RED, BLUE, RED, BLUE};
        mStripes = MakeTexture(stripes);
    }

    // The states both draws start from.
    void BaseStates()
    {
        mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        mDevice->SetFVF(FVF);
        mDevice->SetStreamSource(0, mVertices, 0, sizeof(TColorVertex));
        mDevice->SetIndices(mFirstIndices);
        mDevice->SetTexture(0, mRed);
        mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        mDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    void UseQuad(EQuad quad)
    {
        mDevice->SetStreamSource(0, mVertices, quad * QUAD_VERTICES * sizeof(TColorVertex),
                                 sizeof(TColorVertex));
    }

    void Draw()
    {
        EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, QUAD_VERTICES, 0, 2),
                  D3D_OK);
    }

    IDirect3DTexture9* mRed = nullptr;
    IDirect3DTexture9* mGreen = nullptr;
    IDirect3DTexture9* mStripes = nullptr;
    IDirect3DTexture9* mOther = nullptr;
    IDirect3DVertexBuffer9* mVertices = nullptr;
    IDirect3DVertexBuffer9* mReordered = nullptr;
    IDirect3DIndexBuffer9* mFirstIndices = nullptr;
    IDirect3DIndexBuffer9* mSecondIndices = nullptr;
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
};

// ---- A state changed between two draws ----

typedef void (*TStep)(GLCacheTest& t);

struct TChangeCase
{
    const char* name;
    TStep before; // states of both draws, or null
    TStep change; // between the draws
    UINT x, y;    // the pixel looked at
    D3DCOLOR expected;
};

void Lit(GLCacheTest& t)
{
    t.mDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
    t.mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
}

void LitByRedAmbient(GLCacheTest& t)
{
    Lit(t);
    D3DMATERIAL9 material{};
    material.Ambient = {1, 1, 1, 1};
    t.mDevice->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    light.Ambient = {1, 0, 0, 1};
    t.mDevice->SetLight(0, &light);
    t.mDevice->LightEnable(0, TRUE);
}

void AmbientLight(GLCacheTest& t, DWORD index, D3DCOLORVALUE ambient)
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    light.Ambient = ambient;
    t.mDevice->SetLight(index, &light);
    t.mDevice->LightEnable(index, TRUE);
}

void Emissive(GLCacheTest& t, D3DCOLORVALUE emissive)
{
    D3DMATERIAL9 material{};
    material.Emissive = emissive;
    t.mDevice->SetMaterial(&material);
}

void Green(GLCacheTest& t)
{
    t.mDevice->SetTexture(0, t.mGreen);
}

const TChangeCase CHANGE_CASES[] = {
    {"AnotherTexture", nullptr, Green, 32, 24, GREEN},
    {"TheTexturesMemory", nullptr,
     [](GLCacheTest& t)
     {
         D3DLOCKED_RECT locked;
         t.mRed->LockRect(0, &locked, nullptr, 0);
         for (int row = 0; row < 2; ++row)
         {
             u32* texels =
                 reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + row * locked.Pitch);
             texels[0] = texels[1] = BLUE;
         }
         t.mRed->UnlockRect(0);
     },
     32, 24, BLUE},
    {"ATextureMadeWhereAnotherWasReleased", nullptr,
     [](GLCacheTest& t)
     {
         t.mDevice->SetTexture(0, nullptr);
         t.mRed->Release();
         t.mRed = nullptr;
         t.mOther = GLCacheTest::Solid(t, YELLOW);
         t.mDevice->SetTexture(0, t.mOther);
     },
     32, 24, YELLOW},
    // The second quad moves to the right half: the left half keeps the first.
    {"TheWorldMatrix", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         D3DXMATRIX right;
         D3DXMatrixTranslation(&right, 1.0f, 0.0f, 0.0f);
         t.mDevice->SetTransform(D3DTS_WORLD, &right);
     },
     16, 24, RED},
    {"TheStageOperation", nullptr,
     [](GLCacheTest& t) { t.mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); },
     32, 24, WHITE},
    {"TheTextureFactor",
     [](GLCacheTest& t)
     {
         t.mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         t.mDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         t.mDevice->SetRenderState(D3DRS_TEXTUREFACTOR, BLUE);
     },
     [](GLCacheTest& t) { t.mDevice->SetRenderState(D3DRS_TEXTUREFACTOR, GREEN); }, 32, 24, GREEN},
    {"TheMaterial",
     [](GLCacheTest& t)
     {
         Lit(t);
         Emissive(t, {1, 0, 0, 1});
     },
     [](GLCacheTest& t) {
         Emissive(t, {0, 1, 0, 1});
     },
     32, 24, GREEN},
    {"ALightsColour", LitByRedAmbient,
     [](GLCacheTest& t) {
         AmbientLight(t, 0, {0, 1, 0, 1});
     },
     32, 24, GREEN},
    {"ASecondLight", LitByRedAmbient,
     [](GLCacheTest& t) {
         AmbientLight(t, 1, {0, 0, 1, 1});
     },
     32, 24, 0xFFFF00FFu},
    {"TheFogColour",
     [](GLCacheTest& t)
     {
         t.mDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
         t.mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
         t.mDevice->SetRenderState(D3DRS_FOGSTART, Bits(0.0f));
         t.mDevice->SetRenderState(D3DRS_FOGEND, Bits(1.0f));
         t.mDevice->SetRenderState(D3DRS_FOGCOLOR, BLACK);
     },
     [](GLCacheTest& t) { t.mDevice->SetRenderState(D3DRS_FOGCOLOR, WHITE); }, 32, 24, 0xFFFF8080u},
    {"TheViewport", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         const D3DVIEWPORT9 corner{0, 0, WIDTH / 4, HEIGHT / 4, 0.0f, 1.0f};
         t.mDevice->SetViewport(&corner);
     },
     32, 24, RED},
    {"Culling", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
     },
     32, 24, RED},
    {"TheDepthTest", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.UseQuad(eBehindQuad);
     },
     32, 24, RED},
    {"NoDepthTest", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.UseQuad(eBehindQuad);
         t.mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
     },
     32, 24, GREEN},
    {"TheScissor", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         const RECT corner{0, 0, 8, 8};
         t.mDevice->SetScissorRect(&corner);
         t.mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
     },
     32, 24, RED},
    {"TheColourMask", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.mDevice->SetRenderState(D3DRS_COLORWRITEENABLE,
                                   D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
     },
     32, 24, BLACK},
    {"Blending", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         t.mDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         t.mDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
     },
     32, 24, RED},
    {"TheStreamOffset", nullptr, [](GLCacheTest& t) { t.UseQuad(eGreyQuad); }, 32, 24, 0xFF800000u},
    {"TheIndexBuffer", nullptr, [](GLCacheTest& t) { t.mDevice->SetIndices(t.mSecondIndices); }, 32,
     24, 0xFF800000u},
    {"AnotherBufferThroughADeclaration",
     [](GLCacheTest& t) { t.mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); },
     [](GLCacheTest& t)
     {
         t.mDevice->SetVertexDeclaration(t.mDeclaration);
         t.mDevice->SetStreamSource(0, t.mReordered, 0, sizeof(TReorderedVertex));
     },
     32, 24, GREEN},
    {"TheSamplersAddressing",
     [](GLCacheTest& t)
     {
         t.mDevice->SetTexture(0, t.mStripes);
         t.UseQuad(eTwiceWideQuad);
     },
     [](GLCacheTest& t) { t.mDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); },
     PAST_THE_EDGE, 24, BLUE},
    {"TheAlphaTest", nullptr,
     [](GLCacheTest& t)
     {
         Green(t);
         t.mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
         t.mDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
         t.mDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40000000u);
         t.mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         t.mDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
         t.mDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
     },
     32, 24, RED},
};

class GLCacheChangeTest : public GLCacheTest, public ::testing::WithParamInterface<TChangeCase>
{
};

TEST_P(GLCacheChangeTest, TheSecondDrawShowsTheChange)
{
    const TChangeCase& c = GetParam();
    BaseStates();
    if (c.before != nullptr)
    {
        c.before(*this);
    }
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    Draw();
    c.change(*this);
    Draw();
    mDevice->EndScene();
    EXPECT_TRUE(PixelNear(At(ReadBack(), c.x, c.y), c.expected));
}

INSTANTIATE_TEST_SUITE_P(States, GLCacheChangeTest, ::testing::ValuesIn(CHANGE_CASES),
                         [](const ::testing::TestParamInfo<TChangeCase>& info)
                         { return std::string(info.param.name); });

// ---- Around an effect draw, and after a lost context ----

// An effect that draws its texture through its own sampler, which clamps: unit 0 is given
// another texture and other sampler states while it draws.
const char* const CLAMPING_EFFECT = R"(
texture gDiffuse;
sampler gClamped = sampler_state { Texture = <gDiffuse>; AddressU = Clamp; };
GLSL_VERTEX VS
{
    in vec4 inPosition;
    in vec2 inTexCoord0;
    out vec2 vTexCoord;
    void main() { gl_Position = D3DPosition(inPosition); vTexCoord = inTexCoord0; }
}
GLSL_PIXEL PS
{
    in vec2 vTexCoord;
    out vec4 outColour;
    void main() { outColour = texture(gClamped, vTexCoord); }
}
technique T { pass P { VertexShader = VS; PixelShader = PS; } }
)";

class GLCacheEffectTest : public GLCacheTest
{
public:
    void SetUp() override
    {
        GLCacheTest::SetUp();
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffect(mDevice, CLAMPING_EFFECT, UINT(std::strlen(CLAMPING_EFFECT)),
                                   nullptr, nullptr, 0, nullptr, &mEffect, &errors, "CLAMP.FX"),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (mEffect != nullptr)
        {
            mEffect->Release();
        }
        GLCacheTest::TearDown();
    }

    // One draw through the effect with the texture (the device's own states left alone).
    void DrawEffect(IDirect3DTexture9* texture)
    {
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gDiffuse"), texture);
        UINT passes = 0;
        mEffect->Begin(&passes, 0);
        mEffect->BeginPass(0);
        Draw();
        mEffect->EndPass();
        mEffect->End();
    }

    ID3DXEffect* mEffect = nullptr;
};

TEST_F(GLCacheEffectTest, FixedFunctionDrawsAroundAnEffectDrawKeepTheirOwnState)
{
    // The fixed-function draws wrap the stripes: column 45 is red. The effect draws green,
    // clamped, on unit 0 in between; the draw after it is the same as the one before.
    BaseStates();
    // Both textures uploaded first, so that binding them needs no upload.
    mDevice->BeginScene();
    for (IDirect3DTexture9* texture : {mGreen, mStripes})
    {
        mDevice->SetTexture(0, texture);
        Draw();
    }
    UseQuad(eTwiceWideQuad);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    Draw();
    mDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawEffect(mGreen);
    EXPECT_TRUE(PixelNear(At(ReadBack(), PAST_THE_EDGE, 24), GREEN)) << "the effect drew";
    Draw();
    mDevice->EndScene();
    EXPECT_TRUE(PixelNear(At(ReadBack(), PAST_THE_EDGE, 24), RED))
        << "the fixed-function program, texture and wrapping again";
    // And an effect draw after a fixed-function one clamps its own texture.
    mDevice->BeginScene();
    DrawEffect(mStripes);
    mDevice->EndScene();
    EXPECT_TRUE(PixelNear(At(ReadBack(), PAST_THE_EDGE, 24), BLUE));
}

TEST_F(GLCacheEffectTest, BothKindsOfDrawComeBackAfterALostContext)
{
    BaseStates();
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    mDevice->BeginScene();
    Draw();
    mDevice->EndScene();
    ASSERT_TRUE(PixelNear(At(ReadBack(), 32, 24), RED));

    D3D9SimulateContextLoss(mDevice);
    mEffect->OnLostDevice();
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    ASSERT_EQ(mEffect->OnResetDevice(), D3D_OK);

    BaseStates();
    mDevice->SetTexture(0, mGreen);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    mDevice->BeginScene();
    Draw();
    mDevice->EndScene();
    EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), GREEN)) << "fixed function";
    mDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    mDevice->BeginScene();
    DrawEffect(mRed);
    mDevice->EndScene();
    EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), RED)) << "effect";
}

TEST_F(GLCacheTest, DrawsFollowTheRenderTargetBackAndForth)
{
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTargetTexture(&target, &level, &back));
    BaseStates();
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    mDevice->BeginScene();
    for (IDirect3DTexture9* colour : {mRed, mGreen})
    {
        // Into the target, then the target onto the back buffer.
        mDevice->SetRenderTarget(0, level);
        mDevice->SetTexture(0, colour);
        Draw();
        mDevice->SetRenderTarget(0, back);
        mDevice->SetTexture(0, target);
        Draw();
        EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), colour == mRed ? RED : GREEN));
    }
    mDevice->EndScene();
    mDevice->SetTexture(0, nullptr);
    back->Release();
    level->Release();
    target->Release();
}

// ---- Long runs of draws ----

TEST_F(GLCacheTest, ALongRunOfDrawsIntoOneTargetIsFlushedInParts)
{
    // A strip whose every corner is one point: triangles that draw nothing.
    IDirect3DVertexBuffer9* strip = nullptr;
    const std::vector<TColorVertex> corners(GL_FLUSH_PRIMITIVES + 2,
                                            TColorVertex{0, 0, 0.5f, WHITE, 0, 0});
    ASSERT_NO_FATAL_FAILURE(
        Fill(&strip, corners.data(), UINT(corners.size() * sizeof(TColorVertex))));
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTargetTexture(&target, &level, &back));
    BaseStates();
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    auto drawStrip = [&](UINT primitives)
    {
        mDevice->SetStreamSource(0, strip, 0, sizeof(TColorVertex));
        EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, primitives), D3D_OK);
    };
    auto drawQuad = [&]
    {
        UseQuad(eWhiteQuad);
        Draw();
    };
    auto flushes = [&] { return D3D9GetCounters(mDevice).flushes; };
    mDevice->BeginScene();
    const u32 first = flushes();
    drawStrip(GL_FLUSH_PRIMITIVES - 3);
    drawQuad();
    EXPECT_EQ(flushes(), first) << "one primitive short of a part";
    drawQuad();
    EXPECT_EQ(flushes(), first + 1) << "a part and a primitive";
    // The run starts again after a flush and after each change of target.
    drawStrip(GL_FLUSH_PRIMITIVES - 2);
    mDevice->SetRenderTarget(0, level);
    drawQuad();
    mDevice->SetRenderTarget(0, back);
    drawQuad();
    EXPECT_EQ(flushes(), first + 1) << "the back buffer's run began again after the target's";
    drawStrip(GL_FLUSH_PRIMITIVES - 2);
    EXPECT_EQ(flushes(), first + 2);
    mDevice->EndScene();
    // What was drawn before and after the flushes is all there: the last quad over the first.
    EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), RED));
    strip->Release();
    back->Release();
    level->Release();
    target->Release();
}

// ---- Handing queued calls on to the driver's thread ----

template <u32 MICROSECONDS> class GLHandOverTest : public GLCacheTest
{
protected:
    void Configure(TD3D9Config* config) override { config->handOverMicroseconds = MICROSECONDS; }
};
// Every draw comes after its time: each hands the queued calls on.
using GLHandOverEveryDrawTest = GLHandOverTest<0>;
// No draw of a test comes an hour after the last hand-over.
constexpr u32 MICROSECONDS_PER_HOUR = 3600u * 1000000u;
using GLHandOverHourlyTest = GLHandOverTest<MICROSECONDS_PER_HOUR>;

// Two draws of the white quad, red and then green over it; the number of hand-overs they made.
u32 DrawRedThenGreen(GLCacheTest& t)
{
    t.BaseStates();
    t.mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    const u32 first = D3D9GetCounters(t.mDevice).handOvers;
    t.mDevice->BeginScene();
    t.Draw();
    t.mDevice->SetTexture(0, t.mGreen);
    t.Draw();
    t.mDevice->EndScene();
    return D3D9GetCounters(t.mDevice).handOvers - first;
}

TEST_F(GLHandOverEveryDrawTest, EachDrawPastItsTimeHandsTheQueuedCallsOn)
{
    EXPECT_EQ(DrawRedThenGreen(*this), 2u);
    // The calls handed on are drawn as they were made: the second quad over the first.
    EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), GREEN));
}

// ---- Textures written again ----

constexpr UINT WRITTEN_EDGE = 64; // four upload pieces of rows

// Fills the texture's top half with one colour and its bottom half with another.
void WriteHalves(IDirect3DTexture9* texture, D3DCOLOR top, D3DCOLOR bottom)
{
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT row = 0; row < WRITTEN_EDGE; ++row)
    {
        u32* texels = reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + row * locked.Pitch);
        std::fill(texels, texels + WRITTEN_EDGE, row < WRITTEN_EDGE / 2 ? top : bottom);
    }
    texture->UnlockRect(0);
}

// A texture written again after its first upload reaches the driver through a queued copy; each
// draw samples the version it was drawn with, every piece of it, however many times it changes.
TEST_F(GLCacheTest, ATextureWrittenAgainBetweenDrawsDrawsEachVersionWhole)
{
    static_assert(WRITTEN_EDGE * WRITTEN_EDGE * 4 >= 4 * GL_UPLOAD_PIECE_BYTES,
                  "the texture takes several pieces");
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(WRITTEN_EDGE, WRITTEN_EDGE, 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    BaseStates();
    mDevice->SetTexture(0, texture);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    mDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    mDevice->BeginScene();
    WriteHalves(texture, GREY, WHITE);
    Draw(); // the first upload
    WriteHalves(texture, RED, GREEN);
    Draw(); // written again: the whole quad
    WriteHalves(texture, BLUE, BLUE);
    WriteHalves(texture, GREEN, RED);
    D3DXMATRIX right;
    D3DXMatrixTranslation(&right, 1.0f, 0.0f, 0.0f);
    mDevice->SetTransform(D3DTS_WORLD, &right);
    Draw(); // twice more before this draw of the right half
    mDevice->EndScene();
    const std::vector<u32> pixels = ReadBack();
    EXPECT_TRUE(PixelNear(At(pixels, 8, 2), RED));
    EXPECT_TRUE(PixelNear(At(pixels, 8, HEIGHT - 3), GREEN));
    EXPECT_TRUE(PixelNear(At(pixels, WIDTH - 8, 2), GREEN));
    EXPECT_TRUE(PixelNear(At(pixels, WIDTH - 8, HEIGHT - 3), RED));
    mDevice->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLHandOverHourlyTest, DrawsWithinTheTimeLeaveTheCallsQueued)
{
    EXPECT_EQ(DrawRedThenGreen(*this), 0u);
    EXPECT_TRUE(PixelNear(At(ReadBack(), 32, 24), GREEN));
}
} // namespace
